// quillchart-db: creates, starts, stops and upgrades a Quillchart database server.
#include "demo_data.h"
#include "demo_forms.h"
#include "demo_unsigned_documents.h"
#include "server/code_sets.h"
#include "server/drug_databases.h"
#include "server/database_admin.h"
#include "server/local_cluster.h"
#include "server/odbc_dsn.h"
#include "server/practice_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace quillchart::server;

namespace {

// Shown by --help as the application description, above the option list Qt generates.
const char* const help_text = R"(Commands:
  init        Create a private server in the data folder, listening on 127.0.0.1
              and its own socket only, with the database "quillchart", every
              migration, the first administrator login and the ODBC data source.
              The administrator's password is read from QUILLCHART_ADMIN_PASSWORD,
              or from standard input with --password-stdin, or typed at a prompt;
              if none is given it is generated and shown once.
  start       Start the server.
  stop        Stop the server.
  status      Say whether the server is running (exit 0) or not (exit 3), or
              does not exist (exit 4).
  upgrade     Apply the pending migrations, each in one transaction.
  add-user    Add a user of the system with a server login of its own:
              --login NAME --kind 1|2|4|8 (Sysadmin, Medical Staff, Office Staff, Transcription)
              [--first-name T] [--last-name T]; the password as for init.
  seed-demo   Add the demo users (one of each kind, two doctors) and the demo
              data. Their passwords are generated and kept in demo-logins.txt in
              the data folder, readable by its owner only.
  demo-logins Print the demo users and their passwords.
  write-dsn   Write the ODBC data source again (name from --dsn). With --system it
              is written as a system data source (/etc/odbc.ini) for the server of
              the data folder, so that service accounts without a home folder, such
              as fileimportsvc's, reach it too; it holds no login or password.
  audit       Check the database against the security model; exit 1 on a finding.
  network     Open the server to the practice's network: --listen ADDRESS (an
              address of this computer) --allow NETWORK (such as 192.168.1.0/24).
              Computers of that network connect over TLS with a SCRAM password
              only; the certificate is made here, or give the practice's own with
              --certificate FILE --key FILE. --local closes it again (127.0.0.1
              and the socket only). Restarts the server.
  backup FILE Write the database to FILE (pg_dump's custom format). With
              --passphrase-stdin or --passphrase-file F it is encrypted with that
              passphrase (never given on the command line). --verify restores it
              into a throwaway server and compares its row counts with the
              database and checks its audit chain.
  restore FILE  Replace the database with a backup's; the former one is kept
              under a new name. --verify only restores it into a throwaway server
              and reports its row counts and audit chain.
  audit-log verify  Check the hash chain of the audit log: report the first row
              changed, deleted or out of its place and exit 1, or exit 0.
  import-codes FILE  Load a billing code set from its published file, replacing
              the set loaded before: --code-set icd10cm (the ICD-10-CM order
              file), icd9cm (the ICD-9-CM long-description file), hcpcs (the
              HCPCS Level II fixed-width file) or cpt (a licensed CPT list, one
              "code<TAB>description" per line). A malformed record rejects the
              whole file with its line number; nothing is loaded from it.
  import-drugs DIR  Load a drug database from the files of a published extract
              in DIR, replacing the one loaded before, in one transaction:
              --kind canada (Health Canada's Drug Product Database: drug.txt,
              ingred.txt, package.txt and their _ap, _ia, _dr sets) or us (the FDA
              NDC directory: product.txt and package.txt, or the legacy
              listings.txt, formulat.txt and packages.txt). A file of unknown
              layout or a malformed record rejects the whole set with the file and
              line; nothing is loaded from it.
  statement-timeout  Show the statement timeout of every login (30s at first), or
              set it with --timeout (e.g. 45s, 2min) on every login at once.

The data folder is --data-dir, else QUILLCHART_DATA_DIR, else /var/lib/quillchart
for root and ~/.local/share/quillchart for anyone else. Run as root, the server
itself runs as the account "postgres" (QUILLCHART_SERVICE_USER), which must be
able to reach the data folder.)";

// One stream for the whole process, made on the first call; QTextStream buffers, so each message
// ends with Qt::endl or Qt::flush to reach the terminal before a prompt or an exit.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

QString read_line_from_stdin(bool hide) {
    termios old_settings{};
    // Echo is turned off only when hiding is asked for, standard input is a terminal and its
    // settings can be read; otherwise the line is read as it comes, e.g. from a pipe.
    const bool terminal = hide && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old_settings) == 0;
    if (terminal) {
        termios quiet = old_settings;
        // Clearing ECHO keeps the typed text off the screen; old_settings is kept so the terminal
        // can be put back after the line.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    // The Enter the user pressed was not echoed either, so a newline on standard error moves the
    // next output off the prompt's line.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old_settings);
        err() << Qt::endl;
    }
    return line;
}

// The password of a new login: environment, standard input, a prompt, or none.
// A backup's passphrase: from standard input or from a file (its first line), never from
// the command line.
std::optional<QByteArray> passphrase_from_caller(const QCommandLineParser& parser) {
    QString passphrase;
    // --passphrase-stdin is checked before --passphrase-file; with neither set nothing is read and
    // no passphrase is returned.
    if (parser.isSet(QStringLiteral("passphrase-stdin"))) {
        // Hidden only when standard input is a terminal, so a piped passphrase is read as plain
        // input.
        passphrase = read_line_from_stdin(::isatty(STDIN_FILENO));
    } else if (parser.isSet(QStringLiteral("passphrase-file"))) {
        QFile file(parser.value(QStringLiteral("passphrase-file")));
        // The path must name a regular file of at most 4096 bytes before it is opened; only its
        // first line is used, with carriage returns and newlines dropped, so a file saved with
        // CRLF endings gives the same passphrase.
        if (!QFileInfo(file.fileName()).isFile() || file.size() > 4096 ||
            !file.open(QIODevice::ReadOnly))
            throw AdminError(QStringLiteral("Cannot read the passphrase file %1").arg(file.fileName()));
        passphrase = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    } else {
        return std::nullopt;
    }
    // Checked on the length after stripping, so a seven-character line is refused; the passphrase
    // is handed on as UTF-8 bytes.
    if (passphrase.size() < 8)
        throw AdminError(QStringLiteral("The passphrase must have at least 8 characters."));
    return passphrase.toUtf8();
}

// Tries in order a non-empty QUILLCHART_ADMIN_PASSWORD, then one line of standard input when
// --password-stdin is set, then a hidden prompt typed twice when standard input is a terminal; an
// empty environment variable counts as unset.
std::optional<QString> password_from_caller(const QCommandLineParser& parser) {
    const QString from_environment = qEnvironmentVariable("QUILLCHART_ADMIN_PASSWORD");
    if (!from_environment.isEmpty())
        return from_environment;
    if (parser.isSet(QStringLiteral("password-stdin")))
        return read_line_from_stdin(false);
    // When standard input is not a terminal and --password-stdin is not set, nothing is read and
    // no password is returned; init then generates one and add-user refuses.
    if (::isatty(STDIN_FILENO)) {
        err() << "Password (empty to generate one): " << Qt::flush;
        const QString typed = read_line_from_stdin(true);
        // An empty first entry returns no password; otherwise the second entry must match the
        // first exactly or the command stops.
        if (!typed.isEmpty()) {
            err() << "Again: " << Qt::flush;
            if (read_line_from_stdin(true) != typed)
                throw AdminError(QStringLiteral("The two passwords differ."));
            return typed;
        }
    }
    return std::nullopt;
}

// Plain C strings keep the table below a constant array; they become QStrings through fromLatin1
// where they are used.
struct DemoUser {
    const char* login;
    UserKind kind;
    const char* first_name;
    const char* last_name;
};

// Five demo logins, one of each kind and two of Medical Staff. seed_demo adds only those whose
// login does not exist yet, and the demo steps find the two doctors by these login names.
const DemoUser demo_users[] = {
    {"demo_admin", UserKind::sysadmin, "Alex", "Morgan"},
    {"dr_smith", UserKind::medical_staff, "Sarah", "Smith"},
    {"dr_jones", UserKind::medical_staff, "Robert", "Jones"},
    {"frontdesk", UserKind::office_staff, "Olivia", "Reyes"},
    {"typist", UserKind::transcription, "Tara", "Quinn"},
};

// Label for the demo-logins.txt listing, in the same wording as add-user's --kind help; a value
// outside the four cases gives an empty string.
QString kind_name(UserKind kind) {
    switch (kind) {
    case UserKind::sysadmin:
        return QStringLiteral("Sysadmin");
    case UserKind::medical_staff:
        return QStringLiteral("Medical Staff");
    case UserKind::office_staff:
        return QStringLiteral("Office Staff");
    case UserKind::transcription:
        return QStringLiteral("Transcription");
    }
    return {};
}

// The listing is kept in the data folder itself, next to the server's files.
QString demo_logins_path(const LocalCluster& cluster) {
    return cluster.data_dir() + QStringLiteral("/demo-logins.txt");
}

// Reads the existing listing first so passwords from an earlier run stay in it: a login that
// already exists is skipped and gets no new password, and only new users' lines are appended. Each
// line pads the login to 12 and the password to 14 columns, left-aligned because the field widths
// are negative. The listing is then rewritten whole before the demo data steps run.
void seed_demo(const LocalCluster& cluster) {
    auto database = cluster.connect_superuser(cluster.database());
    QFile existing(demo_logins_path(cluster));
    QString listing;
    // A missing file leaves the listing empty, as on the first run.
    if (existing.open(QIODevice::ReadOnly))
        listing = QString::fromUtf8(existing.readAll());
    existing.close();
    for (const DemoUser& demo : demo_users) {
        const QString login = QString::fromLatin1(demo.login);
        if (login_exists(*database, login))
            continue;
        NewUser user{login, demo.kind, QString::fromLatin1(demo.first_name),
                     QString::fromLatin1(demo.last_name), generate_password(12)};
        add_user(*database, user);
        listing += QStringLiteral("%1 %2 %3\n").arg(login, -12).arg(user.password, -14).arg(kind_name(demo.kind));
    }
    // QSaveFile writes a temporary file and replaces the listing only on commit; with the
    // direct-write fallback off, a folder where the file cannot be replaced that way makes the
    // write fail instead of overwriting the old listing in place.
    QSaveFile file(demo_logins_path(cluster));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw AdminError(QStringLiteral("Cannot write %1").arg(file.fileName()));
    // Owner-only permissions are set before any password is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(listing.toUtf8());
    if (!file.commit())
        throw AdminError(QStringLiteral("Cannot write %1").arg(file.fileName()));
    // Demo scripts run only after the users exist. Each step's list of what it did is printed with
    // a "demo data:" prefix; a step already recorded, such as add_demo_unsigned_documents on a
    // second run, returns an empty list and prints nothing.
    for (const QString& name : apply_demo_scripts(*database))
        out() << "demo data: " << name << Qt::endl;
    // The six lists are joined with + and printed together only after all six steps have returned.
    for (const QString& done : add_demo_handwriting(*database) + move_demo_day(*database) +
                               add_demo_forms(*database) + add_demo_unsigned_documents(*database) +
                               add_demo_ezclaim(*database) + add_demo_drugs(*database))
        out() << "demo data: " << done << Qt::endl;
    // A small code set for the billing form, only into code tables that are still empty:
    // codes a practice loaded stay.
    const std::pair<CodeSet, const char*> demo_codes[] = {
        {CodeSet::icd10cm, "icd10cm_order_demo.txt"},
        {CodeSet::hcpcs, "hcpcs_anweb_demo.txt"},
        {CodeSet::cpt, "cpt_demo.txt"},
    };
    for (const auto& [set, name] : demo_codes) {
        // Each query takes the set's title as $1 so the same parameter list fits all three. Only
        // the ICD query filters by it, so rows of other code systems in icd9diag do not count; the
        // hcpcs and cpt queries merely compare $1 with the empty string and count every row.
        const QString count =
            set == CodeSet::icd10cm
                ? QStringLiteral("SELECT count(*) FROM quillchart.icd9diag WHERE code_system = $1")
            : set == CodeSet::hcpcs ? QStringLiteral("SELECT count(*) FROM quillchart.hcpcs WHERE $1 <> ''")
                                    : QStringLiteral("SELECT count(*) FROM quillchart.cpt_code WHERE $1 <> ''");
        // count(*) comes back as text, so an empty table reads "0"; any other count skips that
        // set.
        if (database->query(count, {code_set_title(set)}).value(0).value(0) != QLatin1String("0"))
            continue;
        // Read from the Qt resource system (the ":/" prefix), which is built into the program
        // rather than kept in the data folder.
        QFile file(QStringLiteral(":/quillchart/demo_codes/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            throw AdminError(QStringLiteral("Missing bundled file %1").arg(file.fileName()));
        // Parsed and loaded the same way as import-codes, so a bad bundled file throws and stops
        // seed-demo.
        const int loaded = load_code_set(*database, set, parse_code_file(set, file.readAll()));
        out() << "demo data: " << loaded << " " << code_set_title(set) << " codes" << Qt::endl;
    }
}

// Returns the process exit code: 2 for a wrong command line, 0 on success, and 1, 3 or 4 where a
// command reports a finding or a state. Failures inside a command are thrown as AdminError or
// PgError for main to print.
int run(const QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    // These commands need exactly two positional words and all others exactly one: "backup
    // /tmp/q.dump" gives 2 and passes, while "status extra" gives 2 against 1 and returns 2. For
    // audit-log the second word is its subcommand, not a file.
    const bool takes_file = positional.value(0) == QLatin1String("import-codes") ||
                            positional.value(0) == QLatin1String("import-drugs") ||
                            positional.value(0) == QLatin1String("audit-log") ||
                            positional.value(0) == QLatin1String("backup") ||
                            positional.value(0) == QLatin1String("restore");
    const int expected = takes_file ? 2 : 1;
    if (positional.size() != expected) {
        err() << "quillchart-db: name one command (import-codes also its file); see --help"
              << Qt::endl;
        return 2;
    }
    const QString command = positional.first();
    const QString data_dir = parser.isSet(QStringLiteral("data-dir"))
                                 ? parser.value(QStringLiteral("data-dir"))
                                 : default_data_dir();
    // Building the cluster object is not taken to mean a server exists: status and write-dsn
    // --system call is_initialised before relying on one.
    LocalCluster cluster(data_dir);
    const QString dsn = parser.value(QStringLiteral("dsn"));

    // status needs no running server: it returns 4 when the folder holds no server, otherwise 0
    // when running or 3 when stopped.
    if (command == QLatin1String("status")) {
        if (!cluster.is_initialised()) {
            out() << "no server in " << cluster.data_dir() << Qt::endl;
            return 4;
        }
        const bool running = cluster.is_running();
        out() << (running ? "running" : "stopped") << ": 127.0.0.1 port " << cluster.port()
              << ", data folder " << cluster.data_dir() << Qt::endl;
        return running ? 0 : 3;
    }
    if (command == QLatin1String("init")) {
        QString login = parser.value(QStringLiteral("admin-login"));
        // The login is checked before any password prompt, so a bad name fails without asking for
        // a password.
        if (!is_valid_login_name(login))
            throw AdminError(QStringLiteral("\"%1\" cannot be a login name.").arg(login));
        std::optional<QString> password = password_from_caller(parser);
        const bool generated = !password.has_value();
        // When the caller gave no password, one is generated here and printed once at the end.
        if (generated)
            password = generate_password();
        bool port_ok = false;
        const int port = parser.value(QStringLiteral("port")).toInt(&port_ok);
        // Port 0 is accepted; the port actually in use is read back from cluster.port() for the
        // data source and the messages below.
        if (!port_ok || port < 0 || port > 65535)
            throw AdminError(QStringLiteral("--port takes a number from 0 to 65535."));
        cluster.create(port);
        // The certificate is needed only once the server is opened to a network, so a failure here
        // is reported on standard error and init goes on.
        try {
            ensure_server_certificate(cluster);
        } catch (const AdminError& error) {
            err() << "quillchart-db: no TLS certificate yet (made when the server is opened to "
                     "a network): " << error.text() << Qt::endl;
        }
        // The database is created and the migrations run before the administrator is added and the
        // ODBC source is written; the source names the port that cluster.port() reports.
        create_database(cluster);
        auto database = cluster.connect_superuser(cluster.database());
        for (const QString& name : upgrade(*database))
            out() << "migration: " << name << Qt::endl;
        add_user(*database, {login, UserKind::sysadmin, QStringLiteral("System"),
                             QStringLiteral("Administrator"), *password});
        write_user_data_source({dsn, QStringLiteral("127.0.0.1"), cluster.port(), cluster.database()});
        out() << "Server ready: 127.0.0.1 port " << cluster.port() << ", database "
              << cluster.database() << ", ODBC data source \"" << dsn << "\"." << Qt::endl;
        out() << "Administrator login: " << login << Qt::endl;
        if (generated)
            out() << "Administrator password (shown once, write it down): " << *password << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("start")) {
        cluster.start();
        return 0;
    }
    if (command == QLatin1String("stop")) {
        cluster.stop();
        return 0;
    }
    if (command == QLatin1String("upgrade")) {
        // upgrade starts the server first and calls create_database, as init does, before
        // connecting; an empty list of applied migrations means nothing was pending, and the
        // schema version is shown instead.
        cluster.start();
        create_database(cluster);
        auto database = cluster.connect_superuser(cluster.database());
        const QStringList applied = upgrade(*database);
        for (const QString& name : applied)
            out() << "migration: " << name << Qt::endl;
        if (applied.isEmpty())
            out() << "schema is up to date (version " << schema_version(*database) << ")" << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("add-user")) {
        bool kind_ok = false;
        const int kind = parser.value(QStringLiteral("kind")).toInt(&kind_ok);
        // Kinds are single-bit values 1, 2, 4 and 8; 3 or 0, for example, is refused before any
        // password is asked for.
        if (!kind_ok || (kind != 1 && kind != 2 && kind != 4 && kind != 8))
            throw AdminError(QStringLiteral("--kind takes 1 (Sysadmin), 2 (Medical Staff), 4 (Office "
                                            "Staff) or 8 (Transcription)."));
        std::optional<QString> password = password_from_caller(parser);
        // Unlike init, no password is generated here: a new user without one from the caller stops
        // the command.
        if (!password)
            throw AdminError(QStringLiteral("Give the new user's password (QUILLCHART_ADMIN_PASSWORD or --password-stdin)."));
        auto database = cluster.connect_superuser(cluster.database());
        add_user(*database, {parser.value(QStringLiteral("login")), UserKind(kind),
                             parser.value(QStringLiteral("first-name")),
                             parser.value(QStringLiteral("last-name")), *password});
        return 0;
    }
    if (command == QLatin1String("seed-demo")) {
        seed_demo(cluster);
        return 0;
    }
    if (command == QLatin1String("demo-logins")) {
        // demo-logins only prints the listing that seed-demo wrote; it does not connect to the
        // server.
        QFile file(demo_logins_path(cluster));
        if (!file.open(QIODevice::ReadOnly))
            throw AdminError(QStringLiteral("No demo users here; run seed-demo first."));
        out() << file.readAll();
        return 0;
    }
    if (command == QLatin1String("write-dsn")) {
        const PostgresDataSource source{dsn, QStringLiteral("127.0.0.1"), cluster.port(),
                                        cluster.database()};
        if (!parser.isSet(QStringLiteral("system"))) {
            write_user_data_source(source);
            return 0;
        }
        // A system source is written only for a data folder that already holds a server.
        if (!cluster.is_initialised())
            throw AdminError(QStringLiteral("No server in %1; name its data folder with --data-dir.")
                                 .arg(cluster.data_dir()));
        write_system_data_source(source);
        out() << "System ODBC data source \"" << dsn << "\": 127.0.0.1 port " << cluster.port()
              << ", database " << cluster.database() << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("audit")) {
        auto database = cluster.connect_superuser(cluster.database());
        const QStringList findings = audit(*database);
        for (const QString& finding : findings)
            out() << finding << Qt::endl;
        if (findings.isEmpty())
            out() << "catalog audit: no findings" << Qt::endl;
        // Exit 1 whenever audit returned any finding; each finding was printed on its own line.
        return findings.isEmpty() ? 0 : 1;
    }
    if (command == QLatin1String("network")) {
        // --local is checked first, so when it is given any --listen or --allow is ignored.
        if (parser.isSet(QStringLiteral("local"))) {
            close_to_network(cluster);
            out() << "The server listens on 127.0.0.1 and its socket only." << Qt::endl;
            return 0;
        }
        const QString address = parser.value(QStringLiteral("listen"));
        const QString network = parser.value(QStringLiteral("allow"));
        open_to_network(cluster, address, network, parser.value(QStringLiteral("certificate")),
                        parser.value(QStringLiteral("key")));
        out() << "The server listens on " << address << " for " << network
              << " (TLS and SCRAM passwords only)." << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("backup") || command == QLatin1String("restore")) {
        const QString file = positional.value(1);
        // The passphrase is read before any work, so a too-short passphrase or an unreadable
        // passphrase file stops the command before a file is written or a database replaced.
        const std::optional<QByteArray> passphrase = passphrase_from_caller(parser);
        const auto progress = [](const QString& step) { out() << step << Qt::endl; };
        const bool verify = parser.isSet(QStringLiteral("verify"));
        // backup writes the file and, with --verify, checks it against this cluster; restore
        // without --verify replaces the database, applies migrations and returns; restore with
        // --verify only checks the file, passing no cluster, so nothing is compared with the live
        // database.
        if (command == QLatin1String("backup"))
            backup_database(cluster, file, passphrase, progress);
        if (command == QLatin1String("restore") && !verify) {
            restore_database(cluster, file, passphrase, progress);
            auto database = cluster.connect_superuser(cluster.database());
            // The restored database is brought to the current schema by applying whatever
            // migrations it has not had.
            for (const QString& name : upgrade(*database))
                out() << "migration: " << name << Qt::endl;
            return 0;
        }
        // A backup without --verify ends here.
        if (!verify)
            return 0;
        const BackupCheck check = verify_backup(
            file, passphrase, command == QLatin1String("backup") ? &cluster : nullptr, progress);
        // The total adds up each table's count: counts 120, 0 and 35 print "3 tables, 155 rows".
        qint64 rows = 0;
        for (const qint64 count : check.row_counts)
            rows += count;
        out() << "restored copy: " << check.row_counts.size() << " tables, " << rows << " rows"
              << Qt::endl;
        out() << check.audit_chain << Qt::endl;
        for (const QString& difference : check.differences)
            out() << "differs: " << difference << Qt::endl;
        // Exit 0 only when the audit chain is whole and verify_backup reported no differences.
        return check.audit_chain_whole && check.differences.isEmpty() ? 0 : 1;
    }
    if (command == QLatin1String("audit-log")) {
        // The second positional word is the subcommand, and verify is the only one accepted.
        if (positional.value(1) != QLatin1String("verify"))
            throw AdminError(QStringLiteral("audit-log takes: verify."));
        auto database = cluster.connect_superuser(cluster.database());
        const AuditChainReport report = verify_audit_chain(*database);
        out() << report.text << Qt::endl;
        return report.whole ? 0 : 1;
    }
    if (command == QLatin1String("import-codes")) {
        const std::optional<CodeSet> set = code_set_named(parser.value(QStringLiteral("code-set")));
        if (!set)
            throw AdminError(QStringLiteral("--code-set takes icd10cm, icd9cm, hcpcs or cpt."));
        // A regular file of sensible size: the full ICD-10-CM order file is about 30 MB.
        const QFileInfo info(positional.at(1));
        // The size is checked before readAll, which loads the whole file into memory at once;
        // 512LL keeps the product 536870912 in 64-bit arithmetic.
        if (!info.isFile() || info.size() > 512LL * 1024 * 1024)
            throw AdminError(QStringLiteral("%1 is not a regular file of at most 512 MB.")
                                 .arg(positional.at(1)));
        QFile file(positional.at(1));
        if (!file.open(QIODevice::ReadOnly))
            throw AdminError(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
        // Progress goes to standard error and the final count to standard output, so the count can
        // be captured on its own.
        err() << "Reading " << file.fileName() << "..." << Qt::endl;
        QVector<CodeRecord> records;
        // Parsing happens before connecting, so a rejected file never reaches the database; its
        // error is rethrown with the file's name in front.
        try {
            records = parse_code_file(*set, file.readAll());
        } catch (const AdminError& error) {
            throw AdminError(QStringLiteral("%1 rejected, nothing loaded: %2")
                                 .arg(file.fileName(), error.text()));
        }
        auto database = cluster.connect_superuser(cluster.database());
        // The carriage return goes back to the start of the line so each count overwrites the one
        // before; the newline after the load ends that line.
        const int loaded = load_code_set(*database, *set, records, [](int done, int total) {
            err() << "\rLoading " << done << " of " << total
                  << " codes" << Qt::flush;
        });
        err() << Qt::endl;
        out() << loaded << " " << code_set_title(*set) << " codes loaded." << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("import-drugs")) {
        const std::optional<DrugKind> kind = drug_kind_named(parser.value(QStringLiteral("kind")));
        if (!kind)
            throw AdminError(QStringLiteral("--kind takes canada or us."));
        err() << "Reading " << positional.at(1) << "..." << Qt::endl;
        DrugExtract extract;
        try {
            // As with import-codes, the extract is read and checked before any connection, and a
            // rejection is rethrown with the folder's name.
            extract = read_drug_extract(*kind, positional.at(1));
        } catch (const AdminError& error) {
            throw AdminError(QStringLiteral("%1 rejected, nothing loaded: %2")
                                 .arg(positional.at(1), error.text()));
        }
        auto database = cluster.connect_superuser(cluster.database());
        const DrugLoadCount loaded =
            load_drug_extract(*database, extract, [](const QString& stage, int done, int total) {
                // The trailing spaces blank out what is left of a longer earlier stage text on the
                // same line.
                err() << "\rLoading " << stage << ": " << done << " of " << total << "   "
                      << Qt::flush;
            });
        err() << Qt::endl;
        out() << loaded.products << " products, " << loaded.ingredients << " ingredients, "
              << loaded.packages << " packages loaded";
        // The note about skipped rows is added only when the extract counted some.
        if (extract.orphan_rows > 0)
            out() << " (" << extract.orphan_rows << " rows of products not in the set skipped)";
        out() << "." << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("statement-timeout")) {
        auto database = cluster.connect_superuser(cluster.database());
        // With --timeout every login is changed first, and the value shown afterwards is read back
        // from the database.
        if (parser.isSet(QStringLiteral("timeout")))
            set_login_statement_timeout(*database, parser.value(QStringLiteral("timeout")));
        out() << "statement timeout of every login: " << login_statement_timeout(*database)
              << Qt::endl;
        return 0;
    }
    // A word that passed the positional-count check but matched no command, e.g. "stats", exits 2
    // like a wrong command line.
    err() << "quillchart-db: unknown command " << command << "; see --help" << Qt::endl;
    return 2;
}

} // namespace

// parser.process handles --help itself and ends the program on an unknown option before run is
// called; an AdminError or PgError from any command is printed with the program's name and gives
// exit 1.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillchart-db"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(help_text));
    parser.addHelpOption();
    // --kind is shared by add-user (a number) and import-drugs (a name). The defaults are the data
    // source "quillchart", port 55432 and the administrator login "admin".
    parser.addOptions({
        {QStringLiteral("data-dir"), QStringLiteral("The data folder."), QStringLiteral("folder")},
        {QStringLiteral("dsn"), QStringLiteral("The ODBC data source's name."), QStringLiteral("name"),
         QStringLiteral("quillchart")},
        {QStringLiteral("port"), QStringLiteral("init: the TCP port on 127.0.0.1; 0 picks a free one."),
         QStringLiteral("port"), QStringLiteral("55432")},
        {QStringLiteral("admin-login"), QStringLiteral("init: the first administrator's login."),
         QStringLiteral("name"), QStringLiteral("admin")},
        {QStringLiteral("system"), QStringLiteral("write-dsn: a system data source.")},
        {QStringLiteral("password-stdin"), QStringLiteral("Read the new login's password from standard input.")},
        {QStringLiteral("login"), QStringLiteral("add-user: the login name."), QStringLiteral("name")},
        {QStringLiteral("kind"), QStringLiteral("add-user: 1, 2, 4 or 8; import-drugs: canada or us."),
         QStringLiteral("kind")},
        {QStringLiteral("first-name"), QStringLiteral("add-user: first name."), QStringLiteral("text")},
        {QStringLiteral("last-name"), QStringLiteral("add-user: last name."), QStringLiteral("text")},
        {QStringLiteral("timeout"), QStringLiteral("statement-timeout: the new timeout."),
         QStringLiteral("time")},
        {QStringLiteral("code-set"), QStringLiteral("import-codes: icd10cm, icd9cm, hcpcs or cpt."),
         QStringLiteral("set")},
        {QStringLiteral("listen"), QStringLiteral("network: the address to listen on."),
         QStringLiteral("address")},
        {QStringLiteral("allow"), QStringLiteral("network: the network let in."), QStringLiteral("cidr")},
        {QStringLiteral("local"), QStringLiteral("network: back to 127.0.0.1 and the socket only.")},
        {QStringLiteral("certificate"), QStringLiteral("network: the practice's certificate."),
         QStringLiteral("file")},
        {QStringLiteral("key"), QStringLiteral("network: the certificate's key."), QStringLiteral("file")},
        {QStringLiteral("verify"), QStringLiteral("backup, restore: restore into a throwaway server and check.")},
        {QStringLiteral("passphrase-stdin"), QStringLiteral("backup, restore: read the passphrase from standard input.")},
        {QStringLiteral("passphrase-file"), QStringLiteral("backup, restore: read the passphrase from a file."),
         QStringLiteral("file")},
    });
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("See the list above."));
    parser.process(application);
    try {
        return run(parser);
    } catch (const AdminError& error) {
        err() << "quillchart-db: " << error.text() << Qt::endl;
    } catch (const PgError& error) {
        err() << "quillchart-db: " << error.text() << Qt::endl;
    }
    return 1;
}
