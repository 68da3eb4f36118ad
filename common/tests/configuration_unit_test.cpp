/*
 * Tests how TCFG reads and saves its ini file in a temporary folder. The file may be absent, or a
 * stored value may be corrected against the workstation's screen and printers. Saving may touch
 * only the keys owned by the running application kind. Values round-trip through save and read,
 * the POP password among them in encrypted form, and the encryption key can be replaced. Most
 * tests go through read_with, which writes raw ini text and reads it into a fresh TCFG. The key
 * lists at the top are the ownership table that the save test checks against.
 */
#include "common/configuration_unit.h"
#include "common/ini_file_unit.h"
#include "test_files.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using quillchart::application_kind_code;
using quillchart::drug_database_choice;
using quillchart::ini_file;
using quillchart::TCFG;
using quillchart::workstation_facts;
using quillchart::test::mode_of;
using quillchart::test::read_file;
using quillchart::test::write_file;

namespace {

// One ini key, identified by its section and its name. The ordering compares the section first and
// then the key, which lets key names go into the std::set that the ownership test builds.
struct key_name {
    QString section;
    QString key;
    bool operator<(const key_name& other) const {
        return std::tie(section, key) < std::tie(other.section, other.key);
    }
};

// Who writes which key; "database" belongs to the configuration utility and is never written.
const std::vector<key_name> common_keys = {
    {"general", "internal_msg_access_time"},
    {"user_data", "user_name"},
    {"format", "ShortDateFormat"},
    {"format", "ShortTimeFormat"},
    {"pos", "panel_send_msg_x"},
    {"pos", "panel_send_msg_y"},
    {"pos", "panel_inbox_msg_x"},
    {"pos", "panel_inbox_msg_y"},
    {"print", "print_limit_information_to"},
    {"print", "print_dx_items_number"},
    {"print", "print_rx_items_number"},
    {"print", "print_progress_notes_items_number"},
    {"print", "print_blood_presure_items_number"},
    {"print", "print_weight_items_number"},
    {"print", "print_other1_items_number"},
    {"print", "print_other2_items_number"},
    {"size", "spliter_files"},
};
// Keys that a save writes only when application_kind is doctordesk, on top of common_keys.
const std::vector<key_name> doctordesk_keys = {
    {"format", "save_ink_as"},
    {"format", "application_ink_pure"},
    {"format", "pen_size"},
    {"format", "pen_ignore_presure"},
    {"size", "doctor_day_sheets_size"},
    {"size", "progress_notes"},
    {"size", "billing_info"},
    {"size", "spliter_transcription_v"},
    {"size", "spliter_transcription_h"},
    {"progres_form", "ink_weight"},
    {"progres_form", "ink_bp"},
    {"progres_form", "ink_other_1"},
    {"progres_form", "ink_other_2"},
    {"progres_form", "link_1_name"},
    {"progres_form", "link_1_file"},
    {"progres_form", "link_1_type"},
    {"progres_form", "link_2_name"},
    {"progres_form", "link_2_file"},
    {"progres_form", "link_2_type"},
    {"progres_form", "lines_top_margen"},
    {"progres_form", "lines_space_between"},
    {"progres_form", "use_lines_in_pn"},
    {"progres_form", "save_for_transcription"},
    {"e_mail", "e_mail_smtp_server"},
    {"e_mail", "e_mail_smtp_port"},
    {"e_mail", "e_mail_pop_server"},
    {"e_mail", "e_mail_pop_port"},
    {"e_mail", "e_mail_pop_username"},
    {"e_mail", "e_mail_pop_password"},
    {"general", "drug_database"},
    {"form_control_panel", "x"},
    {"form_control_panel", "y"},
    {"rx", "include_dea_no_in_rx"},
    {"rx", "do_not_substitute"},
    {"rx", "may_substitute"},
    {"rx", "show_doctor_info_in_rx"},
    {"rx", "rx_page_margen_left"},
    {"rx", "rx_page_margen_right"},
    {"rx", "rx_page_margen_top"},
    {"rx", "rx_page_margen_bottom"},
    {"rx", "rx_page_width"},
    {"rx", "rx_page_height"},
    {"rx", "rx_save_as_pdf_folder"},
    {"rx", "rx_printer_name"},
    {"rx", "rx_include_drug_number"},
    {"personnel_signature", "line_number"},
    {"personnel_signature", "line_1"},
};
// Keys that a save writes only when application_kind is frontdesk, on top of common_keys.
const std::vector<key_name> frontdesk_keys = {
    {"secretary_option", "scanned_doc_path"},
    {"secretary_option", "scanned_doc_application"},
};
// No application kind may change these keys; the save test expects them to keep their prepared
// value.
const std::vector<key_name> never_written_keys = {
    {"user_data", "database"},
    {"another_program", "its_key"},
};

// Screen width 1280, screen height 1024 and two installed printers. The bounds in the rule cases
// (1280, 1024) and the printer cases below are exact only for these values.
const workstation_facts facts{1280, 1024, {"HP_LaserJet", "Office-Color"}};

class Configuration : public ::testing::Test {
protected:
    // A fresh fixture is built for each test, so every test gets its own QTemporaryDir and starts
    // without this file.
    QString ini_path() const { return dir.filePath("doctordesk.ini"); }

    // Replaces the whole file with the given bytes, so nothing from an earlier case in a loop
    // survives. It then reads the file through a new TCFG, whose fields start at their defaults.
    TCFG read_with(const QByteArray& content, const workstation_facts& workstation = facts) {
        write_file(ini_path(), content);
        TCFG cfg;
        cfg.file_name = ini_path();
        cfg.read(workstation);
        return cfg;
    }

    QTemporaryDir dir;
};

} // namespace

// With no file at all, every field keeps its built-in default, including an empty password and no
// signature lines.
TEST_F(Configuration, MissingFileGivesDefaults) {
    TCFG cfg;
    cfg.file_name = dir.filePath("absent.ini");
    cfg.read(facts);
    EXPECT_EQ(cfg.pen_size, 24);
    EXPECT_TRUE(cfg.application_ink_pure);
    EXPECT_EQ(cfg.database, QStringLiteral("quillchart"));
    EXPECT_EQ(cfg.link_2_name, QStringLiteral("Link 2"));
    EXPECT_DOUBLE_EQ(cfg.lines_space_between, 0.4);
    EXPECT_EQ(cfg.scanned_doc_application, QStringLiteral("select the application"));
    EXPECT_EQ(cfg.internal_msg_access_time, 5);
    EXPECT_EQ(cfg.drug_database, drug_database_choice::canada);
    EXPECT_EQ(cfg.rx_printer_name, QStringLiteral("Default"));
    EXPECT_EQ(cfg.e_mail_pop_password, QString());
    EXPECT_TRUE(cfg.personnel_signature.isEmpty());
}

// Only some keys have a rule. internal_msg_access_time keeps 1 to 60; 0, 61 and "soon" become 5.
// The panel_send_msg position keeps -20 up to the screen size (1280 wide, 1024 high); -21 or 1281
// becomes 100. The panel_inbox_msg keys have no rule, so -500 and 9000 stay. A non-number pen_size
// falls back to its default of 24.
TEST_F(Configuration, ReadingCorrectsOnlyValuesWithARule) {
    struct rule_case {
        QByteArray line; // in its section
        // A pointer to member lets one table cover several int fields; the check reads the field
        // back with cfg.*c.field.
        int TCFG::*field;
        int expected;
    };
    const std::pair<QByteArray, rule_case> cases[] = {
        {"general", {"internal_msg_access_time=0", &TCFG::internal_msg_access_time, 5}},
        {"general", {"internal_msg_access_time=61", &TCFG::internal_msg_access_time, 5}},
        {"general", {"internal_msg_access_time=60", &TCFG::internal_msg_access_time, 60}},
        {"general", {"internal_msg_access_time=1", &TCFG::internal_msg_access_time, 1}},
        {"general", {"internal_msg_access_time=soon", &TCFG::internal_msg_access_time, 5}},
        {"pos", {"panel_send_msg_x=-21", &TCFG::panel_send_msg_x, 100}},
        {"pos", {"panel_send_msg_x=-20", &TCFG::panel_send_msg_x, -20}},
        {"pos", {"panel_send_msg_x=1280", &TCFG::panel_send_msg_x, 1280}},
        {"pos", {"panel_send_msg_x=1281", &TCFG::panel_send_msg_x, 100}},
        {"pos", {"panel_send_msg_y=1024", &TCFG::panel_send_msg_y, 1024}},
        {"pos", {"panel_send_msg_y=1025", &TCFG::panel_send_msg_y, 100}},
        {"pos", {"panel_send_msg_y=-21", &TCFG::panel_send_msg_y, 100}},
        {"pos", {"panel_inbox_msg_x=-500", &TCFG::panel_inbox_msg_x, -500}},
        {"pos", {"panel_inbox_msg_y=9000", &TCFG::panel_inbox_msg_y, 9000}},
        {"format", {"pen_size=x", &TCFG::pen_size, 24}},
    };
    for (const auto& [section, c] : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Each case gets a file with a single section and line, so every other field is at its
        // default.
        const TCFG cfg = read_with("[" + section + "]\n" + c.line + "\n");
        EXPECT_EQ(cfg.*c.field, c.expected);
    }
}

// A stored printer name stays only if it matches an installed printer, ignoring case, and it keeps
// its stored spelling. "Default" always stays. An unknown or empty name becomes "Default".
TEST_F(Configuration, PrinterMustStillBeInstalled) {
    const std::pair<QByteArray, QString> cases[] = {
        {"HP_LaserJet", "HP_LaserJet"},
        {"office-color", "office-color"}, // printer names do not
                                          // depend on case
        {"Default", "Default"},
        {"Removed_Printer", "Default"},
        {"", "Default"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(read_with("[rx]\nrx_printer_name=" + stored + "\n").rx_printer_name, expected);
    }
}

// An unknown stored choice reads as unset, and a save keeps the unknown text "mexico" in the file.
// Once a known choice is set, the save writes its name.
TEST_F(Configuration, DrugDatabaseChoice) {
    EXPECT_EQ(read_with("[general]\ndrug_database=us\n").drug_database, drug_database_choice::us);
    EXPECT_EQ(read_with("[general]\ndrug_database=canada\n").drug_database,
              drug_database_choice::canada);

    TCFG cfg = read_with("[general]\ndrug_database=mexico\n");
    EXPECT_EQ(cfg.drug_database, drug_database_choice::unset);
    cfg.application_kind = application_kind_code::doctordesk;
    QString error;
    ASSERT_TRUE(cfg.save(error)) << error.toStdString();
    // The default "-" tells a missing key apart from a stored value.
    EXPECT_EQ(ini_file(ini_path()).read_string("general", "drug_database", "-"), "mexico");

    cfg.drug_database = drug_database_choice::us;
    ASSERT_TRUE(cfg.save(error)) << error.toStdString();
    EXPECT_EQ(ini_file(ini_path()).read_string("general", "drug_database", "-"), "us");
}

// Every key starts as "7777" in the file; a save from a fresh object changes exactly the keys
// that the running program owns.
TEST_F(Configuration, EachProgramSavesOnlyItsOwnKeys) {
    // The union of every list, the never-written keys included, so a change to any of them is
    // caught.
    std::vector<key_name> all_keys;
    for (const auto* list : {&common_keys, &doctordesk_keys, &frontdesk_keys, &never_written_keys})
        all_keys.insert(all_keys.end(), list->begin(), list->end());

    const std::pair<application_kind_code, std::vector<const std::vector<key_name>*>> cases[] = {
        {application_kind_code::admintool, {&common_keys}},
        {application_kind_code::doctordesk, {&common_keys, &doctordesk_keys}},
        {application_kind_code::frontdesk, {&common_keys, &frontdesk_keys}},
    };
    for (const auto& [kind, owned_lists] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Every key is first set to "7777" and saved. Any key whose value differs after the TCFG
        // save was written by it. This relies on no owned key's default being "7777".
        ini_file prepared(ini_path());
        for (const key_name& name : all_keys)
            prepared.write_string(name.section, name.key, "7777");
        QString error;
        ASSERT_TRUE(prepared.save(error)) << error.toStdString();

        TCFG cfg;
        cfg.file_name = ini_path();
        cfg.application_kind = kind;
        // Gives the signature a line, so the personnel_signature keys have something to write.
        cfg.personnel_signature = QStringList{"Dr. A. Example"};
        ASSERT_TRUE(cfg.save(error)) << error.toStdString();

        std::set<key_name> owned;
        for (const auto* list : owned_lists)
            owned.insert(list->begin(), list->end());
        const ini_file saved(ini_path());
        for (const key_name& name : all_keys) {
            // The empty default means that a key removed by the save also counts as changed.
            const bool changed = saved.read_string(name.section, name.key, {}) != "7777";
            EXPECT_EQ(changed, owned.count(name) == 1)
                << name.section.toStdString() << "/" << name.key.toStdString();
        }
        // Removed so that the next kind starts from a freshly prepared file.
        QFile::remove(ini_path());
    }
}

// Sets fields from every owned group to non-default values, saves as doctordesk, and reads them
// back through a new TCFG.
TEST_F(Configuration, DoctordeskSaveReadsBackTheSameValues) {
    TCFG cfg;
    cfg.file_name = ini_path();
    cfg.application_kind = application_kind_code::doctordesk;
    cfg.pen_ignore_presure = true;
    cfg.ShortDateFormat = 17;
    cfg.user_name = "dr.who";
    cfg.spliter_transcription_h = 333;
    // Spaces and slashes in a value, and an "=" in the password below, must not break the ini
    // line.
    cfg.link_1_file = "/usr/bin/firefox --new-window";
    cfg.link_2_type = 3;
    cfg.lines_top_margen = 1.25;
    cfg.e_mail_pop_password = "pop secret=1";
    cfg.panel_send_msg_x = -20;
    cfg.form_control_panel_y = 44;
    cfg.may_substitute = true;
    cfg.rx_page_margen_bottom = 0.0625;
    cfg.rx_printer_name = "Office-Color";
    cfg.print_other2_items_number = 9;
    // The empty middle line must survive too, since the whole list is compared after the reread.
    cfg.personnel_signature = QStringList{"Dr. A. Example", "", "Licence 42"};
    QString error;
    ASSERT_TRUE(cfg.save(error)) << error.toStdString();
    // The saved file is readable and writable by its owner only.
    EXPECT_EQ(mode_of(ini_path()), 0600u);

    const QByteArray file = read_file(ini_path());
    EXPECT_FALSE(file.contains("pop secret"));
    // The cipher has two hex digits of seed plus two for each UTF-8 byte. "pop secret=1" is 12
    // bytes, so the cipher is 2 + 24 = 26 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression("e_mail_pop_password=[0-9a-f]{26}\n")
                    .match(QString::fromUtf8(file))
                    .hasMatch());

    TCFG reread;
    reread.file_name = ini_path();
    reread.read(facts);
    EXPECT_TRUE(reread.pen_ignore_presure);
    EXPECT_EQ(reread.ShortDateFormat, 17);
    EXPECT_EQ(reread.user_name, QStringLiteral("dr.who"));
    EXPECT_EQ(reread.spliter_transcription_h, 333);
    EXPECT_EQ(reread.link_1_file, QStringLiteral("/usr/bin/firefox --new-window"));
    EXPECT_EQ(reread.link_2_type, 3);
    EXPECT_DOUBLE_EQ(reread.lines_top_margen, 1.25);
    EXPECT_EQ(reread.e_mail_pop_password, QStringLiteral("pop secret=1"));
    EXPECT_EQ(reread.panel_send_msg_x, -20);
    EXPECT_EQ(reread.form_control_panel_y, 44);
    EXPECT_TRUE(reread.may_substitute);
    EXPECT_DOUBLE_EQ(reread.rx_page_margen_bottom, 0.0625);
    EXPECT_EQ(reread.rx_printer_name, QStringLiteral("Office-Color"));
    EXPECT_EQ(reread.print_other2_items_number, 9);
    EXPECT_EQ(reread.personnel_signature, cfg.personnel_signature);
}

// "1f" is a seed with no data and "not hex" cannot be decoded, so both read as empty. The cipher
// of "abc" is 8 digits; keeping 6 (seed plus two pairs) and appending "zz" decodes as far as "ab"
// and stops there.
TEST_F(Configuration, UndecodablePasswordReadsAsEmptyOrPartial) {
    EXPECT_EQ(read_with("[e_mail]\ne_mail_pop_password=1f\n").e_mail_pop_password, QString());
    EXPECT_EQ(read_with("[e_mail]\ne_mail_pop_password=not hex\n").e_mail_pop_password, QString());

    TCFG cfg;
    const QString cipher = cfg.encrypt("abc");
    EXPECT_EQ(read_with("[e_mail]\ne_mail_pop_password=" + cipher.left(6).toLatin1() + "zz\n")
                  .e_mail_pop_password,
              QStringLiteral("ab"));
}

// A TCFG built with its own key encrypts and decrypts with that key; the standard key cannot
// decrypt its cipher.
TEST_F(Configuration, ConfigurationKeyCanBeReplaced) {
    TCFG standard;
    TCFG custom("site key");
    const QString cipher = custom.encrypt("pop secret");
    EXPECT_EQ(custom.decrypt(cipher), QStringLiteral("pop secret"));
    EXPECT_NE(standard.decrypt(cipher), QStringLiteral("pop secret"));
}
