#pragma once

// What the patient tests share: connections of the test logins, the superuser's session
// for setting up and reading back, and patients with names no other test uses.

#include "common/datamodule_unit.h"
#include "common/gateway_unit.h"
#include "patients/patient_unit.h"
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/test_environment.h"

#include <QRandomGenerator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

// Readable failure messages for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const QString& text : list) {
        PrintTo(text, out);
        *out << ", ";
    }
    *out << '}';
}

namespace quillchart::test {

inline std::unique_ptr<server::PgSession> superuser() {
    return server::LocalCluster(testing::test_environment().data_dir)
        .connect_superuser(QStringLiteral("quillchart"));
}

inline std::string text_of(const QString& text) {
    return text.toStdString();
}

// A connection of a test login with the session's date format set, as after a logon.
inline std::unique_ptr<gateway_connection> connect_as(const testing::TestLogin& login) {
    auto connection = std::make_unique<gateway_connection>();
    connection->alias = testing::test_environment().dsn;
    connection->set_login(login.login, login.password);
    connection->open();
    connection->execute(sp_general_set_sql_format_call());
    return connection;
}

inline int user_id_of(const QString& login) {
    const auto rows = superuser()->query(
        QStringLiteral("SELECT user_id FROM quillchart.table_users WHERE login_name = $1"),
        {login});
    if (rows.isEmpty())
        throw std::runtime_error("no user row for " + login.toStdString());
    return rows[0][0].toInt();
}

// A doctor login of its own, made afresh.
inline void new_doctor(const QString& login) {
    auto database = superuser();
    database->query(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = $1"),
                    {login});
    database->execute(
        QStringLiteral("DROP ROLE IF EXISTS %1").arg(database->quote_identifier(login)));
    server::add_user(*database,
                     {login, server::UserKind::medical_staff, QStringLiteral("Dee"),
                      QStringLiteral("Sharer ") + login.right(6), QStringLiteral("Doctor-pw-123")});
}

// Letters only, so that a name made with it sorts and matches like any other name.
inline QString unique_word(int length = 8) {
    QString word;
    for (int i = 0; i < length; ++i)
        word += QChar(u'a' + int(QRandomGenerator::global()->bounded(26)));
    return word;
}

// One value of a query of the superuser's session ("" for null).
inline QString server_value(const QString& sql, const QStringList& parameters = {}) {
    const auto rows = superuser()->query(sql, parameters);
    return rows.isEmpty() ? QString() : rows[0].value(0);
}

inline void add_pharmacy(const QString& name) {
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_pharmacies (_name) VALUES ($1) "
                                      "ON CONFLICT DO NOTHING"),
                       {name});
}

inline void add_insurance_company(const QString& name) {
    superuser()->query(QStringLiteral("INSERT INTO quillchart.table_ins_companies (_name) "
                                      "VALUES ($1) ON CONFLICT DO NOTHING"),
                       {name});
}

// A patient record as the registration dialog fills it, for the given primary doctor.
inline Tpatient new_patient(const QString& last_name, const QString& first_name, int owner,
                            int sex = sex_code::female) {
    Tpatient patient;
    patient.last_name = last_name;
    patient.first_name = first_name;
    patient.dob = QDate(1980, 5, 1);
    patient.sex = sex;
    patient.owner_user_id = owner;
    patient.salutation = 6;
    patient.home_phone = QStringLiteral("(555)123-4567");
    patient.work_phone = empty_phone_with_extension_mask + QStringLiteral("      ");
    patient.contact_phone = empty_phone_with_extension_mask;
    patient.addr_city = QStringLiteral("Springfield");
    return patient;
}

// Adds through the procedure as the given connection's login; throws on failure.
inline int add_patient(gateway_connection& database, Tpatient patient) {
    QString reason;
    int id = 0;
    if (!patient.add_to_database(database, reason, id))
        throw std::runtime_error("add failed: " + reason.toStdString());
    return id;
}

} // namespace quillchart::test
