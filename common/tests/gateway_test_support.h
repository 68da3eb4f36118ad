#pragma once

#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "testing/test_environment.h"

#include <QStringList>
#include <memory>
#include <string>

namespace quillchart::test {

inline std::unique_ptr<server::PgSession> superuser() {
    return server::LocalCluster(testing::test_environment().data_dir)
        .connect_superuser(QStringLiteral("quillchart"));
}

inline std::string text_of(const QString& text) {
    return text.toStdString();
}

// A medical login of its own (made afresh, its old audit rows gone), so that what a test
// reads is its own doing. Without the user row the login exists on the server only.
inline testing::TestLogin new_login(const QString& name, const QString& password,
                                    bool with_user_row = true) {
    auto database = superuser();
    const QString literal = database->quote_literal(name);
    database->execute(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = %1; "
                                     "DELETE FROM quillchart.table_logs WHERE login_name = %1; "
                                     "DROP ROLE IF EXISTS %2")
                          .arg(literal, database->quote_identifier(name)));
    server::add_user(*database, {name, server::UserKind::medical_staff, QStringLiteral("Ann"),
                                 QStringLiteral("Lee"), password});
    if (!with_user_row)
        database->execute(QStringLiteral("DELETE FROM quillchart.table_users WHERE login_name = %1")
                              .arg(literal));
    return {name, password};
}

// The audit rows of one login, oldest first, as "category|text|patient file id".
inline QStringList audit_rows(const QString& login) {
    QStringList rows;
    for (const QStringList& row : superuser()->query(
             QStringLiteral("SELECT category, log_info, patient_file_id FROM quillchart.table_logs "
                            "WHERE login_name = $1 ORDER BY log_id"),
             {login}))
        rows << row.join(QLatin1Char('|'));
    return rows;
}

} // namespace quillchart::test
