/*
 * Maps TCFG fields to INI keys through a table whose entries hold a pointer-to-member in a
 * variant, so one loop reads and one loop writes every plain key according to its type. read fills
 * each field from the file, falling back to a default-built TCFG. It then corrects a few values
 * against the workstation facts and reads the drug database choice and the numbered signature
 * lines separately. save writes only the keys the running program kind owns, and keeps the rest of
 * the file through ini_file. file_name must be set before either call.
 */
#include "common/configuration_unit.h"

#include "common/ini_file_unit.h"

#include <variant>

namespace quillchart {

namespace {

// The one value kept encrypted in the file.
struct encrypted_text {
    // Wrapping the pointer gives the variant an alternative distinct from QString TCFG::*, so
    // std::visit sends this key through encrypt and decrypt instead of the plain string reader and
    // writer.
    QString TCFG::*member;
};

using field = std::variant<int TCFG::*, bool TCFG::*, double TCFG::*, QString TCFG::*,
                           std::uint8_t TCFG::*, encrypted_text>;

// Which programs write a key when they save.
enum class saved_by { every_program, doctordesk, frontdesk, never };

// One INI key. The section and key are Latin-1 C strings converted on each use, member selects the
// reader and writer by type, and owner decides whether save writes it.
struct key_entry {
    const char* section;
    const char* key;
    field member;
    saved_by owner;
};

// Short names for the owners, used by the table and by the writes test in save.
constexpr auto all = saved_by::every_program;
constexpr auto doctor = saved_by::doctordesk;
constexpr auto front = saved_by::frontdesk;

// The plain keys, in reading order. "drug_database" and the signature lines are handled
// apart, as they are not one value each.
const key_entry plain_keys[] = {
    {"format", "save_ink_as", &TCFG::save_ink_as, doctor},
    {"format", "application_ink_pure", &TCFG::application_ink_pure, doctor},
    {"format", "pen_size", &TCFG::pen_size, doctor},
    {"format", "pen_ignore_presure", &TCFG::pen_ignore_presure, doctor},
    {"format", "ShortDateFormat", &TCFG::ShortDateFormat, all},
    {"format", "ShortTimeFormat", &TCFG::ShortTimeFormat, all},
    {"user_data", "user_name", &TCFG::user_name, all},
    {"user_data", "database", &TCFG::database, saved_by::never}, // the configuration utility's
    {"size", "doctor_day_sheets_size", &TCFG::doctor_day_sheets_size, doctor},
    {"size", "progress_notes", &TCFG::progress_notes, doctor},
    {"size", "billing_info", &TCFG::billing_info, doctor},
    {"size", "spliter_files", &TCFG::spliter_files, all},
    {"size", "spliter_transcription_v", &TCFG::spliter_transcription_v, doctor},
    {"size", "spliter_transcription_h", &TCFG::spliter_transcription_h, doctor},
    {"progres_form", "ink_weight", &TCFG::ink_weight, doctor},
    {"progres_form", "ink_bp", &TCFG::ink_bp, doctor},
    {"progres_form", "ink_other_1", &TCFG::ink_other_1, doctor},
    {"progres_form", "ink_other_2", &TCFG::ink_other_2, doctor},
    {"progres_form", "link_1_name", &TCFG::link_1_name, doctor},
    {"progres_form", "link_1_file", &TCFG::link_1_file, doctor},
    {"progres_form", "link_1_type", &TCFG::link_1_type, doctor},
    {"progres_form", "link_2_name", &TCFG::link_2_name, doctor},
    {"progres_form", "link_2_file", &TCFG::link_2_file, doctor},
    {"progres_form", "link_2_type", &TCFG::link_2_type, doctor},
    {"progres_form", "lines_top_margen", &TCFG::lines_top_margen, doctor},
    {"progres_form", "lines_space_between", &TCFG::lines_space_between, doctor},
    {"progres_form", "use_lines_in_pn", &TCFG::use_lines_in_pn, doctor},
    {"progres_form", "save_for_transcription", &TCFG::save_for_transcription, doctor},
    {"secretary_option", "scanned_doc_path", &TCFG::scanned_doc_path, front},
    {"secretary_option", "scanned_doc_application", &TCFG::scanned_doc_application, front},
    {"e_mail", "e_mail_smtp_server", &TCFG::e_mail_smtp_server, doctor},
    {"e_mail", "e_mail_smtp_port", &TCFG::e_mail_smtp_port, doctor},
    {"e_mail", "e_mail_pop_server", &TCFG::e_mail_pop_server, doctor},
    {"e_mail", "e_mail_pop_port", &TCFG::e_mail_pop_port, doctor},
    {"e_mail", "e_mail_pop_username", &TCFG::e_mail_pop_username, doctor},
    {"e_mail", "e_mail_pop_password", encrypted_text{&TCFG::e_mail_pop_password}, doctor},
    {"pos", "panel_send_msg_x", &TCFG::panel_send_msg_x, all},
    {"pos", "panel_send_msg_y", &TCFG::panel_send_msg_y, all},
    {"pos", "panel_inbox_msg_x", &TCFG::panel_inbox_msg_x, all},
    {"pos", "panel_inbox_msg_y", &TCFG::panel_inbox_msg_y, all},
    {"general", "internal_msg_access_time", &TCFG::internal_msg_access_time, all},
    {"form_control_panel", "x", &TCFG::form_control_panel_x, doctor},
    {"form_control_panel", "y", &TCFG::form_control_panel_y, doctor},
    {"rx", "include_dea_no_in_rx", &TCFG::include_dea_no_in_rx, doctor},
    {"rx", "do_not_substitute", &TCFG::do_not_substitute, doctor},
    {"rx", "may_substitute", &TCFG::may_substitute, doctor},
    {"rx", "show_doctor_info_in_rx", &TCFG::show_doctor_info_in_rx, doctor},
    {"rx", "rx_page_margen_left", &TCFG::rx_page_margen_left, doctor},
    {"rx", "rx_page_margen_right", &TCFG::rx_page_margen_right, doctor},
    {"rx", "rx_page_margen_top", &TCFG::rx_page_margen_top, doctor},
    {"rx", "rx_page_margen_bottom", &TCFG::rx_page_margen_bottom, doctor},
    {"rx", "rx_page_width", &TCFG::rx_page_width, doctor},
    {"rx", "rx_page_height", &TCFG::rx_page_height, doctor},
    {"rx", "rx_save_as_pdf_folder", &TCFG::rx_save_as_pdf_folder, doctor},
    {"rx", "rx_printer_name", &TCFG::rx_printer_name, doctor},
    {"rx", "rx_include_drug_number", &TCFG::rx_include_drug_number, doctor},
    {"print", "print_limit_information_to", &TCFG::print_limit_information_to, all},
    {"print", "print_dx_items_number", &TCFG::print_dx_items_number, all},
    {"print", "print_rx_items_number", &TCFG::print_rx_items_number, all},
    {"print", "print_progress_notes_items_number", &TCFG::print_progress_notes_items_number, all},
    {"print", "print_blood_presure_items_number", &TCFG::print_blood_presure_items_number, all},
    {"print", "print_weight_items_number", &TCFG::print_weight_items_number, all},
    {"print", "print_other1_items_number", &TCFG::print_other1_items_number, all},
    {"print", "print_other2_items_number", &TCFG::print_other2_items_number, all},
};

const QString general_section = QStringLiteral("general");
const QString drug_database_key = QStringLiteral("drug_database");
const QString canada_text = QStringLiteral("canada");
const QString us_text = QStringLiteral("us");
const QString signature_section = QStringLiteral("personnel_signature");
// The printer name accepted without being among the installed printers. It matches the default of
// TCFG::rx_printer_name.
const QString default_printer = QStringLiteral("Default");

// Merges the lambdas below into one visitor with an overloaded call operator; the deduction guide
// lets it be built straight from the lambdas.
template <class... Handlers> struct overloaded : Handlers... { using Handlers::operator()...; };
template <class... Handlers> overloaded(Handlers...) -> overloaded<Handlers...>;

// Each alternative calls the ini reader for its type and passes the same member of defaults as the
// fallback.
void read_key(const ini_file& ini, const key_entry& entry, TCFG& cfg, const TCFG& defaults) {
    const QString section = QLatin1String(entry.section);
    const QString key = QLatin1String(entry.key);
    std::visit(overloaded{
                   [&](int TCFG::*m) { cfg.*m = ini.read_integer(section, key, defaults.*m); },
                   [&](bool TCFG::*m) { cfg.*m = ini.read_bool(section, key, defaults.*m); },
                   [&](double TCFG::*m) { cfg.*m = ini.read_float(section, key, defaults.*m); },
                   [&](QString TCFG::*m) { cfg.*m = ini.read_string(section, key, defaults.*m); },
                   // Kept in a byte, as the stored files hold it: larger numbers wrap.
                   [&](std::uint8_t TCFG::*m) {
                       // For example, a stored 300 becomes 44, and -1 becomes 255.
                       cfg.*m =
                           static_cast<std::uint8_t>(ini.read_integer(section, key, defaults.*m));
                   },
                   [&](encrypted_text e) {
                       // The encrypted key has no default, so a missing key is decrypted from an
                       // empty string.
                       cfg.*e.member = cfg.decrypt(ini.read_string(section, key, QString()));
                   },
               },
               entry.member);
}

// Mirrors read_key. A byte is written as an integer, and the encrypted value is written as
// encrypt's output, which is empty when encryption throws.
void write_key(ini_file& ini, const key_entry& entry, const TCFG& cfg) {
    const QString section = QLatin1String(entry.section);
    const QString key = QLatin1String(entry.key);
    std::visit(
        overloaded{
            [&](int TCFG::*m) { ini.write_integer(section, key, cfg.*m); },
            [&](bool TCFG::*m) { ini.write_bool(section, key, cfg.*m); },
            [&](double TCFG::*m) { ini.write_float(section, key, cfg.*m); },
            [&](QString TCFG::*m) { ini.write_string(section, key, cfg.*m); },
            [&](std::uint8_t TCFG::*m) { ini.write_integer(section, key, cfg.*m); },
            [&](encrypted_text e) { ini.write_string(section, key, cfg.encrypt(cfg.*e.member)); },
        },
        entry.member);
}

// The panel must stay reachable: a little off the left or top edge is allowed.
int corrected_panel_position(int value, int screen_extent) {
    // With a width of 1920, -20 and 1920 are kept, while -21 and 1921 both become 100.
    return value < -20 || value > screen_extent ? 100 : value;
}

} // namespace

// Only the key is set; the other settings of encryption_ keep their defaults.
TCFG::TCFG(const QString& configuration_key) {
    encryption_.Key = configuration_key;
}

QString TCFG::encrypt(const QString& text) const {
    try {
        return encryption_.encrypt(text);
    } catch (const encryption_error&) {
        // A failed encryption yields an empty string, so save then writes an empty value for the
        // key.
        return {};
    }
}

QString TCFG::decrypt(const QString& text) const {
    // Works on a copy so that decrypt stays const and the action and buffers of encryption_ are
    // left untouched.
    TWrenEncryption worker = encryption_;
    worker.Action = TWrenEncryption::Action_kind::decrypt;
    worker.Input = text;
    try {
        worker.run();
    } catch (const encryption_error&) {
        // A damaged value gives what could be decoded rather than stopping the start-up.
    }
    // After an exception, Output holds whatever run produced before it stopped.
    return worker.Output;
}

void TCFG::read(const workstation_facts& facts) {
    // Built once, on the first read, and holds only the member defaults, which serve as fallbacks
    // for missing or non-numeric values.
    static const TCFG defaults;
    const ini_file ini(file_name);
    for (const key_entry& entry : plain_keys)
        read_key(ini, entry, *this, defaults);

    // Only values outside the range allowed by corrected_panel_position are reset to 100.
    panel_send_msg_x = corrected_panel_position(panel_send_msg_x, facts.screen_width);
    panel_send_msg_y = corrected_panel_position(panel_send_msg_y, facts.screen_height);
    // Accepts 1 to 60 inclusive; for example, 0 or 61 falls back to the default of 5.
    if (internal_msg_access_time < 1 || internal_msg_access_time > 60)
        internal_msg_access_time = defaults.internal_msg_access_time;
    // Installed printer names match case-insensitively, but the comparison with "Default" is
    // exact, so "default" is kept only if a printer has that name.
    if (rx_printer_name != default_printer &&
        !facts.printer_names.contains(rx_printer_name, Qt::CaseInsensitive))
        rx_printer_name = default_printer;

    // A missing key reads as "canada". The comparison is exact, so "Canada" or any other text
    // gives unset.
    const QString drug_database_text =
        ini.read_string(general_section, drug_database_key, canada_text);
    drug_database = drug_database_text == canada_text ? drug_database_choice::canada
                    : drug_database_text == us_text   ? drug_database_choice::us
                                                      : drug_database_choice::unset;

    // Cleared first so that reading again does not append to lines from an earlier read.
    personnel_signature.clear();
    // Lines are numbered from 1 to line_number. A missing, zero or negative count gives no lines,
    // and a missing line is read as an empty string.
    const int line_count = ini.read_integer(signature_section, QStringLiteral("line_number"), 0);
    for (int i = 1; i <= line_count; ++i)
        personnel_signature.append(
            ini.read_string(signature_section, QStringLiteral("line_%1").arg(i), QString()));
}

// every_program keys are always written, doctordesk keys only by doctordesk, frontdesk keys only
// by frontdesk, and never keys not at all. For example, admintool writes only the every_program
// keys.
bool TCFG::save(QString& error) const {
    const bool doctordesk_saves = application_kind == application_kind_code::doctordesk;
    const bool frontdesk_saves = application_kind == application_kind_code::frontdesk;
    const auto writes = [&](saved_by owner) {
        return owner == all || (owner == doctor && doctordesk_saves) ||
               (owner == front && frontdesk_saves);
    };
    ini_file ini(file_name);
    for (const key_entry& entry : plain_keys) {
        if (writes(entry.owner))
            write_key(ini, entry, *this);
    }

    // Only doctordesk writes the drug database choice and the signature.
    if (doctordesk_saves) {
        // An unset choice leaves whatever text the file holds, for a later version to read.
        if (drug_database == drug_database_choice::canada)
            ini.write_string(general_section, drug_database_key, canada_text);
        else if (drug_database == drug_database_choice::us)
            ini.write_string(general_section, drug_database_key, us_text);

        // When the list shrinks from 5 lines to 3, the old line_4 and line_5 stay in the file, but
        // read stops at the stored count of 3.
        ini.write_integer(signature_section, QStringLiteral("line_number"),
                          static_cast<int>(personnel_signature.size()));
        for (qsizetype i = 0; i < personnel_signature.size(); ++i)
            ini.write_string(signature_section, QStringLiteral("line_%1").arg(i + 1),
                             personnel_signature[i]);
    }
    // Nothing reaches the disk until this call; its result and error text are what save returns.
    return ini.save(error);
}

} // namespace quillchart
