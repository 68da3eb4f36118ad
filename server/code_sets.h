#pragma once

// Billing code sets from their published files into the code tables: ICD-10-CM (the order
// file), ICD-9-CM (the long-description file), HCPCS Level II (the fixed-width annual file)
// and CPT from a licensee's "code<TAB>description" file. A file is read whole and checked
// before anything is written; a malformed record rejects the file with its line number, and
// loading replaces the code set in one transaction, so a second load of the same file
// changes nothing.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace quillchart::server {

class PgSession;

enum class CodeSet { icd10cm, icd9cm, hcpcs, cpt };

// "icd10cm", "icd9cm", "hcpcs", "cpt"; nullopt for any other name.
std::optional<CodeSet> code_set_named(const QString& name);
QString code_set_title(CodeSet set);

struct CodeRecord {
    QString code; // as published: upper case, no dot
    QString description;
    bool billable = true;      // ICD-10-CM headers are not
    QString short_description; // HCPCS
    QDate added;               // HCPCS
    QDate terminated;          // HCPCS; null while the code is in force
};

// Parses a whole file. Throws AdminError "line N: ..." at the first malformed record.
QVector<CodeRecord> parse_code_file(CodeSet set, const QByteArray& contents);

// Called now and then while loading: records written so far and in all.
using CodeProgress = std::function<void(int done, int total)>;

// Replaces the code set's rows with the records, in one transaction. Returns the count.
int load_code_set(PgSession& database, CodeSet set, const QVector<CodeRecord>& records,
                  const CodeProgress& progress = {});

} // namespace quillchart::server
