#include "common/configuration_unit.h"

#include "common/ini_file_unit.h"

namespace quillchart {

namespace {

const QString format_section = QStringLiteral("format");
const QString user_data_section = QStringLiteral("user_data");
const QString size_section = QStringLiteral("size");
const QString progres_form_section = QStringLiteral("progres_form");
const QString secretary_option_section = QStringLiteral("secretary_option");
const QString e_mail_section = QStringLiteral("e_mail");
const QString pos_section = QStringLiteral("pos");
const QString general_section = QStringLiteral("general");
const QString form_control_panel_section = QStringLiteral("form_control_panel");
const QString rx_section = QStringLiteral("rx");
const QString print_section = QStringLiteral("print");
const QString personnel_signature_section = QStringLiteral("personnel_signature");

const QString canada_text = QStringLiteral("canada");
const QString us_text = QStringLiteral("us");
const QString default_printer = QStringLiteral("Default");

// The panel must stay reachable: a little off the left or top edge is allowed.
int corrected_panel_position(int value, int screen_extent) {
    return value < -20 || value > screen_extent ? 100 : value;
}

} // namespace

TCFG::TCFG(const QString& configuration_key) {
    encryption_.Key = configuration_key;
}

QString TCFG::encrypt(const QString& text) const {
    try {
        return encryption_.encrypt(text);
    } catch (const encryption_error&) {
        return {};
    }
}

QString TCFG::decrypt(const QString& text) const {
    TWrenEncryption worker = encryption_;
    worker.Action = TWrenEncryption::Action_kind::decrypt;
    worker.Input = text;
    try {
        worker.run();
    } catch (const encryption_error&) {
        // A damaged value gives what could be decoded rather than stopping the start-up.
    }
    return worker.Output;
}

void TCFG::read(const workstation_facts& facts) {
    static const TCFG defaults;
    const ini_file ini(file_name);

    save_ink_as = ini.read_integer(format_section, "save_ink_as", defaults.save_ink_as);
    application_ink_pure =
        ini.read_bool(format_section, "application_ink_pure", defaults.application_ink_pure);
    pen_size = ini.read_integer(format_section, "pen_size", defaults.pen_size);
    pen_ignore_presure =
        ini.read_bool(format_section, "pen_ignore_presure", defaults.pen_ignore_presure);
    ShortDateFormat = ini.read_integer(format_section, "ShortDateFormat", defaults.ShortDateFormat);
    ShortTimeFormat = ini.read_integer(format_section, "ShortTimeFormat", defaults.ShortTimeFormat);

    user_name = ini.read_string(user_data_section, "user_name", defaults.user_name);
    database = ini.read_string(user_data_section, "database", defaults.database);

    doctor_day_sheets_size =
        ini.read_integer(size_section, "doctor_day_sheets_size", defaults.doctor_day_sheets_size);
    progress_notes = ini.read_integer(size_section, "progress_notes", defaults.progress_notes);
    billing_info = ini.read_integer(size_section, "billing_info", defaults.billing_info);
    spliter_files = ini.read_integer(size_section, "spliter_files", defaults.spliter_files);
    spliter_transcription_v =
        ini.read_integer(size_section, "spliter_transcription_v", defaults.spliter_transcription_v);
    spliter_transcription_h =
        ini.read_integer(size_section, "spliter_transcription_h", defaults.spliter_transcription_h);

    ink_weight = ini.read_bool(progres_form_section, "ink_weight", defaults.ink_weight);
    ink_bp = ini.read_bool(progres_form_section, "ink_bp", defaults.ink_bp);
    ink_other_1 = ini.read_bool(progres_form_section, "ink_other_1", defaults.ink_other_1);
    ink_other_2 = ini.read_bool(progres_form_section, "ink_other_2", defaults.ink_other_2);
    link_1_name = ini.read_string(progres_form_section, "link_1_name", defaults.link_1_name);
    link_1_file = ini.read_string(progres_form_section, "link_1_file", defaults.link_1_file);
    // Kept in a byte, as the older programs did: larger numbers wrap.
    link_1_type = static_cast<std::uint8_t>(
        ini.read_integer(progres_form_section, "link_1_type", defaults.link_1_type));
    link_2_name = ini.read_string(progres_form_section, "link_2_name", defaults.link_2_name);
    link_2_file = ini.read_string(progres_form_section, "link_2_file", defaults.link_2_file);
    link_2_type = static_cast<std::uint8_t>(
        ini.read_integer(progres_form_section, "link_2_type", defaults.link_2_type));
    lines_top_margen =
        ini.read_float(progres_form_section, "lines_top_margen", defaults.lines_top_margen);
    lines_space_between =
        ini.read_float(progres_form_section, "lines_space_between", defaults.lines_space_between);
    use_lines_in_pn =
        ini.read_bool(progres_form_section, "use_lines_in_pn", defaults.use_lines_in_pn);
    save_for_transcription = ini.read_integer(progres_form_section, "save_for_transcription",
                                              defaults.save_for_transcription);

    scanned_doc_path =
        ini.read_string(secretary_option_section, "scanned_doc_path", defaults.scanned_doc_path);
    scanned_doc_application = ini.read_string(secretary_option_section, "scanned_doc_application",
                                              defaults.scanned_doc_application);

    e_mail_smtp_server =
        ini.read_string(e_mail_section, "e_mail_smtp_server", defaults.e_mail_smtp_server);
    e_mail_smtp_port =
        ini.read_integer(e_mail_section, "e_mail_smtp_port", defaults.e_mail_smtp_port);
    e_mail_pop_server =
        ini.read_string(e_mail_section, "e_mail_pop_server", defaults.e_mail_pop_server);
    e_mail_pop_port = ini.read_integer(e_mail_section, "e_mail_pop_port", defaults.e_mail_pop_port);
    e_mail_pop_username =
        ini.read_string(e_mail_section, "e_mail_pop_username", defaults.e_mail_pop_username);
    e_mail_pop_password = decrypt(ini.read_string(e_mail_section, "e_mail_pop_password", {}));

    panel_send_msg_x = corrected_panel_position(
        ini.read_integer(pos_section, "panel_send_msg_x", defaults.panel_send_msg_x),
        facts.screen_width);
    panel_send_msg_y = corrected_panel_position(
        ini.read_integer(pos_section, "panel_send_msg_y", defaults.panel_send_msg_y),
        facts.screen_height);
    panel_inbox_msg_x =
        ini.read_integer(pos_section, "panel_inbox_msg_x", defaults.panel_inbox_msg_x);
    panel_inbox_msg_y =
        ini.read_integer(pos_section, "panel_inbox_msg_y", defaults.panel_inbox_msg_y);

    internal_msg_access_time = ini.read_integer(general_section, "internal_msg_access_time",
                                                defaults.internal_msg_access_time);
    if (internal_msg_access_time < 1 || internal_msg_access_time > 60)
        internal_msg_access_time = defaults.internal_msg_access_time;
    const QString drug_database_text =
        ini.read_string(general_section, "drug_database", canada_text);
    drug_database = drug_database_text == canada_text ? drug_database_choice::canada
                    : drug_database_text == us_text   ? drug_database_choice::us
                                                      : drug_database_choice::unset;

    form_control_panel_x =
        ini.read_integer(form_control_panel_section, "x", defaults.form_control_panel_x);
    form_control_panel_y =
        ini.read_integer(form_control_panel_section, "y", defaults.form_control_panel_y);

    include_dea_no_in_rx =
        ini.read_bool(rx_section, "include_dea_no_in_rx", defaults.include_dea_no_in_rx);
    do_not_substitute = ini.read_bool(rx_section, "do_not_substitute", defaults.do_not_substitute);
    may_substitute = ini.read_bool(rx_section, "may_substitute", defaults.may_substitute);
    show_doctor_info_in_rx =
        ini.read_bool(rx_section, "show_doctor_info_in_rx", defaults.show_doctor_info_in_rx);
    rx_page_margen_left =
        ini.read_float(rx_section, "rx_page_margen_left", defaults.rx_page_margen_left);
    rx_page_margen_right =
        ini.read_float(rx_section, "rx_page_margen_right", defaults.rx_page_margen_right);
    rx_page_margen_top =
        ini.read_float(rx_section, "rx_page_margen_top", defaults.rx_page_margen_top);
    rx_page_margen_bottom =
        ini.read_float(rx_section, "rx_page_margen_bottom", defaults.rx_page_margen_bottom);
    rx_page_width = ini.read_float(rx_section, "rx_page_width", defaults.rx_page_width);
    rx_page_height = ini.read_float(rx_section, "rx_page_height", defaults.rx_page_height);
    rx_save_as_pdf_folder =
        ini.read_string(rx_section, "rx_save_as_pdf_folder", defaults.rx_save_as_pdf_folder);
    rx_printer_name = ini.read_string(rx_section, "rx_printer_name", defaults.rx_printer_name);
    if (rx_printer_name != default_printer &&
        !facts.printer_names.contains(rx_printer_name, Qt::CaseInsensitive))
        rx_printer_name = default_printer;
    rx_include_drug_number =
        ini.read_bool(rx_section, "rx_include_drug_number", defaults.rx_include_drug_number);

    print_limit_information_to = ini.read_integer(print_section, "print_limit_information_to",
                                                  defaults.print_limit_information_to);
    print_dx_items_number =
        ini.read_integer(print_section, "print_dx_items_number", defaults.print_dx_items_number);
    print_rx_items_number =
        ini.read_integer(print_section, "print_rx_items_number", defaults.print_rx_items_number);
    print_progress_notes_items_number =
        ini.read_integer(print_section, "print_progress_notes_items_number",
                         defaults.print_progress_notes_items_number);
    print_blood_presure_items_number =
        ini.read_integer(print_section, "print_blood_presure_items_number",
                         defaults.print_blood_presure_items_number);
    print_weight_items_number = ini.read_integer(print_section, "print_weight_items_number",
                                                 defaults.print_weight_items_number);
    print_other1_items_number = ini.read_integer(print_section, "print_other1_items_number",
                                                 defaults.print_other1_items_number);
    print_other2_items_number = ini.read_integer(print_section, "print_other2_items_number",
                                                 defaults.print_other2_items_number);

    personnel_signature.clear();
    const int line_count = ini.read_integer(personnel_signature_section, "line_number", 0);
    for (int i = 1; i <= line_count; ++i)
        personnel_signature.append(
            ini.read_string(personnel_signature_section, QStringLiteral("line_%1").arg(i), {}));
}

bool TCFG::save(QString& error) const {
    ini_file ini(file_name);

    if (application_kind == application_kind_code::doctordesk) {
        ini.write_integer(size_section, "doctor_day_sheets_size", doctor_day_sheets_size);
        ini.write_integer(size_section, "progress_notes", progress_notes);
        ini.write_integer(size_section, "billing_info", billing_info);
        ini.write_integer(size_section, "spliter_transcription_v", spliter_transcription_v);
        ini.write_integer(size_section, "spliter_transcription_h", spliter_transcription_h);

        ini.write_bool(progres_form_section, "ink_weight", ink_weight);
        ini.write_bool(progres_form_section, "ink_bp", ink_bp);
        ini.write_bool(progres_form_section, "ink_other_1", ink_other_1);
        ini.write_bool(progres_form_section, "ink_other_2", ink_other_2);
        ini.write_string(progres_form_section, "link_1_name", link_1_name);
        ini.write_string(progres_form_section, "link_1_file", link_1_file);
        ini.write_integer(progres_form_section, "link_1_type", link_1_type);
        ini.write_string(progres_form_section, "link_2_name", link_2_name);
        ini.write_string(progres_form_section, "link_2_file", link_2_file);
        ini.write_integer(progres_form_section, "link_2_type", link_2_type);
        ini.write_float(progres_form_section, "lines_top_margen", lines_top_margen);
        ini.write_float(progres_form_section, "lines_space_between", lines_space_between);
        ini.write_bool(progres_form_section, "use_lines_in_pn", use_lines_in_pn);
        ini.write_integer(progres_form_section, "save_for_transcription", save_for_transcription);

        ini.write_string(e_mail_section, "e_mail_smtp_server", e_mail_smtp_server);
        ini.write_integer(e_mail_section, "e_mail_smtp_port", e_mail_smtp_port);
        ini.write_string(e_mail_section, "e_mail_pop_server", e_mail_pop_server);
        ini.write_integer(e_mail_section, "e_mail_pop_port", e_mail_pop_port);
        ini.write_string(e_mail_section, "e_mail_pop_username", e_mail_pop_username);
        ini.write_string(e_mail_section, "e_mail_pop_password", encrypt(e_mail_pop_password));

        ini.write_integer(form_control_panel_section, "x", form_control_panel_x);
        ini.write_integer(form_control_panel_section, "y", form_control_panel_y);

        // An unset choice leaves whatever text the file holds, for a later version to read.
        if (drug_database == drug_database_choice::canada)
            ini.write_string(general_section, "drug_database", canada_text);
        else if (drug_database == drug_database_choice::us)
            ini.write_string(general_section, "drug_database", us_text);

        ini.write_bool(rx_section, "include_dea_no_in_rx", include_dea_no_in_rx);
        ini.write_bool(rx_section, "do_not_substitute", do_not_substitute);
        ini.write_bool(rx_section, "may_substitute", may_substitute);
        ini.write_bool(rx_section, "show_doctor_info_in_rx", show_doctor_info_in_rx);
        ini.write_float(rx_section, "rx_page_margen_left", rx_page_margen_left);
        ini.write_float(rx_section, "rx_page_margen_right", rx_page_margen_right);
        ini.write_float(rx_section, "rx_page_margen_top", rx_page_margen_top);
        ini.write_float(rx_section, "rx_page_margen_bottom", rx_page_margen_bottom);
        ini.write_float(rx_section, "rx_page_width", rx_page_width);
        ini.write_float(rx_section, "rx_page_height", rx_page_height);
        ini.write_string(rx_section, "rx_save_as_pdf_folder", rx_save_as_pdf_folder);
        ini.write_string(rx_section, "rx_printer_name", rx_printer_name);
        ini.write_bool(rx_section, "rx_include_drug_number", rx_include_drug_number);

        ini.write_integer(personnel_signature_section, "line_number",
                          static_cast<int>(personnel_signature.size()));
        for (qsizetype i = 0; i < personnel_signature.size(); ++i)
            ini.write_string(personnel_signature_section, QStringLiteral("line_%1").arg(i + 1),
                             personnel_signature[i]);

        ini.write_integer(format_section, "save_ink_as", save_ink_as);
        ini.write_bool(format_section, "application_ink_pure", application_ink_pure);
        ini.write_integer(format_section, "pen_size", pen_size);
        ini.write_bool(format_section, "pen_ignore_presure", pen_ignore_presure);
    } else if (application_kind == application_kind_code::frontdesk) {
        ini.write_string(secretary_option_section, "scanned_doc_path", scanned_doc_path);
        ini.write_string(secretary_option_section, "scanned_doc_application",
                         scanned_doc_application);
    }

    ini.write_integer(general_section, "internal_msg_access_time", internal_msg_access_time);
    ini.write_string(user_data_section, "user_name", user_name);
    ini.write_integer(format_section, "ShortDateFormat", ShortDateFormat);
    ini.write_integer(format_section, "ShortTimeFormat", ShortTimeFormat);
    ini.write_integer(pos_section, "panel_send_msg_x", panel_send_msg_x);
    ini.write_integer(pos_section, "panel_send_msg_y", panel_send_msg_y);
    ini.write_integer(pos_section, "panel_inbox_msg_x", panel_inbox_msg_x);
    ini.write_integer(pos_section, "panel_inbox_msg_y", panel_inbox_msg_y);
    ini.write_integer(print_section, "print_limit_information_to", print_limit_information_to);
    ini.write_integer(print_section, "print_dx_items_number", print_dx_items_number);
    ini.write_integer(print_section, "print_rx_items_number", print_rx_items_number);
    ini.write_integer(print_section, "print_progress_notes_items_number",
                      print_progress_notes_items_number);
    ini.write_integer(print_section, "print_blood_presure_items_number",
                      print_blood_presure_items_number);
    ini.write_integer(print_section, "print_weight_items_number", print_weight_items_number);
    ini.write_integer(print_section, "print_other1_items_number", print_other1_items_number);
    ini.write_integer(print_section, "print_other2_items_number", print_other2_items_number);
    ini.write_integer(size_section, "spliter_files", spliter_files);

    return ini.save(error);
}

} // namespace quillchart
