// cfg.ini, the search log, and data sources written through unixODBC's installer into
// private ODBC files, read back by unixODBC and connected through to the test server.
#include "configtool/config_settings_unit.h"
#include "odbc_files_support.h"

#include <QHostInfo>
#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::configtool;
using namespace quillchart::configtool::test;
using quillchart::testing::test_environment;

namespace {

// Each call overwrites the same cfg.ini in the folder and returns its path, so every read below
// sees only the text written just before it.
QString write_cfg(QTemporaryDir& folder, const QByteArray& text) {
    const QString name = folder.filePath(QStringLiteral("cfg.ini"));
    QFile file(name);
    // Truncate matters because the loop below rewrites this file with texts of different lengths;
    // without it, a shorter text would leave the tail of the previous one in place.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return name;
}

} // namespace

TEST(ConfigSettings, CfgIniIsReadAndItsDatabaseTypeChecked) {
    QTemporaryDir folder;
    // A path that doesn't exist is not an error: the defaults come back with port 5432, both names
    // "quillchart" and an empty problem.
    const config_settings defaults =
        read_config_settings(folder.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(defaults.port, 5432);
    EXPECT_EQ(defaults.database_name, QStringLiteral("quillchart"));
    EXPECT_EQ(defaults.alias_name, QStringLiteral("quillchart"));
    EXPECT_TRUE(defaults.problem.isEmpty());

    // This text uses \r\n line ends while the later ones use \n, so both endings have to parse the
    // same way.
    const config_settings read = read_config_settings(
        write_cfg(folder, "[ini]\r\nport=6543\r\ndatabase_name=clinic\r\nalias_name=clinic_db\r\n"
                          "database_type=postgresql\r\n"));
    EXPECT_EQ(read.port, 6543);
    EXPECT_EQ(read.database_name, QStringLiteral("clinic"));
    EXPECT_EQ(read.alias_name, QStringLiteral("clinic_db"));
    EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();

    // Each refused type is paired with text its problem must contain: for MSSQL and mysql a
    // pointer to PostgreSQL, and for an unknown type the whole invalid-type message with the value
    // read.
    const std::pair<QByteArray, QString> refused[] = {
        {"MSSQL", QStringLiteral("PostgreSQL")},
        {"mysql", QStringLiteral("PostgreSQL")},
        {"oracle", QStringLiteral("Invalid database type from the configuration file.\r\n"
                                  "Read value: oracle")},
    };
    for (const auto& [type, problem] : refused) {
        const config_settings settings =
            read_config_settings(write_cfg(folder, "[ini]\ndatabase_type=" + type + "\n"));
        EXPECT_TRUE(settings.problem.contains(problem)) << settings.problem.toStdString();
        // Only the PostgreSQL cases must also name the refused type, and it is matched in the case
        // it was written, so "MSSQL" has to appear in uppercase.
        if (problem == QStringLiteral("PostgreSQL")) {
            EXPECT_TRUE(settings.problem.contains(QString::fromLatin1(type)));
        }
    }
    // 70000 is above 65535, the largest TCP port, so it is refused with a problem that begins
    // "Invalid port".
    EXPECT_TRUE(read_config_settings(write_cfg(folder, "[ini]\nport=70000\n"))
                    .problem.startsWith(QStringLiteral("Invalid port")));
}

TEST(ConfigSettings, OnlyThisComputerGoesWithoutRequiredSsl) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("localhost"), QStringLiteral("prefer")},
        {QStringLiteral("LOCALHOST"), QStringLiteral("prefer")},
        {QStringLiteral("127.0.0.1"), QStringLiteral("prefer")},
        {QStringLiteral("127.0.0.9"), QStringLiteral("prefer")},
        {QStringLiteral("::1"), QStringLiteral("prefer")},
        {QHostInfo::localHostName(), QStringLiteral("prefer")},
        {QStringLiteral("clinic-server.invalid"), QStringLiteral("require")},
        {QStringLiteral("192.0.2.10"), QStringLiteral("require")},
        {QStringLiteral("localhost.clinic.invalid"), QStringLiteral("require")},
    };
    for (const auto& [server, mode] : cases)
        EXPECT_EQ(ssl_mode_for(server), mode) << server.toStdString();

    // Every refused name is empty or holds a character (';', space, line break, ']' or braces)
    // that could split an odbc.ini line or a connection attribute.
    for (const QString& bad :
         {QString(), QStringLiteral("a;b"), QStringLiteral("two words"),
          QStringLiteral("srv\nDriver=/tmp/x.so"), QStringLiteral("srv]"), QStringLiteral("{x}")})
        EXPECT_FALSE(valid_server_name(bad)) << bad.toStdString();
    // Colons are allowed, so an IPv6 literal such as fe80::1 is a valid server name.
    EXPECT_TRUE(valid_server_name(QStringLiteral("fe80::1")));
}

TEST(ConfigSettings, TheSearchLogIsClearedAndAppended) {
    QTemporaryDir folder;
    // The log exists only as a file name, so the test can append to it and clear it while it is
    // const.
    const search_log log(folder.filePath(QStringLiteral("connecting.log")));
    QString error;
    ASSERT_TRUE(log.append(QStringLiteral("old"), error));
    // Clearing removes the earlier "old" line, and each later append adds one line ending in a
    // newline, as the exact text compared below shows.
    ASSERT_TRUE(log.clear(error));
    ASSERT_TRUE(log.append(QStringLiteral("Searching for database server..."), error));
    ASSERT_TRUE(log.append(QStringLiteral("Search finished."), error));
    EXPECT_EQ(private_odbc_files::text_of(log.file_name()),
              QStringLiteral("Searching for database server...\nSearch finished.\n"));
    // The parent folder doesn't exist, so append fails and fills error; the log doesn't create
    // missing folders.
    const search_log nowhere(folder.filePath(QStringLiteral("no-folder/connecting.log")));
    EXPECT_FALSE(nowhere.append(QStringLiteral("x"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ConfigDataSources, UserAndSystemDataSourcesReadBackAndConnect) {
    // One set of private files serves both passes and the rewrite at the end, so the user and
    // system files build up across the whole test.
    private_odbc_files files;
    for (const bool system : {false, true}) {
        data_source source;
        source.name = system ? QStringLiteral("qc_system") : QStringLiteral("qc_user");
        source.server = QStringLiteral("localhost");
        source.port = test_environment().port;
        source.database = QStringLiteral("quillchart");
        source.system = system;
        QString reason;
        ASSERT_TRUE(write_data_source(source, reason)) << reason.toStdString();

        // In the file of its kind only, listed by the driver manager as such.
        const QString own = system ? files.system_file() : files.user_file();
        const QString other = system ? files.user_file() : files.system_file();
        EXPECT_TRUE(private_odbc_files::text_of(own).contains(QLatin1Char('[') + source.name));
        EXPECT_FALSE(private_odbc_files::text_of(other).contains(QLatin1Char('[') + source.name));
        // listed_data_sources asks the driver manager itself through SQLDataSources, so this
        // checks what unixODBC sees, not only the file text.
        EXPECT_TRUE(listed_data_sources(system).contains(source.name));
        EXPECT_FALSE(listed_data_sources(!system).contains(source.name));

        // UID and PWD are read back empty, so no login is stored in the data source;
        // connects_through supplies the administrator's login when it opens the connection.
        const std::pair<const char*, QString> values[] = {
            {"Driver", postgres_driver},
            {"Servername", QStringLiteral("localhost")},
            {"Port", QString::number(test_environment().port)},
            {"Database", QStringLiteral("quillchart")},
            {"SSLmode", QStringLiteral("prefer")},
            {"UseServerSidePrepare", QStringLiteral("1")},
            {"ByteaAsLongVarBinary", QStringLiteral("1")},
            {"UseDeclareFetch", QStringLiteral("0")},
            {"Protocol", QStringLiteral("7.4-2")},
            {"CommLog", QStringLiteral("0")},
            {"Debug", QStringLiteral("0")},
            {"UID", QString()},
            {"PWD", QString()},
        };
        for (const auto& [key, value] : values)
            EXPECT_EQ(read_data_source_value(source.name, QLatin1String(key), system), value)
                << key;
        // Connecting asks the server for its time, which proves the written Driver, Servername and
        // Port lead to the running test server.
        EXPECT_TRUE(connects_through(source.name, reason)) << reason.toStdString();
    }

    // Written again for another server, the data source points there, with SSL required; it
    // is only written, never connected.
    data_source remote;
    remote.name = QStringLiteral("qc_user");
    remote.server = QStringLiteral("clinic-server.invalid");
    remote.port = 5432;
    remote.database = QStringLiteral("quillchart");
    QString reason;
    ASSERT_TRUE(write_data_source(remote, reason)) << reason.toStdString();
    EXPECT_EQ(read_data_source_value(remote.name, QStringLiteral("Servername"), false),
              remote.server);
    EXPECT_EQ(read_data_source_value(remote.name, QStringLiteral("SSLmode"), false),
              QStringLiteral("require"));
    // Writing the same name again replaces its section: the user file still holds exactly one
    // [qc_user].
    EXPECT_EQ(private_odbc_files::text_of(files.user_file()).count(QStringLiteral("[qc_user]")), 1);
}

TEST(ConfigDataSources, BadValuesAndAMissingDriverWriteNothing) {
    {
        private_odbc_files files;
        // The fields are, in order, name, server, port, database and system; the server holds ';'
        // and Driver=, so it is refused before anything is written.
        data_source source{QStringLiteral("qc_bad"), QStringLiteral("srv;Driver=/tmp/evil.so"),
                           5432, QStringLiteral("quillchart"), false};
        QString reason;
        EXPECT_FALSE(write_data_source(source, reason));
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Invalid server name")))
            << reason.toStdString();
        source.server = QStringLiteral("localhost");
        // A ']' in the name is refused as well, and after both refusals no user file exists at
        // all.
        source.name = QStringLiteral("bad]name");
        EXPECT_FALSE(write_data_source(source, reason));
        EXPECT_FALSE(QFile::exists(files.user_file()));
    }
    // Passing false renames the copied odbcinst.ini aside, so the driver manager knows no
    // PostgreSQL driver, and the refusal's reason has to name postgres_driver.
    private_odbc_files without_driver(false);
    data_source source{QStringLiteral("qc_nodriver"), QStringLiteral("localhost"), 5432,
                       QStringLiteral("quillchart"), false};
    QString reason;
    EXPECT_FALSE(write_data_source(source, reason));
    EXPECT_TRUE(reason.contains(postgres_driver)) << reason.toStdString();
    // Nothing was written under the name, so reading its Servername gives an empty string.
    EXPECT_TRUE(read_data_source_value(source.name, QStringLiteral("Servername"), false).isEmpty());
}
