#pragma once

// What the EZClaim tests share: a SQLite EZClaim file of their own made by the fixture
// generator, reached through a private odbc.ini, and EZClaim patients added to it.

#include "../../billing/tests/billing_test_support.h"
#include "claimbridge/ezclaim_fixture_unit.h"
#include "claimbridge/ezclaim_records_unit.h"

#include <QTemporaryDir>

namespace quillchart::test {

struct ezclaim_file {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("ezclaim.sqlite"));
    QString odbc_ini = folder.filePath(QStringLiteral("odbc.ini"));
    ezclaim_connection database{ezclaim_data_source::interface_name,
                                ezclaim_data_source::interface_description, odbc_ini};

    explicit ezclaim_file(int patients = 20) {
        QString reason;
        if (!make_ezclaim_fixture_file(path, {patients, 1, 7}, odbc_ini, reason) ||
            !database.open(path, reason))
            throw std::runtime_error(reason.toStdString());
    }

    // A patient as EZClaim keeps one, with billing defaults; its PatientID.
    int add_patient(const QString& last, const QString& first, const QString& middle,
                    const QDate& dob) {
        database.execute(
            QStringLiteral("insert into \"Patient Table\" (PatientLastName, PatientFirstName, "
                           "PatientMI, PatientBirthDate, DefaultPlace, DefaultType, "
                           "DefaultCharge, DefaultEMG) values (?, ?, ?, ?, '11', '1', "
                           "'82.50', 'Y')"),
            {sql_value::text(last), sql_value::text(first), sql_value::text(middle),
             sql_value::date(dob)});
        return database.last_identity();
    }

    result_set rows(const QString& sql, int id) {
        return database.execute(sql, {sql_value::integer(id)});
    }
};

inline int status_of_bill(int bill_id) {
    return server_value(
               QStringLiteral("SELECT status FROM quillchart.table_bills WHERE bill_id = $1"),
               {QString::number(bill_id)})
        .toInt();
}

} // namespace quillchart::test
