#pragma once

// What the billing tests share: the doctor tests' helpers, a bill as the billing form fills
// it, and a few codes in each code table.

#include "../../doctor/tests/doctor_test_support.h"
#include "billing/billing_unit.h"
#include "server/code_sets.h"

#include <QFile>

namespace quillchart::test {

inline TBill new_bill(int patient_id, const QDateTime& start) {
    TBill bill;
    bill.patient_id = patient_id;
    bill.hist = 2;
    bill.exam = 3;
    bill.patient_type = 2;
    bill.start_time = start;
    bill.duration = 15;
    bill.decision = 3;
    bill.problem = 2;
    bill.comments = QStringLiteral("Cough and fever, O'Neil's referral");
    bill.cpt_code = QStringLiteral("99213");
    bill.cpt_info = QStringLiteral("Office visit");
    bill.icd_code = QStringLiteral("J06.9");
    bill.icd_info = QStringLiteral("Upper respiratory infection");
    bill.note_text = {QStringLiteral("Rest and fluids"), QStringLiteral("Recheck in a week")};
    return bill;
}

inline int saved_bill(gateway_connection& doctor, TBill bill) {
    QString reason;
    if (!bill.save_new(doctor, reason))
        throw std::runtime_error("bill not saved: " + reason.toStdString());
    return bill.bill_id;
}

// The small code files in the published layouts (server/tests/data), loaded as
// quillchart-db import-codes loads them. Loading the same files again changes nothing, so
// every test that needs codes may call this.
inline void add_test_codes() {
    const std::pair<server::CodeSet, const char*> files[] = {
        {server::CodeSet::icd10cm, "icd10cm_order_test.txt"},
        {server::CodeSet::icd9cm, "icd9cm_long_test.txt"},
        {server::CodeSet::hcpcs, "hcpcs_anweb_test.txt"},
        {server::CodeSet::cpt, "cpt_test.txt"},
    };
    auto database = superuser();
    for (const auto& [set, name] : files) {
        QFile file(QStringLiteral(QC_CODE_TEST_DATA "/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("missing test file ") + name);
        server::load_code_set(*database, set, server::parse_code_file(set, file.readAll()));
    }
}

// The column of every row of a result, as text.
inline QStringList column_of(const result_set& rows, const QString& column) {
    QStringList values;
    for (int row = 0; row < rows.row_count(); ++row)
        values << rows.value(row, column).toString();
    return values;
}

} // namespace quillchart::test
