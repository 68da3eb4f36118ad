#pragma once

// A prescription: what the Rx page prints and the chart stores, its calls to the server, and
// the checks the prescription window makes before it prints or saves.

#include "common/configuration_unit.h"
#include "common/gateway_unit.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <optional>

namespace quillchart {

// The page in inches, as the configuration's "rx" section gives it.
struct rx_page_geometry {
    double margin_left = 0.25;
    double margin_right = 0.125;
    double margin_top = 0.25;
    double margin_bottom = 0.1;
    double page_width = 4.125;
    double page_height = 5.5;

    static rx_page_geometry from_configuration(const TCFG& configuration);
    double printable_right() const { return page_width - margin_right; }
    double printable_width() const { return page_width - margin_left - margin_right; }
};

// The two drug databases: 1 the Canadian product database, 2 the US NDC directory.
enum class drug_kind { canada = 1, us = 2 };
drug_kind drug_kind_of(const TCFG& configuration);

class TPrescription {
public:
    qint32 signature_right = 0;      // ink space, absolute
    qint32 signature_lower_edge = 0; // ink space, absolute
    bool signature_is_ink = false;
    bool notes_are_ink = false;
    qint32 patient_id = 0;
    QString doctor_name;
    QStringList drug_information;
    QStringList doctor_address;
    QStringList patient_address;
    QString doctor_phone;
    QString doctor_fax;
    QString patient_name;
    QDateTime patient_dob;
    QDateTime rx_date;
    QStringList notes_text;
    QByteArray signature;   // handwriting payload of the doctor's signature
    QByteArray notes_image; // handwriting payload of the note written in ink
    QImage notes_picture;
    QImage signature_picture;
    bool notes_ink = false;
    QString number;  // dose count
    QString number_; // frequency word
    bool ac = false;
    bool pc = false;
    bool ut_dir = false;
    QString duration;
    QString duration_unit; // "day(s)", "week(s)", "month(s)" or empty
    QString total_qty;
    QString total_; // "Sufficient quantity" or "prn"
    QString fill;
    QString interval;
    QString refills = QStringLiteral("None");
    bool include_drug_instruction = false;
    bool do_not_substitute = false;
    bool may_substitute = false;
    bool include_drug_information = true;
    rx_page_geometry page;
    bool show_doctor_info = true;
    bool include_dea_no = false;
    QString dea_no;

    void clear();

    // Every field from row `row` of a detail result (sp_rx_get_detail), then the pictures.
    bool load(const result_set& rows, int row, QString& reason, bool ink_pure);
    // Renders the two payloads; a payload that is not a JPEG, or any with ink_pure, is ink.
    void render_pictures(bool ink_pure);

    // Stores the prescription, its handwriting and, when medicine_text names a product, the
    // product as a current medicine of the patient: one transaction, all or nothing.
    bool save(QString& reason, gateway_connection& database, const QString& medicine_text,
              int status, int* rx_id = nullptr) const;
};

// Codes the server stores.
int duration_code(const QString& unit);         // 0 none, 1 days, 2 weeks, 3 months
int substitution_code(const TPrescription& rx); // 1 do not, 2 may, 0 neither

// The lines of a medicine text before the first that begins "DIN:" or "NDC:", joined with
// blanks and trimmed: the product name a current-medicines entry takes.
QString medicine_from_drug_text(const QString& text);

// "Please complete the Duration.\r\n" when only one of count and unit is given; else empty.
// With count "1" the unit becomes singular.
QString check_duration(const QString& count, QString& unit);

// The directions block of the page, each line as printed.
QStringList direction_lines(const TPrescription& rx);

// The doctor's phone as printed: a phone ending with the word "ext" (no extension typed) is
// cut before it.
QString printed_phone(const QString& phone);

// An ingredient of the chosen product that a recorded allergy names. The check compares
// names only, ignoring case: an allergy entry matches when one of its words is a word of the
// ingredient's name, salt and hydrate words ("sodium", "hydrochloride", ...) and words of
// fewer than three letters aside. It knows nothing of drug classes or cross-reactions.
struct allergy_match {
    QString ingredient;
    QString allergy;
};
std::optional<allergy_match> find_allergy_match(const QStringList& ingredients,
                                                const QStringList& allergies);

// The signature the Rx page draws for the logged-in doctor: their stored signature payload.
class TUser;
QByteArray rx_doctor_signature(const TUser& user);

// Calls ------------------------------------------------------------------------------------

procedure_call sp_rx_save_call(const TPrescription& rx, int status);
procedure_call sp_rx_save_ink_call(int rx_id, const QByteArray& first, const QByteArray& second);
procedure_call sp_rx_select_history_call(int patient_id);
procedure_call sp_rx_get_detail_call(int rx_id);
procedure_call sp_rx_set_status_call(int rx_id, int new_status);
procedure_call sp_rx_select_last_rx_date_call(int patient_id);
procedure_call sp_patient_select_medicines_call(int patient_id);
procedure_call sp_patient_add_medicine_call(int patient_id, const QString& text);
procedure_call sp_patient_select_info_to_pn_call(int patient_id);
procedure_call sp_patient_update_info_from_pn_call(int patient_id, const QStringList& allergies,
                                                   const QStringList& medicines,
                                                   const QStringList& problems);
procedure_call sp_dx_select_icd_info_history_call(int patient_id);
procedure_call sp_dx_show_history_by_patient_call(int patient_id);
procedure_call sp_dx_select_last_dx_info_call(int patient_id);
procedure_call sp_todo_save_note_call(int patient_id, bool ink, const QString& text);
procedure_call sp_todo_save_note_ink_call(int to_do_id, const QByteArray& payload);
procedure_call sp_todo_load_list_call();
procedure_call sp_todo_load_detail_call(int to_do_id);
procedure_call sp_todo_del_call(int to_do_id);

procedure_call sp_drugs_search_by_name_call(const QString& text, drug_kind kind);
procedure_call sp_drugs_search_by_ingredient_call(const QString& text, drug_kind kind);
procedure_call sp_drugs_get_ingredients_info_call(const QString& key, drug_kind kind);
procedure_call sp_drugs_get_package_info_call(const QString& key, drug_kind kind);
procedure_call sp_drugs_load_common_drug_call(drug_kind kind);
procedure_call sp_drugs_add_common_drug_call(drug_kind kind, const QString& key);
procedure_call sp_drugs_del_common_durg_call(drug_kind kind, const QString& key);

procedure_call sp_drugs_select_name_words_call(drug_kind kind);

// Gives the first words of the kind's product names to the installed handwriting recognisers
// as the word list drug-name fields read against (ink::word_list::drug). With no recogniser
// installed nothing is read.
bool load_drug_word_list(gateway_connection& database, drug_kind kind, QString& reason);

// Column names of the two kinds.
struct drug_columns {
    QString key;           // "drug_code" / "LISTING_SEQ_NO"
    QString name;          // "BRAND_NAME" / "TRADENAME"
    QString number;        // "DRUG_IDENTIFICATION_NUMBER" / "LISTING_SEQ_NO"
    QString number_label;  // "DIN: " / "NDC: "
    QString ingredient;    // "INGREDIENT" / "INGREDIENT_NAME"
    QString strength_unit; // "STRENGTH_UNIT" / "_UNIT"
};
drug_columns drug_columns_of(drug_kind kind);

// The search text checks of the drug database window; empty when the text may be searched.
QString check_drug_name_search(const QString& text);
QString check_drug_ingredient_search(const QString& text);

// The drug information box's text for a product row: its name and, when asked, its number.
QString drug_information_text(const result_set& products, int row, drug_kind kind,
                              bool include_number);

} // namespace quillchart
