#pragma once

// Drug databases from their published extracts into the two drug schemas.
//
// Kind "canada": Health Canada's Drug Product Database, the quoted comma files drug.txt,
// ingred.txt and package.txt (no header row; the approved, cancelled and dormant sets as
// drug_ap.txt, drug_ia.txt, drug_dr.txt ... beside them are read too). Kind "us": the FDA's
// NDC directory, either the current tab-separated product.txt and package.txt (with their
// header row) or the legacy fixed-width listings.txt, formulat.txt and packages.txt.
//
// Every file of a set is read and checked before anything is written: a file whose column
// count or layout is not known, or a malformed record, rejects the whole set with the file
// name and line number. Loading replaces the kind's rows in one transaction, so searches
// read the older extract until the newer one is committed and a second load of the same
// files changes nothing.

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace quillchart::server {

class PgSession;

enum class DrugKind { canada = 1, us = 2 };

// "canada" or "us"; nullopt for anything else.
std::optional<DrugKind> drug_kind_named(const QString& name);

// One product with its ingredients and packages, as the drug tables keep it. The key is the
// DRUG_CODE (canada), the legacy LISTING_SEQ_NO, or the PRODUCTID of the current NDC files.
struct DrugIngredient {
    QString name;
    QString strength;
    QString unit;
    QString code;         // canada: ACTIVE_INGREDIENT_CODE
    QString dosage_value; // canada
    QString dosage_unit;  // canada
};

struct DrugPackage {
    QString size;
    QString unit; // canada: PACKAGE_SIZE_UNIT
    QString type;
    QString information; // canada: PRODUCT_INFORMATION
    QString code;        // canada: UPC; us: the package code
};

struct DrugProduct {
    QString key;
    QString name;
    QString number;         // DIN, or the product's NDC
    QString categorization; // canada: PRODUCT_CATEGORIZATION
    QString drug_class;     // canada: CLASS; us: R (prescription) or O (over the counter)
    QString descriptor;     // canada: DESCRIPTOR; us: the labeler
    QString number_of_ais;  // canada
    QString ai_group_no;    // canada
    QString strength;       // us listings
    QString unit;           // us listings
    QVector<DrugIngredient> ingredients;
    QVector<DrugPackage> packages;
};

struct DrugExtract {
    DrugKind kind = DrugKind::canada;
    bool legacy_ndc = false; // keys are LISTING_SEQ_NO numbers
    QVector<DrugProduct> products;
    int ingredient_count = 0;
    int package_count = 0;
    int orphan_rows = 0; // ingredient or package rows of a product the set does not hold
};

// Reads the set of files of a kind in a folder. Throws AdminError "<file> line N: ...".
DrugExtract read_drug_extract(DrugKind kind, const QString& folder);

// Called now and then while loading: what is being written, rows so far and in all.
using DrugProgress = std::function<void(const QString& stage, int done, int total)>;

struct DrugLoadCount {
    int products = 0;
    int ingredients = 0;
    int packages = 0;
};

// Replaces the kind's products, ingredients and packages in one transaction.
DrugLoadCount load_drug_extract(PgSession& database, const DrugExtract& extract,
                                const DrugProgress& progress = {});

} // namespace quillchart::server
