// The demo's drug databases: a few hundred products written here in both published layouts
// (the Drug Product Database's quoted comma files and the NDC directory's tab-separated
// files) with brand names of our own and real ingredient names, then read and loaded by the
// same importer a practice uses for the real extracts.
#include "demo_data.h"
#include "server/drug_databases.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"

#include <QFile>
#include <QTemporaryDir>

namespace quillchart::server {

namespace {

// One ingredient of the demo catalogue. strengths holds up to four values, filled from the front;
// the writers stop at the first nullptr, so a slot after an empty one is never read. Name and unit
// go into the rows exactly as given.
struct demo_ingredient {
    const char* name;
    const char* unit;
    const char* strengths[4];
};

// Each ingredient makes a few products, one per strength, in two forms.
const demo_ingredient demo_ingredients[] = {
    {"AMOXICILLIN", "MG", {"250", "500", "875", nullptr}},
    {"AZITHROMYCIN", "MG", {"250", "500", nullptr, nullptr}},
    {"CEPHALEXIN", "MG", {"250", "500", nullptr, nullptr}},
    {"CIPROFLOXACIN", "MG", {"250", "500", "750", nullptr}},
    {"DOXYCYCLINE", "MG", {"100", nullptr, nullptr, nullptr}},
    {"PENICILLIN V POTASSIUM", "MG", {"300", nullptr, nullptr, nullptr}},
    {"SULFAMETHOXAZOLE", "MG", {"400", "800", nullptr, nullptr}},
    {"IBUPROFEN", "MG", {"200", "400", "600", "800"}},
    {"NAPROXEN", "MG", {"250", "375", "500", nullptr}},
    {"ACETAMINOPHEN", "MG", {"325", "500", nullptr, nullptr}},
    {"ACETYLSALICYLIC ACID", "MG", {"81", "325", nullptr, nullptr}},
    {"METFORMIN HYDROCHLORIDE", "MG", {"500", "850", "1000", nullptr}},
    {"ATORVASTATIN", "MG", {"10", "20", "40", "80"}},
    {"ROSUVASTATIN", "MG", {"5", "10", "20", nullptr}},
    {"LISINOPRIL", "MG", {"5", "10", "20", nullptr}},
    {"RAMIPRIL", "MG", {"2.5", "5", "10", nullptr}},
    {"AMLODIPINE", "MG", {"5", "10", nullptr, nullptr}},
    {"METOPROLOL TARTRATE", "MG", {"25", "50", "100", nullptr}},
    {"HYDROCHLOROTHIAZIDE", "MG", {"12.5", "25", nullptr, nullptr}},
    {"LEVOTHYROXINE SODIUM", "MCG", {"50", "75", "100", nullptr}},
    {"OMEPRAZOLE", "MG", {"20", "40", nullptr, nullptr}},
    {"PANTOPRAZOLE", "MG", {"20", "40", nullptr, nullptr}},
    {"SERTRALINE", "MG", {"25", "50", "100", nullptr}},
    {"CITALOPRAM", "MG", {"10", "20", nullptr, nullptr}},
    {"SALBUTAMOL", "MCG", {"100", nullptr, nullptr, nullptr}},
    {"PREDNISONE", "MG", {"5", "50", nullptr, nullptr}},
    {"WARFARIN SODIUM", "MG", {"1", "2", "5", nullptr}},
    {"GABAPENTIN", "MG", {"100", "300", "400", nullptr}},
    {"LORATADINE", "MG", {"10", nullptr, nullptr, nullptr}},
    {"CODEINE PHOSPHATE", "MG", {"15", "30", nullptr, nullptr}},
};

// Brand stems of our own, one per ingredient, in the same order.
const char* const brand_stems[] = {
    "Amoxora",  "Azimax",   "Cefalen",   "Ciproquil", "Doxilon", "Penvora",  "Sulfatrim", "Ibufen",
    "Naprolin", "Paracet",  "Aspirel",   "Glucomet",  "Atorvel", "Rosuva",   "Lisopril",  "Ramicor",
    "Amlovas",  "Metolol",  "Hydrozide", "Thyrolev",  "Omepral", "Pantolok", "Sertral",   "Citaral",
    "Salbair",  "Predsone", "Warfilin",  "Gabanta",   "Loradin", "Codeinal"};

// Makes one row of the quoted comma layout: each field is wrapped in double quotes with any quote
// inside doubled, the fields are joined by commas, and the row ends with CRLF. For example "DS"
// tablets, bottle of 20 becomes """DS"" tablets, bottle of 20", and an empty field becomes a bare
// pair of quotes.
QString quoted(const QStringList& fields) {
    QStringList values;
    for (const QString& field : fields)
        values << QLatin1Char('"') +
                      QString(field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                      QLatin1Char('"');
    return values.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Writes the text as UTF-8 under name inside the folder. A failure to open or to write throws
// AdminError with the full path, which stops add_demo_drugs before the importer is called.
void write_file(const QTemporaryDir& folder, const char* name, const QString& text) {
    QFile file(folder.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw AdminError(QStringLiteral("Cannot write the demo drug file %1").arg(file.fileName()));
}

// Builds the three Canadian files in memory and writes them at the end. Each ingredient, strength
// and form gives one product, 72 strengths times two forms making 144, numbered from code 90001.
// The code is the key that ties a product's drug, ingredient and package rows together, so all
// three rows are written before it is incremented.
void write_canada(const QTemporaryDir& folder) {
    QString drugs, ingredients, packages;
    // The identification number is derived from code: 2400000 + 90001 - 90000 = 2400001, padded to
    // eight digits as 02400001. The looped products thus run from 02400001 to 02400144, below the
    // fixed 02499001 and 02499002 of the two combinations.
    int code = 90001;
    // n indexes demo_ingredients and brand_stems alike, so the two arrays must keep the same
    // order, and brand_stems must have at least as many entries.
    for (int n = 0; n < int(std::size(demo_ingredients)); ++n) {
        const demo_ingredient& ingredient = demo_ingredients[n];
        for (const char* strength : ingredient.strengths) {
            if (!strength)
                break;
            for (const char* form : {"TABLET", "CAPSULE"}) {
                // For example, the first ingredient at strength 250 as a tablet gives AMOXORA 250
                // TABLET.
                const QString brand = QStringLiteral("%1 %2 %3")
                                          .arg(QString::fromLatin1(brand_stems[n]).toUpper(),
                                               QLatin1String(strength), QLatin1String(form));
                const QString din =
                    QStringLiteral("%1").arg(2400000 + code - 90000, 8, 10, QLatin1Char('0'));
                // A drug row of fourteen fields. The eighth is 10000 + code % 9000, so code 90001
                // gives 10001. The eleventh is n + 1 padded to ten digits, so every product of the
                // first ingredient carries 0000000001.
                drugs += quoted({QString::number(code), QStringLiteral("Prescription"),
                                 QStringLiteral("Human"), din, brand, QString(),
                                 QStringLiteral("N"), QString::number(10000 + code % 9000),
                                 QStringLiteral("1"), QStringLiteral("01-JAN-2024"),
                                 QStringLiteral("%1").arg(n + 1, 10, 10, QLatin1Char('0')),
                                 QStringLiteral("Humain"), QString(), QString()});
                // An ingredient row of fifteen fields under the same code. 1000 + n is shared by
                // every product of one ingredient, and the name and unit each appear twice in the
                // row.
                ingredients += quoted({QString::number(code), QString::number(1000 + n),
                                       QLatin1String(ingredient.name), QStringLiteral("N"),
                                       QLatin1String(strength), QLatin1String(ingredient.unit),
                                       QStringLiteral("EQUAL"), QString(), QStringLiteral("N"),
                                       QString(), QString(), QLatin1String(ingredient.name),
                                       QLatin1String(ingredient.unit), QString(), QString()});
                // Every third product has no package row, as some published products have none.
                if (code % 3 != 0)
                    packages +=
                        quoted({QString::number(code), QString(), QLatin1String(form),
                                QStringLiteral("BOTTLE"), QStringLiteral("100"),
                                QStringLiteral("%1 %2, bottle of 100")
                                    .arg(QLatin1String(strength), QLatin1String(ingredient.unit)),
                                QString(), QStringLiteral("BOUTEILLE")});
                // Advanced once per form, so a strength's capsule follows its tablet by one code.
                ++code;
            }
        }
    }
    // Two products of several ingredients.
    drugs += quoted({QString::number(code), QStringLiteral("Prescription"), QStringLiteral("Human"),
                     QStringLiteral("02499001"), QStringLiteral("SULFATRIM DS TABLET"), QString(),
                     QStringLiteral("N"), QStringLiteral("12345"), QStringLiteral("2"),
                     QStringLiteral("01-JAN-2024"), QStringLiteral("0299000001"),
                     QStringLiteral("Humain"), QString(), QString()});
    // Two ingredient rows under one code make this product a combination. 2001 lies outside the
    // 1000 + n range of the single products, from 1000 to 1029.
    for (const auto& [name, strength] :
         {std::pair{"SULFAMETHOXAZOLE", "800"}, std::pair{"TRIMETHOPRIM", "160"}})
        ingredients +=
            quoted({QString::number(code), QStringLiteral("2001"), QLatin1String(name),
                    QStringLiteral("N"), QLatin1String(strength), QStringLiteral("MG"),
                    QStringLiteral("EQUAL"), QString(), QStringLiteral("N"), QString(), QString(),
                    QLatin1String(name), QStringLiteral("MG"), QString(), QString()});
    // The description holds quotes of its own, which quoted doubles, so the file carries escaped
    // quotes as the layout allows.
    packages += quoted({QString::number(code), QString(), QStringLiteral("TABLET"),
                        QStringLiteral("BOTTLE"), QStringLiteral("20"),
                        QStringLiteral("\"DS\" tablets, bottle of 20"), QString(),
                        QStringLiteral("BOUTEILLE")});
    ++code;
    drugs += quoted({QString::number(code), QStringLiteral("Prescription"), QStringLiteral("Human"),
                     QStringLiteral("02499002"), QStringLiteral("AMOXORA-CLAV 875 TABLET"),
                     QString(), QStringLiteral("N"), QStringLiteral("12346"), QStringLiteral("2"),
                     QStringLiteral("01-JAN-2024"), QStringLiteral("0299000002"),
                     QStringLiteral("Humain"), QString(), QString()});
    for (const auto& [name, strength] :
         {std::pair{"AMOXICILLIN", "875"}, std::pair{"CLAVULANIC ACID", "125"}})
        ingredients +=
            quoted({QString::number(code), QStringLiteral("2002"), QLatin1String(name),
                    QStringLiteral("N"), QLatin1String(strength), QStringLiteral("MG"),
                    QStringLiteral("EQUAL"), QString(), QStringLiteral("N"), QString(), QString(),
                    QLatin1String(name), QStringLiteral("MG"), QString(), QString()});
    // The folder is later handed whole to read_drug_extract, so these are the names it finds
    // there.
    write_file(folder, "drug.txt", drugs);
    write_file(folder, "ingred.txt", ingredients);
    write_file(folder, "package.txt", packages);
}

// Builds the two US files, tab-separated, each with a header row and CRLF line ends. Products are
// numbered from 1001 in the same ingredient, strength and form order as the Canadian ones.
// product_code gives both the product code and the identifier that joins a package row to its
// product.
void write_us(const QTemporaryDir& folder) {
    QString products = QStringLiteral(
        "PRODUCTID\tPRODUCTNDC\tPRODUCTTYPENAME\tPROPRIETARYNAME\tPROPRIETARYNAMESUFFIX\t"
        "NONPROPRIETARYNAME\tDOSAGEFORMNAME\tROUTENAME\tSTARTMARKETINGDATE\tENDMARKETINGDATE\t"
        "MARKETINGCATEGORYNAME\tAPPLICATIONNUMBER\tLABELERNAME\tSUBSTANCENAME\t"
        "ACTIVE_NUMERATOR_STRENGTH\tACTIVE_INGRED_UNIT\tPHARM_CLASSES\tDEASCHEDULE\t"
        "NDC_EXCLUDE_FLAG\tLISTING_RECORD_CERTIFIED_THROUGH\r\n");
    QString packages = QStringLiteral(
        "PRODUCTID\tPRODUCTNDC\tNDCPACKAGECODE\tPACKAGEDESCRIPTION\tSTARTMARKETINGDATE\t"
        "ENDMARKETINGDATE\tNDC_EXCLUDE_FLAG\tSAMPLE_PACKAGE\r\n");
    int product_code = 1001;
    for (int n = 0; n < int(std::size(demo_ingredients)); ++n) {
        const demo_ingredient& ingredient = demo_ingredients[n];
        for (const char* strength : ingredient.strengths) {
            if (!strength)
                break;
            for (const char* form : {"TABLET", "CAPSULE"}) {
                // For example, product_code 1001 gives 70999-1001 and the identifier
                // 70999-1001_demo-1001-0000-0000-000000000000. The last of the 144 products is
                // 70999-1144, below the combination's 70999-2001.
                const QString ndc = QStringLiteral("70999-%1").arg(product_code);
                const QString id =
                    ndc + QStringLiteral("_demo-%1-0000-0000-000000000000").arg(product_code);
                const QString unit = QLatin1String(ingredient.unit) + QStringLiteral("/1");
                // Twenty fields in the header's order. The proprietary name is the stem as
                // written, and the suffix holds strength and form, e.g. Amoxora with 250 TABLET.
                // The nonproprietary name is the ingredient in lower case.
                products +=
                    QStringList{id,
                                ndc,
                                QStringLiteral("HUMAN PRESCRIPTION DRUG"),
                                QLatin1String(brand_stems[n]),
                                QLatin1String(strength) + QLatin1Char(' ') + QLatin1String(form),
                                QString::fromLatin1(ingredient.name).toLower(),
                                QLatin1String(form),
                                QStringLiteral("ORAL"),
                                QStringLiteral("20240101"),
                                QString(),
                                QStringLiteral("ANDA"),
                                QStringLiteral("ANDA099999"),
                                QStringLiteral("Quillchart Demo Laboratories"),
                                QLatin1String(ingredient.name),
                                QLatin1String(strength),
                                unit,
                                QString(),
                                QString(),
                                QStringLiteral("N"),
                                QStringLiteral("20261231")}
                        .join(QLatin1Char('\t')) +
                    QStringLiteral("\r\n");
                // This skips one product in three, as the Canadian packages do, here by
                // product_code: 1002, 1005 and so on get no package row.
                if (product_code % 3 != 0)
                    packages += QStringList{id,
                                            ndc,
                                            ndc + QStringLiteral("-30"),
                                            QStringLiteral("30 %1 in 1 BOTTLE (%2-30)")
                                                .arg(QLatin1String(form), ndc),
                                            QStringLiteral("20240101"),
                                            QString(),
                                            QStringLiteral("N"),
                                            QStringLiteral("N")}
                                    .join(QLatin1Char('\t')) +
                                QStringLiteral("\r\n");
                ++product_code;
            }
        }
    }
    // The combination lists both substances in one row. Its substance, strength and unit fields
    // are each separated by semicolons in matching order: SULFAMETHOXAZOLE with 800 mg/1, then
    // TRIMETHOPRIM with 160 mg/1.
    products += QStringLiteral(
        "70999-2001_demo-combo\t70999-2001\tHUMAN PRESCRIPTION DRUG\tSulfatrim\tDS\t"
        "sulfamethoxazole and trimethoprim\tTABLET\tORAL\t20240101\t\tANDA\tANDA099998\t"
        "Quillchart Demo Laboratories\tSULFAMETHOXAZOLE; TRIMETHOPRIM\t800; 160\tmg/1; "
        "mg/1\t\t\tN\t20261231\r\n");
    // Its package description nests blister packs inside a carton, with a > between the two
    // levels.
    packages += QStringLiteral("70999-2001_demo-combo\t70999-2001\t70999-2001-20\t2 BLISTER PACK "
                               "in 1 CARTON (70999-2001-20)  "
                               "> 10 TABLET in 1 BLISTER PACK\t20240101\t\tN\tN\r\n");
    write_file(folder, "product.txt", products);
    write_file(folder, "package.txt", packages);
}

} // namespace

// For each kind, counts the products already in that kind's table. Only a kind whose count is 0
// gets its files written into a fresh temporary folder, read with read_drug_extract and loaded
// with load_drug_extract. The folder is removed when it goes out of scope at the end of each pass.
// Returns one line per kind loaded, so an empty list means both kinds already held products.
QStringList add_demo_drugs(PgSession& database) {
    QStringList done;
    const std::pair<DrugKind, const char*> kinds[] = {
        {DrugKind::canada, "SELECT count(*) FROM quillchart.dpd_drug"},
        {DrugKind::us, "SELECT count(*) FROM quillchart.ndc_listing"}};
    for (const auto& [kind, count] : kinds) {
        // A drug database the practice loaded stays.
        if (database.query(QLatin1String(count)).value(0).value(0) != QLatin1String("0"))
            continue;
        QTemporaryDir folder;
        if (!folder.isValid())
            throw AdminError(QStringLiteral("Cannot make a folder for the demo drug files."));
        if (kind == DrugKind::canada)
            write_canada(folder);
        else
            write_us(folder);
        const DrugLoadCount loaded =
            load_drug_extract(database, read_drug_extract(kind, folder.path()));
        done << QStringLiteral("%1 %2 drug products")
                    .arg(loaded.products)
                    .arg(kind == DrugKind::canada ? QStringLiteral("Canadian")
                                                  : QStringLiteral("US"));
    }
    return done;
}

} // namespace quillchart::server
