/*
 * Tests for ini_file against real files in a temporary directory, plus the helpers that work out
 * where the program's ini and log files live. Each test writes raw bytes with write_file, loads
 * them through the ini_file constructor, and then either reads values back with the typed read
 * calls or compares the exact bytes after save(error). Writes reach the disk only through save,
 * which reports failure through both its return value and the error text. The ProgramPaths tests
 * set or unset config_dir_variable in the process environment and finish with it unset.
 */
#include "common/ini_file_unit.h"
#include "common/program_paths_unit.h"
#include "test_files.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using quillchart::ini_file;
using quillchart::test::mode_of;
using quillchart::test::read_file;
using quillchart::test::write_file;

namespace {

// Each test gets a fresh temporary directory, which is deleted with the fixture. path() names a
// file inside it, "program.ini" by default.
class IniFile : public ::testing::Test {
protected:
    QString path(const QString& name = "program.ini") const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

// Section and key names match in any case. Values are trimmed at both ends, but quotes, "=" and
// other characters inside are kept. Comment lines are skipped, and when a section name appears
// twice its first occurrence is the one read.
TEST_F(IniFile, ReadsNamesCaseInsensitivelyAndValuesAsWritten) {
    write_file(path(), "; written by hand\r\n"
                       "[User_Data]\r\n"
                       "User_Name = dr house \r\n"
                       "path=C:\\Quill\\scans,2024;%TEMP%\r\n"
                       "quoted=\"a=b\"\r\n"
                       "empty=\r\n"
                       ";user_name=commented out\r\n"
                       "[user_data]\r\n"
                       "user_name=second section loses\r\n");
    const ini_file ini(path());
    EXPECT_EQ(ini.read_string("USER_DATA", "user_name", "-"), QStringLiteral("dr house"));
    EXPECT_EQ(ini.read_string("user_data", "PATH", "-"),
              QStringLiteral("C:\\Quill\\scans,2024;%TEMP%"));
    EXPECT_EQ(ini.read_string("user_data", "quoted", "-"), QStringLiteral("\"a=b\""));
    // A key with nothing after "=" returns an empty string, not the default. Only a missing key or
    // section falls back to the default.
    EXPECT_EQ(ini.read_string("user_data", "empty", "-"), QString(""));
    EXPECT_EQ(ini.read_string("user_data", "missing", "-"), QStringLiteral("-"));
    EXPECT_EQ(ini.read_string("other", "user_name", "-"), QStringLiteral("-"));
}

TEST_F(IniFile, ReadsLfFilesAndSkipsByteOrderMark) {
    // The file starts with a UTF-8 byte order mark and uses bare LF line ends. The first section
    // must still be found.
    write_file(path(), "\xEF\xBB\xBF[format]\npen_size=30\n[size]\nbilling_info=7");
    const ini_file ini(path());
    EXPECT_EQ(ini.read_integer("format", "pen_size", 0), 30);
    EXPECT_EQ(ini.read_integer("size", "billing_info", 0), 7);
}

TEST_F(IniFile, NumbersFallBackToDefaultWhenNotNumbers) {
    struct number_case {
        QByteArray text;
        int integer;
        bool boolean;
        double floating;
    };
    // Defaults: integer -1, boolean true, floating 9.5.
    const number_case cases[] = {
        {"12", 12, true, 12.0},   {" -5 ", -5, true, -5.0},
        {"0", 0, false, 0.0},     {"2", 2, true, 2.0},
        {"0x1F", 31, true, 9.5},  {"abc", -1, true, 9.5},
        {"12abc", -1, true, 9.5}, {"", -1, true, 9.5},
        {"true", -1, true, 9.5},  {"99999999999", -1, true, 99999999999.0},
        {"0.4", -1, true, 0.4},   {"1,5", -1, true, 9.5},
        {"1,500", -1, true, 9.5}, {"2e1", -1, true, 20.0},
        {"nan", -1, true, 9.5},
    };
    // Each case rewrites the same file and reloads it. Integers accept hex ("0x1F" gives 31) but
    // no fractions and nothing beyond int range. Floats accept exponents ("2e1" gives 20) but
    // reject hex, a comma decimal and "nan". A boolean is true for any non-zero integer, false for
    // "0", and otherwise the default.
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        write_file(path(), "[s]\nk=" + c.text + "\n");
        const ini_file ini(path());
        EXPECT_EQ(ini.read_integer("s", "k", -1), c.integer);
        EXPECT_EQ(ini.read_bool("s", "k", true), c.boolean);
        EXPECT_DOUBLE_EQ(ini.read_float("s", "k", 9.5), c.floating);
    }
}

TEST_F(IniFile, WritesNumbersTheSameInEveryLocale) {
    // Saves the current default locale so it can be put back after the German one is tried.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ini_file ini(path());
    ini.write_float("rx", "a", 0.4);
    ini.write_float("rx", "b", 4.125);
    ini.write_float("rx", "c", 1.0);
    ini.write_float("rx", "d", 12345.5);
    ini.write_integer("rx", "e", -20000);
    ini.write_bool("rx", "f", true);
    QString error;
    ASSERT_TRUE(ini.save(error)) << error.toStdString();
    QLocale::setDefault(previous);
    // Even under a locale that uses a decimal comma, floats are written with a point, in their
    // shortest form (1.0 as "1") and with no grouping. A boolean is written as 1, and a newly made
    // file uses LF line ends.
    EXPECT_EQ(read_file(path()),
              QByteArray("[rx]\na=0.4\nb=4.125\nc=1\nd=12345.5\ne=-20000\nf=1\n"));
}

// A key that already exists keeps its spelling even when it is written in another case. Its " = "
// spacing is dropped, and every other line, blank lines included, is kept.
TEST_F(IniFile, SavingKeepsEverythingNotWritten) {
    write_file(path(), "; comment stays\r\n"
                       "[format]\r\n"
                       "Pen_Size = 24\r\n"
                       "save_ink_as=1\r\n"
                       "\r\n"
                       "[doctor_only]\r\n"
                       "link_1_file=/opt/link one\r\n");
    ini_file ini(path());
    ini.write_integer("FORMAT", "pen_size", 30);
    ini.write_string("format", "ShortDateFormat", "3");
    ini.write_string("secretary_option", "scanned_doc_path", "/srv/scans");
    QString error;
    ASSERT_TRUE(ini.save(error)) << error.toStdString();
    // Existing key keeps its spelling, a new key joins the end of its section, a new
    // section goes at the end, and the file keeps its CR LF line ends.
    EXPECT_EQ(read_file(path()), QByteArray("; comment stays\r\n"
                                            "[format]\r\n"
                                            "Pen_Size=30\r\n"
                                            "save_ink_as=1\r\n"
                                            "ShortDateFormat=3\r\n"
                                            "\r\n"
                                            "[doctor_only]\r\n"
                                            "link_1_file=/opt/link one\r\n"
                                            "\r\n"
                                            "[secretary_option]\r\n"
                                            "scanned_doc_path=/srv/scans\r\n"));
}

// Line breaks in a value are turned into spaces (a CR LF pair into one space), so the text written
// cannot start a new section or key on reload.
TEST_F(IniFile, LineBreakInValueCannotAddKeys) {
    ini_file ini(path());
    ini.write_string("user_data", "user_name", "bob\r\n[user_data]\ndatabase=elsewhere");
    QString error;
    ASSERT_TRUE(ini.save(error));
    const ini_file reread(path());
    EXPECT_EQ(reread.read_string("user_data", "database", "quillchart"), "quillchart");
    EXPECT_EQ(reread.read_string("user_data", "user_name", ""),
              "bob [user_data] database=elsewhere");
}

// A file created by save is readable and writable only by its owner (0600). An existing file keeps
// its mode, here 0644.
TEST_F(IniFile, NewFileIsOwnerOnlyAndExistingModeIsKept) {
    ini_file fresh(path("new.ini"));
    fresh.write_string("e_mail", "e_mail_pop_password", "0a1b");
    QString error;
    ASSERT_TRUE(fresh.save(error)) << error.toStdString();
    EXPECT_EQ(mode_of(path("new.ini")), 0600u);

    write_file(path("shared.ini"), "[s]\nk=1\n");
    ASSERT_TRUE(QFile::setPermissions(path("shared.ini"), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadGroup | QFile::ReadOther));
    ini_file shared(path("shared.ini"));
    shared.write_integer("s", "k", 2);
    ASSERT_TRUE(shared.save(error)) << error.toStdString();
    EXPECT_EQ(mode_of(path("shared.ini")), 0644u);
}

TEST_F(IniFile, UnreadableFileIsNotOverwritten) {
    // A directory stands where the ini file should be. Loading records a load error, save fails
    // with a message, and the directory is left as it was.
    ASSERT_TRUE(QDir(dir.path()).mkdir("program.ini")); // exists, but cannot be read as a file
    ini_file ini(path());
    EXPECT_FALSE(ini.load_error().isEmpty());
    ini.write_integer("s", "k", 1);
    QString error;
    EXPECT_FALSE(ini.save(error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST(ProgramPaths, IniFileIsNamedAfterTheProgram) {
    // With the override unset, the ini file sits beside the program. Everything from the first dot
    // of the program's file name is dropped, so "my.app.exe" gives "my.ini".
    qunsetenv(quillchart::config_dir_variable);
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/doctordesk", "/usr/bin/doctordesk.ini"},
        {"/opt/quillchart/frontdesk.exe", "/opt/quillchart/frontdesk.ini"},
        {"/opt/quillchart/my.app.exe", "/opt/quillchart/my.ini"},
    };
    for (const auto& [program, ini] : cases)
        EXPECT_EQ(quillchart::program_ini_path(program), ini);
}

TEST(ProgramPaths, OverrideFolderHoldsIniAndLog) {
    // The override folder is given with a trailing slash, yet the joined path has only one slash.
    // Log files follow the same folder, or the program's own folder once the variable is unset.
    qputenv(quillchart::config_dir_variable, "/var/lib/quillchart/");
    EXPECT_EQ(quillchart::program_ini_path("/usr/bin/doctordesk"),
              QStringLiteral("/var/lib/quillchart/doctordesk.ini"));
    EXPECT_EQ(quillchart::local_file_path("/usr/bin/doctordesk", "Quillchartd.log"),
              QStringLiteral("/var/lib/quillchart/Quillchartd.log"));
    qunsetenv(quillchart::config_dir_variable);
    EXPECT_EQ(quillchart::local_file_path("/usr/bin/doctordesk", "Quillchartd.log"),
              QStringLiteral("/usr/bin/Quillchartd.log"));
}
