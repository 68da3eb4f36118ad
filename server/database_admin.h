#pragma once

#include "server/local_cluster.h"
#include "server/pg_session.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace quillchart::server {

// A schema change shipped inside the program; applied once, in version order.
struct Migration {
    int version = 0;
    QString name; // file name, "0001_security.sql"
    QString sql;
};

enum class UserKind { sysadmin = 1, medical_staff = 2, office_staff = 4, transcription = 8 };

struct NewUser {
    QString login_name;
    UserKind kind = UserKind::medical_staff;
    QString first_name;
    QString last_name;
    QString password;
};

QVector<Migration> bundled_migrations();
QVector<Migration> bundled_demo_scripts();

// Creates the owner role, the database, its schema and the version table, as the
// server's superuser. Does nothing that already exists.
void create_database(const LocalCluster& cluster);

// Applies the migrations not yet recorded, each in one transaction run as the
// owner role. Returns the names applied.
QStringList upgrade(PgSession& database);
// The roles quillchart-db makes besides the owner and the user kinds: quillchart_logins (of
// which every login of the system is a member), quillchart_login_admin (owner of the
// procedures on logins) and one role per permit.
QStringList system_roles();
QStringList permit_roles();
// Installs the procedures on logins, users and permits (owned by quillchart_login_admin)
// and gives logins made before permits existed their kind's default permits. Part of
// upgrade; run as the superuser.
void install_login_administration(PgSession& database);
int schema_version(PgSession& database);

// The statement timeout of every login of the system: kept in the database
// (table_login_settings, "30s" at first) and set on each login by add_user and upgrade.
inline const QString default_statement_timeout = QStringLiteral("30s");
QString login_statement_timeout(PgSession& database);
// A whole number with ms, s, min or h (none means ms), as the server takes it.
bool is_valid_statement_timeout(const QString& timeout);
// Stores a new timeout and sets it on every login.
void set_login_statement_timeout(PgSession& database, const QString& timeout);
// Sets the stored login settings on every login that belongs to a user kind.
void apply_login_settings(PgSession& database);

// Creates the server login of a user of the system and its row in table_users.
void add_user(PgSession& database, const NewUser& user);
bool login_exists(PgSession& database, const QString& login_name);
// A login name the server and the programs both take unchanged: a letter, then
// letters, digits, "_", "." or "-", at most 63 in all; not a reserved prefix.
bool is_valid_login_name(const QString& login_name);

// Every breach of the security model, one line each; empty when there is none.
QStringList audit(PgSession& database);

// The hash chain of the audit log: whole, or the first row that breaks it.
struct AuditChainReport {
    bool whole = true;
    qint64 chain_seq = 0; // of the first break
    qint64 log_id = 0;    // 0 when the break is after the last row
    QString text;         // one line for the administrator
};
AuditChainReport verify_audit_chain(PgSession& database);

// Runs the demo data scripts not yet run. Returns the names run.
QStringList apply_demo_scripts(PgSession& database);

// A random password of letters and digits.
QString generate_password(int length = 16);

} // namespace quillchart::server
