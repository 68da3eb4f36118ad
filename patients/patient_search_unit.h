#pragma once

#include "common/gateway_unit.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// The advanced patient search: the criteria, their checks, the sequence of server calls that
// narrows a working set of patients, the plain-language description of what was asked and
// the tab-separated export of a result.

namespace quillchart {

// How a date criterion reads its dates.
namespace date_rule {
inline constexpr int none = -1;
inline constexpr int before = 0; // dob_to / seen_to / form_to
inline constexpr int after = 1;  // ..._from
inline constexpr int between = 2;
} // namespace date_rule

// What the running search tells its window and asks it between steps.
struct search_progress {
    std::function<void(const QString& status)> show_status;
    // Polled between steps and between chunks; true ends the search, rolled back.
    std::function<bool()> stop_requested;
};

// The history page's texts as typed, before their checks.
struct history_criteria_input {
    QString medication;
    QString ndc_din;
    QString diagnosis;
    QString icd;
    QString complaint;
    QString allergy;
    QString med_history;
    QString family_history;
    QString substance;
    QString notes;
    QString obs_g;
    QString obs_p;
    QString obs_a;
    QString obs_note;
    QString risk_factor;
    QString problem;
};

class TPatient_Serach {
public:
    bool by_last_name = false;
    QString last_name_from;
    QString last_name_to;
    bool by_dob = false;
    int dob_mode = date_rule::none;
    QDate dob_from;
    QDate dob_to;
    int sex = 0; // list position: 0 "All", then the sex codes + 1
    QString sex_text;
    int marital = 0;
    QString marital_text;
    int ethnicity = 0;
    QString ethnicity_text;
    QString city;
    QString state_prov;
    bool by_zip = false;
    QString zip_from;
    QString zip_to;
    QString pharmacy;  // empty or "All": any
    QString insurance; // empty or "All": any
    bool by_seen = false;
    int seen_mode = date_rule::none;
    QDate seen_from;
    QDate seen_to;
    QString medication;
    QString ndc_din;
    QString diagnosis;
    QString icd;
    QString complaint;
    QString allergy;
    QString med_history;
    QString family_history;
    QString substance;
    QString notes;
    int obs_g = -1; // -1: not used
    int obs_p = -1;
    int obs_a = -1;
    QString obs_note;
    QString risk_factor;
    QString problem;
    QString form_name;
    int form_id = 0; // 0: none
    bool by_form_date = false;
    int form_mode = date_rule::none;
    QDate form_from;
    QDate form_to;
    int order = 1; // 1 last name, 2 date of birth
    bool filter_previous = false;
    bool add_to_previous = false;
    int primary_doctor_id = 0; // 0: all
    QString primary_doctor_text;
    // Lines describing every search run so far, in the order they ran.
    QStringList criteria_description;

    // Empties the criteria; the description and the sort order stay.
    void clear();

    // The message that refuses the demographic criteria, empty when they may run. Texts are
    // trimmed in place.
    QString check_demographic_criteria();
    // Checks the history page's texts and, when they pass, takes them. Returns the refusal
    // message, empty when they may run.
    QString take_history_criteria(const history_criteria_input& input);

    // Run on the server in one transaction; `previous` is the result shown before (empty when
    // there is none). False with an empty reason when stopped.
    bool run_demographic_search(gateway_connection& database, const result_set& previous,
                                result_set& result, const search_progress& progress,
                                QString& reason);
    bool run_history_search(gateway_connection& database, const result_set& previous,
                            result_set& result, const search_progress& progress, QString& reason);

private:
    struct step {
        QString status;
        procedure_call call;
        QString description;
    };
    std::vector<step> demographic_steps() const;
    std::vector<step> history_steps() const;
    bool run_steps(gateway_connection& database, const std::vector<step>& filters,
                   const result_set& previous, result_set& result, const search_progress& progress,
                   QString& reason);
    bool any_all_page_criterion() const;
};

// The previous result's patient ids joined with "\r" in texts of just over 1800 characters,
// the last one shorter.
QStringList patient_id_chunks(const result_set& previous);

// The export: heading, criteria, format line, one tab-separated line per row.
QStringList search_export_lines(const QStringList& criteria_description, const result_set& result,
                                const QDateTime& now);
// The chosen name, with ".TXT" added when it has another extension.
QString search_export_file_name(const QString& chosen);
// Writes the lines in the system's encoding. False with "Unable to export the result.\r\n
// Reason: " + why.
bool write_search_export(const QString& file_name, const QStringList& lines, QString& reason);

procedure_call sp_search_delete_temporal_tables_call();
procedure_call sp_search_prepare_temporal_table_call();
procedure_call sp_search_fill_up_temporal_table_call(const QString& item_id_list,
                                                     int first_tmp_table);
procedure_call sp_search_get_result_after_process_call(bool add_to_previous, int order);

// The lists of the search window.
procedure_call sp_general_get_marital_status_code_call();
procedure_call sp_general_get_ethnicity_code_call();
procedure_call sp_pharmacy_select_list_to_search_option_call();
procedure_call sp_insurance_comp_select_list_to_search_option_call();
procedure_call sp_user_select_primary_doctor_list_call();
procedure_call sp_form_select_list_call();

} // namespace quillchart
