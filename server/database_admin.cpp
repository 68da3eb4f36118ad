#include "server/database_admin.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace quillchart::server {

namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AdminError(QStringLiteral("Missing bundled file %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

QVector<Migration> numbered_scripts(const QString& folder) {
    QVector<Migration> scripts;
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})_[a-z0-9_]+\\.sql$"));
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            throw AdminError(QStringLiteral("Badly named script %1/%2").arg(folder, name));
        scripts.push_back({match.captured(1).toInt(), name, read_resource(folder + '/' + name)});
    }
    for (int i = 1; i < scripts.size(); ++i)
        if (scripts[i].version == scripts[i - 1].version)
            throw AdminError(QStringLiteral("Two scripts share version %1").arg(scripts[i].version));
    return scripts;
}

QString role_of_kind(UserKind kind) {
    switch (kind) {
    case UserKind::sysadmin:
        return QStringLiteral("quillchart_sysadmin");
    case UserKind::medical_staff:
        return QStringLiteral("quillchart_medical");
    case UserKind::office_staff:
        return QStringLiteral("quillchart_office");
    }
    throw AdminError(QStringLiteral("Unknown user kind"));
}

// Runs one script in its own transaction as the owner role and records it.
void apply_script(PgSession& database, const Migration& script, const QString& version_table) {
    database.execute(QStringLiteral("BEGIN"));
    try {
        database.execute(QStringLiteral("SET LOCAL ROLE quillchart_owner; "
                                        "SET LOCAL search_path = quillchart, pg_temp"));
        database.execute(script.sql);
        database.query(QStringLiteral("INSERT INTO quillchart.%1 (version, name) VALUES ($1, $2)")
                           .arg(version_table),
                       {QString::number(script.version), script.name});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError& error) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("%1 failed: %2").arg(script.name, error.text()));
    }
}

QStringList apply_pending(PgSession& database, const QVector<Migration>& scripts,
                          const QString& version_table) {
    QVector<int> applied;
    for (const QStringList& row :
         database.query(QStringLiteral("SELECT version FROM quillchart.%1").arg(version_table)))
        applied << row.value(0).toInt();
    QStringList names;
    for (const Migration& script : scripts) {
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
        auto server = cluster.connect_superuser(QStringLiteral("postgres"));
        // The owner may create the group roles of user kinds and permits, and the
        // login roles of users; it never logs in itself.
        if (server->query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = 'quillchart_owner'")).isEmpty())
            server->execute(QStringLiteral("CREATE ROLE quillchart_owner NOLOGIN CREATEROLE"));
        if (server->query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"),
                          {cluster.database()})
                .isEmpty())
            server->execute(QStringLiteral("CREATE DATABASE %1 OWNER quillchart_owner ENCODING 'UTF8' "
                                           "TEMPLATE template0")
                                .arg(server->quote_identifier(cluster.database())));
    }
    auto database = cluster.connect_superuser(cluster.database());
    database->execute(QStringLiteral(
        "SET ROLE quillchart_owner;"
        "CREATE SCHEMA IF NOT EXISTS quillchart AUTHORIZATION quillchart_owner;"
        "CREATE TABLE IF NOT EXISTS quillchart.schema_version ("
        "    version integer PRIMARY KEY, name text NOT NULL,"
        "    applied_at timestamptz NOT NULL DEFAULT now());"
        "RESET ROLE;"));
}

QStringList upgrade(PgSession& database) {
    return apply_pending(database, bundled_migrations(), QStringLiteral("schema_version"));
}

int schema_version(PgSession& database) {
    const auto rows = database.query(
        QStringLiteral("SELECT coalesce(max(version), 0) FROM quillchart.schema_version"));
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

bool is_valid_login_name(const QString& login_name) {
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
    if (user.password.size() < 8)
        throw AdminError(QStringLiteral("The password must have at least 8 characters."));
    if (login_exists(database, user.login_name))
        throw AdminError(QStringLiteral("The login %1 exists already.").arg(user.login_name));

    const QString verifier = database.scram_verifier(user.password, user.login_name);
    database.execute(QStringLiteral("BEGIN"));
    try {
        database.execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3")
                             .arg(database.quote_identifier(user.login_name),
                                  database.quote_literal(verifier), role_of_kind(user.kind)));
        database.query(QStringLiteral("INSERT INTO quillchart.table_users "
                                      "(login_name, user_type, first_name, last_name) "
                                      "VALUES ($1, $2, $3, $4)"),
                       {user.login_name, QString::number(int(user.kind)), user.first_name,
                        user.last_name});
        database.execute(QStringLiteral("COMMIT"));
    } catch (const PgError& error) {
        try {
            database.execute(QStringLiteral("ROLLBACK"));
        } catch (const PgError&) {
        }
        throw AdminError(QStringLiteral("Cannot add the user %1: %2").arg(user.login_name, error.text()));
    }
}

QStringList audit(PgSession& database) {
    QStringList findings;
    for (const QStringList& row : database.query(read_resource(QStringLiteral(":/quillchart/audit/catalog_audit.sql"))))
        findings << row.value(0);
    return findings;
}

QStringList apply_demo_scripts(PgSession& database) {
    database.execute(QStringLiteral(
        "SET ROLE quillchart_owner;"
        "CREATE TABLE IF NOT EXISTS quillchart.demo_version ("
        "    version integer PRIMARY KEY, name text NOT NULL,"
        "    applied_at timestamptz NOT NULL DEFAULT now());"
        "RESET ROLE;"));
    return apply_pending(database, bundled_demo_scripts(), QStringLiteral("demo_version"));
}

QString generate_password(int length) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString password;
    auto* generator = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        password += alphabet.at(int(generator->bounded(quint32(alphabet.size()))));
    return password;
}

} // namespace quillchart::server
