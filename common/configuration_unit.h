#pragma once

#include "common/encryption_unit.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace quillchart {

// Which program runs; decides which keys a save writes. claimbridge saves as frontdesk.
enum class application_kind_code { none = 0, admintool = 1, doctordesk = 2, frontdesk = 4 };

enum class drug_database_choice { unset = 0, canada = 1, us = 2 };

// What reading needs to know about the workstation's screen and printers. The programs fill
// it from Qt's GUI classes; keeping it a plain value keeps this unit free of them.
struct workstation_facts {
    int screen_width = 0;
    int screen_height = 0;
    QStringList printer_names;
};

// The per-workstation settings of doctordesk, frontdesk, claimbridge and admintool, all in
// one INI file. Key names keep their historical spelling ("progres_form", "margen",
// "presure", "spliter") because existing files use them.
class TCFG {
public:
    // Key of the one encrypted value. A constructor argument so that a deployment can use its
    // own; the default reads the practice's existing configuration files.
    static QString default_configuration_key() { return QStringLiteral("9E4D07F"); }

    explicit TCFG(const QString& configuration_key = default_configuration_key());

    // Reads every key, giving the default for a missing or non-numeric value and correcting
    // the few values that have a rule. Set file_name first.
    void read(const workstation_facts& facts);

    // Writes the keys that belong to application_kind; every other line of the file stays.
    bool save(QString& error) const;

    // Encrypts or decrypts one value; a value that cannot be decrypted gives what could be.
    QString encrypt(const QString& text) const;
    QString decrypt(const QString& text) const;

    QString file_name;
    application_kind_code application_kind = application_kind_code::none;
    QString password; // the logged-in user's, never written
    int user_id = 0;  // the logged-in user's, never written

    // [format]
    int save_ink_as = 1;
    bool application_ink_pure = true;
    int pen_size = 24;
    bool pen_ignore_presure = false;
    int ShortDateFormat = 1;
    int ShortTimeFormat = 1;
    // [user_data]
    QString user_name; // the last login name
    QString database = QStringLiteral("quillchart");
    // [size]
    int doctor_day_sheets_size = 100;
    int progress_notes = 100;
    int billing_info = 100;
    int spliter_files = 100;
    int spliter_transcription_v = 100;
    int spliter_transcription_h = 100;
    // [progres_form]
    bool ink_weight = false;
    bool ink_bp = false;
    bool ink_other_1 = false;
    bool ink_other_2 = false;
    QString link_1_name = QStringLiteral("Link 1");
    QString link_1_file;
    std::uint8_t link_1_type = 1;
    QString link_2_name = QStringLiteral("Link 2");
    QString link_2_file;
    std::uint8_t link_2_type = 1;
    double lines_top_margen = 1.0;
    double lines_space_between = 0.4;
    bool use_lines_in_pn = false;
    int save_for_transcription = 2;
    // [secretary_option]
    QString scanned_doc_path = QStringLiteral("error");
    QString scanned_doc_application = QStringLiteral("select the application");
    // [e_mail]
    QString e_mail_smtp_server = QStringLiteral("smtp.example.com");
    int e_mail_smtp_port = 25;
    QString e_mail_pop_server = QStringLiteral("pop.example.com");
    int e_mail_pop_port = 110;
    QString e_mail_pop_username = QStringLiteral("username");
    QString e_mail_pop_password; // in clear in memory, encrypted in the file
    // [pos]
    int panel_send_msg_x = 100;
    int panel_send_msg_y = 100;
    int panel_inbox_msg_x = 100;
    int panel_inbox_msg_y = 100;
    // [general]
    int internal_msg_access_time = 5; // seconds
    drug_database_choice drug_database = drug_database_choice::canada;
    // [form_control_panel]
    int form_control_panel_x = 20;
    int form_control_panel_y = 20;
    // [rx]
    bool include_dea_no_in_rx = true;
    bool do_not_substitute = false;
    bool may_substitute = false;
    bool show_doctor_info_in_rx = true;
    double rx_page_margen_left = 0.25; // inches, as the other page sizes
    double rx_page_margen_right = 0.125;
    double rx_page_margen_top = 0.25;
    double rx_page_margen_bottom = 0.1;
    double rx_page_width = 4.125;
    double rx_page_height = 5.5;
    QString rx_save_as_pdf_folder;
    QString rx_printer_name = QStringLiteral("Default");
    bool rx_include_drug_number = false;
    // [print]
    int print_limit_information_to = 8;
    int print_dx_items_number = 6;
    int print_rx_items_number = 6;
    int print_progress_notes_items_number = 6;
    int print_blood_presure_items_number = 6;
    int print_weight_items_number = 6;
    int print_other1_items_number = 6;
    int print_other2_items_number = 6;
    // [personnel_signature]
    QStringList personnel_signature;

private:
    TWrenEncryption encryption_;
};

} // namespace quillchart
