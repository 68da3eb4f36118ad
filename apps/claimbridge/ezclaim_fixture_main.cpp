// ezclaim-fixture FILE [PATIENTS] [--copy-patients-of LOGIN]: writes a SQLite EZClaim
// database with made-up physicians, patients, claims and items, for the demo and for trying
// claimbridge, claimimport and claimexport. With --copy-patients-of, the patients with open
// bills that LOGIN sees in the system database (data source "quillchart"; the password is
// read from standard input) are added as EZClaim patients too, so claimbridge finds them.
#include "claimbridge/ezclaim_bill_lists_unit.h"
#include "claimbridge/ezclaim_fixture_unit.h"
#include "claimbridge/ezclaim_matching_unit.h"
#include "common/datamodule_unit.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

using namespace quillchart;

namespace {

// The system's patients with open bills, as EZClaim patients with billing defaults.
bool copy_patients(const QString& file, const QString& odbc_ini, const QString& login, int& copied,
                   QString& reason) {
    QTextStream input(stdin);
    const QString password = input.readLine();
    gateway_connection system;
    system.set_login(login, password);
    if (!system.open(reason))
        return false;
    system.execute(sp_general_set_sql_format_call());
    result_set patients;
    if (!system.open_query(
            sp_bill_select_patient_list_from_EZClaim_interface_call(true, false, QDate()), patients,
            QStringLiteral("Unable to read the patients.\r\nReason: "), reason))
        return false;
    ezclaim_connection ezclaim(QStringLiteral("quill_ezclaim_fixture"), QString(), odbc_ini);
    if (!ezclaim.open(file, reason))
        return false;
    for (int row = 0; row < patients.row_count(); ++row)
        ezclaim.execute(
            QStringLiteral("insert into \"Patient Table\" (PatientLastName, PatientFirstName, "
                           "PatientMI, PatientBirthDate, DefaultPlace, DefaultType, DefaultCharge) "
                           "values (?, ?, ?, ?, '11', '1', '85.00')"),
            {sql_value::text(patients.value(row, QStringLiteral("last_name")).toString().trimmed()),
             sql_value::text(
                 patients.value(row, QStringLiteral("first_name")).toString().trimmed()),
             sql_value::text(
                 patients.value(row, QStringLiteral("middle_name")).toString().trimmed()),
             sql_value::date(patients.value(row, QStringLiteral("dob")).toDateTime().date())});
    copied = patients.row_count();
    ezclaim.remove_data_source(reason);
    reason.clear();
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    QString login;
    const int copy = int(arguments.indexOf(QStringLiteral("--copy-patients-of")));
    if (copy > 0 && copy + 1 < arguments.size()) {
        login = arguments[copy + 1];
        arguments.remove(copy, 2);
    }
    if (arguments.size() < 2 || arguments[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: ezclaim-fixture FILE [PATIENTS] [--copy-patients-of LOGIN]\n");
        return 2;
    }
    ezclaim_fixture_options options;
    if (arguments.size() > 2)
        options.patients = std::max(1, arguments[2].toInt());
    QTemporaryDir folder;
    const QString file = QDir().absoluteFilePath(arguments[1]);
    const QString odbc_ini = folder.filePath(QStringLiteral("odbc.ini"));
    QString reason;
    if (!make_ezclaim_fixture_file(file, options, odbc_ini, reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    int copied = 0;
    if (!login.isEmpty() && !copy_patients(file, odbc_ini, login, copied, reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    std::printf("%s: %d EZClaim patients with claims and items", qPrintable(arguments[1]),
                options.patients);
    if (!login.isEmpty())
        std::printf(", and %d patients with open bills of the system", copied);
    std::printf("\n");
    return 0;
}
