/*
 * Sets up and maintains the server's PostgreSQL database: it creates the roles and the database,
 * applies numbered migration and demo scripts bundled as Qt resources, adds logins, pushes a
 * stored statement timeout onto logins, and runs audit checks. Scripts are read from a resource
 * folder in name order and checked for unique versions. Each is then applied in its own
 * transaction and recorded in a version table, so a rerun skips it. upgrade applies pending
 * migrations, then installs the login procedures once the schema reaches version 91, then sets the
 * timeout on each login. create_database must run before the rest, since it makes the owner role,
 * the schema and the schema_version table that they use.
 */
#include "server/database_admin.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace quillchart::server {

namespace {

// Reads a bundled file whole as UTF-8. A missing file is an AdminError, so a broken bundle stops
// the caller instead of yielding an empty script.
QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AdminError(QStringLiteral("Missing bundled file %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

// Entries are listed in name order, and every file must match four digits, an underscore, a
// lower-case name and ".sql"; "0012_add_rx.sql" gives version 12. Any other name rejects the whole
// folder.
QVector<Migration> numbered_scripts(const QString& folder) {
    QVector<Migration> scripts;
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})_[a-z0-9_]+\\.sql$"));
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            throw AdminError(QStringLiteral("Badly named script %1/%2").arg(folder, name));
        scripts.push_back({match.captured(1).toInt(), name, read_resource(folder + '/' + name)});
    }
    // Four-digit names sort in version order, so equal versions sit next to each other and
    // comparing neighbours finds every duplicate, such as "0003_a.sql" beside "0003_b.sql".
    for (int i = 1; i < scripts.size(); ++i)
        if (scripts[i].version == scripts[i - 1].version)
            throw AdminError(QStringLiteral("Two scripts share version %1").arg(scripts[i].version));
    return scripts;
}

// Maps each user kind to its group role. The final throw is reached only by a value outside the
// four enumerators.
QString role_of_kind(UserKind kind) {
    switch (kind) {
    case UserKind::sysadmin:
        return QStringLiteral("quillchart_sysadmin");
    case UserKind::medical_staff:
        return QStringLiteral("quillchart_medical");
    case UserKind::office_staff:
        return QStringLiteral("quillchart_office");
    case UserKind::transcription:
        return QStringLiteral("quillchart_transcription");
    }
    throw AdminError(QStringLiteral("Unknown user kind"));
}

// Runs one script in its own transaction as the owner role and records it.
void apply_script(PgSession& database, const Migration& script, const QString& version_table) {
    // The script and its version row share one transaction, so a script is either applied and
    // recorded or neither.
    database.execute(QStringLiteral("BEGIN"));
    try {
        // SET LOCAL lasts only until COMMIT or ROLLBACK, so the owner role and search path do not
        // carry over to later work on the session. Objects that the script creates belong to
        // quillchart_owner.
        database.execute(QStringLiteral("SET LOCAL ROLE quillchart_owner; "
                                        "SET LOCAL search_path = quillchart, pg_temp"));
        database.execute(script.sql);
        database.query(QStringLiteral("INSERT INTO quillchart.%1 (version, name) VALUES ($1, $2)")
                           .arg(version_table),
                       {QString::number(script.version), script.name});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError& error) {
        // A failing ROLLBACK is swallowed so that the AdminError reports the script's own error.
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("%1 failed: %2").arg(script.name, error.text()));
    }
}

// Collects every recorded version, then applies each script missing from it, in name order, and
// returns the applied names (empty if none). The first failure throws and leaves earlier scripts
// committed.
QStringList apply_pending(PgSession& database, const QVector<Migration>& scripts,
                          const QString& version_table) {
    QVector<int> applied;
    for (const QStringList& row :
         database.query(QStringLiteral("SELECT version FROM quillchart.%1").arg(version_table)))
        applied << row.value(0).toInt();
    QStringList names;
    for (const Migration& script : scripts) {
        // Membership is tested rather than comparing with the highest version, so a script whose
        // number is below ones already applied still runs.
        if (applied.contains(script.version))
            continue;
        apply_script(database, script, version_table);
        names << script.name;
    }
    return names;
}

} // namespace

QVector<Migration> bundled_migrations() {
    return numbered_scripts(QStringLiteral(":/quillchart/migrations"));
}

QVector<Migration> bundled_demo_scripts() {
    return numbered_scripts(QStringLiteral(":/quillchart/demo"));
}

void create_database(const LocalCluster& cluster) {
    {
        // This connection to the postgres database lives only in this block. Each CREATE is
        // guarded by an existence check, so create_database can be run again.
        auto server = cluster.connect_superuser(QStringLiteral("postgres"));
        // The owner owns every object but holds no role attribute and never logs in; the
        // group roles of the user kinds are made here, by the superuser. It reads the start
        // time of each server session (pg_read_all_stats) to key per-session state.
        if (server->query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = 'quillchart_owner'")).isEmpty())
            server->execute(QStringLiteral("CREATE ROLE quillchart_owner NOLOGIN"));
        for (const UserKind kind :
             {UserKind::sysadmin, UserKind::medical_staff, UserKind::office_staff,
              UserKind::transcription})
            if (!login_exists(*server, role_of_kind(kind)))
                server->execute(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role_of_kind(kind)));
        // The logins of the system are members of quillchart_logins (which holds nothing);
        // quillchart_login_admin owns the procedures that make and drop them; each permit
        // is a role of its own.
        for (const QString& role : system_roles())
            if (!login_exists(*server, role))
                server->execute(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
        // This runs every time, so the login admin's attributes are reset even when the role
        // already existed with others.
        server->execute(QStringLiteral("ALTER ROLE quillchart_login_admin NOLOGIN CREATEROLE "
                                       "NOCREATEDB NOREPLICATION NOBYPASSRLS"));
        server->execute(QStringLiteral("GRANT pg_read_all_stats TO quillchart_owner"));
        // The name is bound as a parameter for the lookup but spliced as a quoted identifier for
        // CREATE DATABASE, which takes no parameters. Using template0 lets the UTF8 encoding
        // differ from template1's.
        if (server->query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"),
                          {cluster.database()})
                .isEmpty())
            server->execute(QStringLiteral("CREATE DATABASE %1 OWNER quillchart_owner ENCODING 'UTF8' "
                                           "TEMPLATE template0")
                                .arg(server->quote_identifier(cluster.database())));
    }
    // The schema and the version table are created while acting as quillchart_owner so that the
    // owner owns them. IF NOT EXISTS keeps a rerun harmless.
    auto database = cluster.connect_superuser(cluster.database());
    database->execute(QStringLiteral(
        "SET ROLE quillchart_owner;"
        "CREATE SCHEMA IF NOT EXISTS quillchart AUTHORIZATION quillchart_owner;"
        "CREATE TABLE IF NOT EXISTS quillchart.schema_version ("
        "    version integer PRIMARY KEY, name text NOT NULL,"
        "    applied_at timestamptz NOT NULL DEFAULT now());"
        "RESET ROLE;"));
}

// Each name gets the common prefix, so "rx_read" becomes "quillchart_permit_rx_read".
QStringList permit_roles() {
    QStringList roles;
    for (const char* name :
         {"process_admin", "security_admin", "patient_file_read", "patient_file_add_edit",
          "patient_file_del", "patient_file_share", "patient_file_change_primary_doctor",
          "day_sheet_template_add_del", "day_sheet_appointment_read",
          "day_sheet_appointment_add_edit_del", "billing_and_dx_read", "billing_and_dx_add_edit",
          "billing_and_dx_del", "vitals_read", "vitals_add", "progress_note_read",
          "progress_note_add", "rx_read", "rx_add", "patient_doc_read", "patient_doc_add_edit",
          "patient_doc_del", "pharmacy_add_edit_del", "insurance_company_add_edit_del",
          "transcription_edit", "advanced_search", "create_report"})
        roles << QStringLiteral("quillchart_permit_") + QLatin1String(name);
    return roles;
}

QStringList system_roles() {
    return QStringList{QStringLiteral("quillchart_logins"), QStringLiteral("quillchart_login_admin")} +
           permit_roles();
}

void install_login_administration(PgSession& database) {
    // Does nothing below schema version 91, the same threshold add_user uses to decide whether to
    // give permits.
    if (schema_version(database) < 91)
        return;
    database.execute(QStringLiteral("BEGIN"));
    try {
        // The procedures and the back-fill below commit together, so a failure in either leaves
        // neither.
        database.execute(read_resource(QStringLiteral(":/quillchart/privileged/login_admin.sql")));
        // Logins made before there were permits: each joins quillchart_logins and gets its
        // kind's default permits, once.
        const auto logins = database.query(QStringLiteral(
            "SELECT r.rolname, k.user_type FROM pg_roles r "
            "JOIN pg_auth_members m ON m.member = r.oid "
            "JOIN quillchart.table_user_kinds k ON k.group_role = m.roleid::regrole::text "
            "WHERE r.rolcanlogin AND NOT r.rolsuper AND r.oid <> 10 "
            "AND NOT EXISTS (SELECT 1 FROM quillchart.table_permit_defaults_given g "
            "                WHERE g.role_oid = r.oid)"));
        // The query picks logins in a group role listed in table_user_kinds that have no row in
        // table_permit_defaults_given. It leaves out superusers and oid 10, the bootstrap
        // superuser.
        for (const QStringList& login : logins) {
            // The name is spliced into GRANT, so names that fail the login-name rule are skipped.
            if (!is_valid_login_name(login.value(0)))
                continue;
            database.execute(QStringLiteral("GRANT quillchart_logins TO %1")
                                 .arg(database.quote_identifier(login.value(0))));
            database.query(QStringLiteral("SELECT quillchart.permits_give_kind_defaults($1, $2)"),
                           {login.value(0), login.value(1)});
        }
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError& error) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("Installing the login procedures failed: %1").arg(error.text()));
    }
}

// Migrations come first because the login step reads the schema version they raise. The timeout is
// applied last so that it reaches every login, old ones included.
QStringList upgrade(PgSession& database) {
    const QStringList applied =
        apply_pending(database, bundled_migrations(), QStringLiteral("schema_version"));
    install_login_administration(database);
    apply_login_settings(database);
    return applied;
}

bool is_valid_statement_timeout(const QString& timeout) {
    // Accepts 1 to 9 digits with no leading zero and an optional unit: "30s" and "500" pass, while
    // "0", "30 s" and "1.5h" fail.
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,8}(ms|s|min|h)?$"));
    return pattern.match(timeout).hasMatch();
}

QString login_statement_timeout(PgSession& database) {
    const auto rows = database.query(QStringLiteral(
        "SELECT value FROM quillchart.table_login_settings WHERE setting = 'statement_timeout'"));
    // With no stored row the built-in default is used.
    return rows.isEmpty() ? default_statement_timeout : rows[0].value(0);
}

void set_login_statement_timeout(PgSession& database, const QString& timeout) {
    if (!is_valid_statement_timeout(timeout))
        throw AdminError(QStringLiteral("\"%1\" is not a timeout: give a number with ms, s, min "
                                        "or h, such as 30s.")
                             .arg(timeout));
    // UPDATE inserts nothing. If the setting row is absent, nothing is stored and
    // apply_login_settings keeps pushing the default.
    database.query(QStringLiteral("UPDATE quillchart.table_login_settings SET value = $1 "
                                  "WHERE setting = 'statement_timeout'"),
                   {timeout});
    apply_login_settings(database);
}

void apply_login_settings(PgSession& database) {
    const QString timeout = login_statement_timeout(database);
    // The stored value is checked before any login is altered, so a bad row changes no login.
    if (!is_valid_statement_timeout(timeout))
        throw AdminError(
            QStringLiteral("The stored statement timeout \"%1\" is not valid.").arg(timeout));
    // DISTINCT lists a login that belongs to two of the group roles only once.
    const auto logins = database.query(QStringLiteral(
        "SELECT DISTINCT r.rolname FROM pg_roles r "
        "JOIN pg_auth_members m ON m.member = r.oid "
        "JOIN pg_roles g ON g.oid = m.roleid "
        "WHERE r.rolcanlogin AND g.rolname IN ('quillchart_sysadmin', 'quillchart_medical', "
        "'quillchart_office', 'quillchart_transcription')"));
    for (const QStringList& login : logins)
        database.execute(
            QStringLiteral("ALTER ROLE %1 SET statement_timeout = %2")
                .arg(database.quote_identifier(login.value(0)), database.quote_literal(timeout)));
}

// coalesce turns an empty version table into 0.
int schema_version(PgSession& database) {
    const auto rows = database.query(
        QStringLiteral("SELECT coalesce(max(version), 0) FROM quillchart.schema_version"));
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

bool is_valid_login_name(const QString& login_name) {
    // A letter, then up to 62 more characters, gives at most 63, the PostgreSQL identifier limit.
    // The pg_ and quillchart_ prefixes are refused in any case, so "PG_x" fails too.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,62}$"));
    return pattern.match(login_name).hasMatch() &&
           !login_name.startsWith(QLatin1String("pg_"), Qt::CaseInsensitive) &&
           !login_name.startsWith(QLatin1String("quillchart_"), Qt::CaseInsensitive);
}

bool login_exists(PgSession& database, const QString& login_name) {
    return !database.query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {login_name})
                .isEmpty();
}

void add_user(PgSession& database, const NewUser& user) {
    if (!is_valid_login_name(user.login_name))
        throw AdminError(QStringLiteral("\"%1\" cannot be a login name: use a letter, then letters, "
                                        "digits, '_', '.' or '-' (at most 63).")
                             .arg(user.login_name));
    // size() counts UTF-16 code units, not bytes.
    if (user.password.size() < 8)
        throw AdminError(QStringLiteral("The password must have at least 8 characters."));
    if (login_exists(database, user.login_name))
        throw AdminError(QStringLiteral("The login %1 exists already.").arg(user.login_name));

    // The password reaches CREATE ROLE only as this SCRAM verifier, quoted as a literal.
    const QString verifier = database.scram_verifier(user.password, user.login_name);
    database.execute(QStringLiteral("BEGIN"));
    try {
        // The version is read inside the transaction that uses it.
        const bool with_permits = schema_version(database) >= 91;
        // Builds, for example, "CREATE ROLE jdoe LOGIN PASSWORD '…' IN ROLE quillchart_medical,
        // quillchart_logins".
        database.execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3%4")
                             .arg(database.quote_identifier(user.login_name),
                                  database.quote_literal(verifier), role_of_kind(user.kind),
                                  with_permits ? QStringLiteral(", quillchart_logins") : QString()));
        // Set on the login itself: a group role's settings do not pass to its members.
        database.execute(QStringLiteral("ALTER ROLE %1 SET statement_timeout = %2")
                             .arg(database.quote_identifier(user.login_name),
                                  database.quote_literal(login_statement_timeout(database))));
        // user_type is stored as the enum's integer value, the same number passed to
        // permits_give_kind_defaults.
        database.query(QStringLiteral("INSERT INTO quillchart.table_users "
                                      "(login_name, user_type, first_name, last_name) "
                                      "VALUES ($1, $2, $3, $4)"),
                       {user.login_name, QString::number(int(user.kind)), user.first_name,
                        user.last_name});
        if (with_permits)
            database.query(QStringLiteral("SELECT quillchart.permits_give_kind_defaults($1, $2)"),
                           {user.login_name, QString::number(int(user.kind))});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError& error) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("Cannot add the user %1: %2").arg(user.login_name, error.text()));
    }
}

// Each row's first column is one finding, so an empty list means the audit query returned nothing.
QStringList audit(PgSession& database) {
    QStringList findings;
    for (const QStringList& row : database.query(read_resource(QStringLiteral(":/quillchart/audit/catalog_audit.sql"))))
        findings << row.value(0);
    return findings;
}

AuditChainReport verify_audit_chain(PgSession& database) {
    AuditChainReport report;
    // Only the first row returned is reported.
    const auto faults = database.query(QStringLiteral(
        "SELECT chain_seq, coalesce(log_id, 0), fault FROM quillchart.audit_chain_verify()"));
    if (faults.isEmpty()) {
        // If the head table has no row, value() yields empty strings in the text rather than
        // failing.
        const auto head = database.query(QStringLiteral(
            "SELECT last_seq, encode(last_hash, 'hex') FROM quillchart.table_logs_chain_head"));
        report.text = QStringLiteral("audit log: the chain of %1 rows is whole; last link %2")
                          .arg(head.value(0).value(0), head.value(0).value(1));
        return report;
    }
    report.whole = false;
    report.chain_seq = faults[0][0].toLongLong();
    report.log_id = faults[0][1].toLongLong();
    // coalesce turned a missing log id into 0, which selects the wording without a log id.
    report.text = report.log_id != 0
                      ? QStringLiteral("audit log: broken at chain position %1 (log id %2): %3")
                            .arg(faults[0][0], faults[0][1], faults[0][2])
                      : QStringLiteral("audit log: broken after chain position %1: %2")
                            .arg(faults[0][0], faults[0][2]);
    return report;
}

QStringList apply_demo_scripts(PgSession& database) {
    // The demo version table is made as quillchart_owner and only if absent, then demo scripts go
    // through the same pending-script path as migrations.
    database.execute(QStringLiteral(
        "SET ROLE quillchart_owner;"
        "CREATE TABLE IF NOT EXISTS quillchart.demo_version ("
        "    version integer PRIMARY KEY, name text NOT NULL,"
        "    applied_at timestamptz NOT NULL DEFAULT now());"
        "RESET ROLE;"));
    return apply_pending(database, bundled_demo_scripts(), QStringLiteral("demo_version"));
}

QString generate_password(int length) {
    // The alphabet leaves out look-alike characters: I, O, l, 0 and 1.
    static const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString password;
    auto* generator = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        password += alphabet.at(int(generator->bounded(quint32(alphabet.size()))));
    return password;
}

} // namespace quillchart::server
