#pragma once

#include "common/gateway_unit.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The patient record every window of the current patient holds, its insurance, the calls
// that read and write them, and the texts that show a patient.

namespace quillchart {

namespace sex_code {
inline constexpr int male = 0;
inline constexpr int female = 1;
inline constexpr int neutered_male = 2;
inline constexpr int neutered_female = 3;
} // namespace sex_code

// 0 "Mr." ... 5 "Dr."; any other code gives an empty text.
QString salutation_text(int code);
// 1 "African American" ... 9 "Inter racial"; any other code, 0 included, "Other".
QString ethnicity_text(int code);
// "Female" for F and NF, "Male" for M and NM, empty otherwise.
QString sex_word(int code);

// What the phone fields hold when nothing was typed in them.
inline const QString empty_phone_mask = QStringLiteral("(   )   -");
inline const QString empty_phone_with_extension_mask = QStringLiteral("(   )   -     ext");

// The value sent for a home phone: null for an untouched field, else the text unchanged.
std::optional<QString> home_phone_value(const QString& home_phone);
// The value sent for a phone with an extension, given its text already trimmed: null for an
// untouched field; a number without extension digits loses the word "ext" but keeps the
// blank before it.
std::optional<QString> phone_with_extension_value(const QString& trimmed_phone);

// Splits a multi-line text into its lines; an empty text has none.
QStringList text_lines(const QString& text);

// The lists a summary is built into; `all` joins the other six in display order.
struct patient_summary {
    QStringList header;
    QStringList demographics;
    QStringList insurance;
    QStringList clinical;
    QStringList notes;
    QStringList appointments;
    QStringList all;
};

// One insurance row of a patient: its policy, the company and the insured person.
class Tinsurance_info {
public:
    QString ins_number;
    QString company_name;
    QString exp_date;
    QString co_pay;
    QString per_cent;
    int is_default = 0; // 1: the primary company
    int patient_id = 0;
    int insurance_company_id = 0;
    QString insured_name;
    int relationship = 0; // 0 self, 1 spouse, 2 child, other
    // The key of the row being edited.
    QString old_ins_number;
    int old_ins_co_id = 0;

    void clear();

    bool add_insurance(gateway_connection& database, QString& reason);
    bool update_insurance(gateway_connection& database, QString& reason);
    bool delete_insurance(gateway_connection& database, QString& reason);
    // The patient's insurance rows, for the insurance window.
    procedure_call insurance_list_query() const;

private:
    // An expiry date left as the empty mask is sent empty.
    QString sent_exp_date() const;
};

class Tpatient {
public:
    QDate dob = QDate::currentDate();
    int patient_id = 0;
    QString last_name;
    QString first_name;
    QString middle_name;
    QString file_id; // given by the server
    int sex = 0;
    int marital_status = 0;
    QString allergies;
    QString family_history;
    QString risk_factors;
    QString notes;
    QString home_phone;
    QString work_phone;
    QString substance_used;
    int owner_user_id = 0;
    // The primary doctor before an edit, set by the edit dialog.
    int previous_owner_user_id = 0;
    QString medicines;
    bool duplicate_confirmed = false;
    bool open_file = false;
    QString addr_number_street;
    QString addr_apt_number;
    QString addr_city;
    QString addr_state_province;
    QString addr_postal_code;
    QString obs_g;
    QString obs_p;
    QString obs_a;
    QString obs_note;
    QString past_medical_history;
    Tinsurance_info insurance;
    QString ssn;
    int salutation = 0;
    int pharmacy_id = 0;
    int ethnicity_code = 0;
    QString e_mail;
    QString spouse_name;
    QString contact_name;
    QString contact_phone;
    QString pharmacy_name;
    QString next_of_kin;
    QString p_height;

    // Empty texts, zero codes and keys, today as the date of birth.
    void clear();

    // Asks before adding a possible duplicate; declining gives the reason "to verifier
    // patient", which callers treat as a silent cancel.
    bool add_to_database(gateway_connection& database, QString& reason, int& new_patient_id);
    // The record and, when it changed, the primary doctor, in one transaction.
    bool update_in_database(gateway_connection& database, QString& reason);
    bool delete_from_database(gateway_connection& database, QString& reason);

    bool load_detail(gateway_connection& database, int patient_id, QString& reason);
    // The same reads into the given results, which the summary is built from.
    bool load_detail_to_datasets(gateway_connection& database, int patient_id,
                                 result_set& insurance_set, result_set& obstetrical_set,
                                 result_set& detail_set, QString& reason);
    // The one visible patient of this name; "Several patients." or "Sorry, you do have no
    // access to the patient file." otherwise.
    bool load_by_name(gateway_connection& database, QString& reason, const QString& last_name,
                      const QString& first_name);
    // The first insurance row into `insurance`; the whole result into `dataset` if given.
    bool load_insurance(gateway_connection& database, QString& reason,
                        result_set* dataset = nullptr);
    bool load_basic_info(gateway_connection& database, QString& reason);
    void assign(const Tpatient& other);

    // "Patient: Ann B Lee / Female / DOB: [5/1/80] / 44 Y.O. / 170cm / Blue Shield"
    QString caption_line(const QDate& today = QDate::currentDate()) const;

    bool build_summary(gateway_connection& database, const result_set& detail_set,
                       const result_set& obstetrical_set, QString& reason, patient_summary& summary,
                       const result_set& insurance_set, result_set& appointments_set,
                       const result_set& sharing_set);
    bool appointments_text(gateway_connection& database, result_set& appointments_set,
                           QStringList& text, QString& reason) const;
    bool schedule_detail_text(gateway_connection& database, QString& text, int patient_id,
                              QString& reason) const;

private:
    void read_detail_row(const result_set& detail, int row);
    procedure_call add_call();
    procedure_call update_call();
};

// Whether a patient exists and may be seen; false with "Patient not found." otherwise.
bool patient_exists_by_id(gateway_connection& database, int patient_id, QString& reason);

// Calls, one builder per procedure.
procedure_call sp_patient_check_if_exists_call(const QString& last_name, const QString& first_name,
                                               const QDate& dob);
procedure_call sp_patient_del_call(int patient_id);
procedure_call sp_patient_update_primary_doctor_call(int patient_id, int owner_user_id);
procedure_call sp_patient_get_detail_by_patient_id_call(int patient_id);
procedure_call sp_patient_get_obstetrical_info_by_patient_id_call(int patient_id);
procedure_call sp_patient_get_insurance_information_by_patient_id_call(int patient_id);
procedure_call sp_patient_get_basic_info_call(int patient_id);
procedure_call sp_patient_get_detail_by_name_call(const QString& last_name,
                                                  const QString& first_name);
procedure_call sp_patient_find_by_name_call(const QString& last_name, const QString& first_name);
procedure_call sp_patient_check_if_exists_by_id_call(int patient_id);
procedure_call sp_patient_select_detail_to_schedule_call(int patient_id);
procedure_call sp_appointment_get_by_patient_id_call(int patient_id);
procedure_call sp_patient_select_insurance_info_call(int patient_id);
procedure_call sp_patient_add_insurance_info_call(const Tinsurance_info& insurance,
                                                  const QString& exp_date);
procedure_call sp_patient_update_insurance_info_call(const Tinsurance_info& insurance,
                                                     const QString& exp_date);
procedure_call sp_patient_del_insurance_info_call(int patient_id, int insurance_company_id,
                                                  const QString& ins_number);

} // namespace quillchart
