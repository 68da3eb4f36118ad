#pragma once

#include "common/gateway_unit.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// What the patient windows read and change besides the record: the patient list, the lists
// of their drop-downs, and the sharing of a patient between doctors.

namespace quillchart {

enum class patient_list_mode { by_last_name = 0, by_dob = 1, by_file_id = 2 };

procedure_call sp_patient_select_list_by_last_name_call(const QString& last_name);
procedure_call sp_patient_select_list_by_DOB_call(const QDate& dob);
procedure_call sp_patient_select_list_by_patient_file_id_call(const QString& file_id);

// The visible patients by the chosen criterion; false with "Invalid selection criteria."
// for an unknown mode, or with "Unable to show the patients information.\r\nReason: ".
bool show_patient_list(gateway_connection& database, int mode, const QString& last_name,
                       const QDate& dob, const QString& file_id, result_set& list, QString& reason);

// The row of a result whose integer column holds the value, or -1.
int row_with_value(const result_set& result, const QString& column, int value);

// "last first", or the login when both names are empty.
QString doctor_display_name(const result_set& doctors, int row);

// Names of a drop-down with the keys kept beside them by position.
struct keyed_names {
    QStringList names;
    QVector<int> ids;
};

bool load_doctor_list(gateway_connection& database, keyed_names& doctors, QString& reason);
bool load_pharmacy_names(gateway_connection& database, QStringList& names, QString& reason);
bool load_ethnicity_names(gateway_connection& database, QStringList& names, QString& reason);
bool load_insurance_company_names(gateway_connection& database, QStringList& names,
                                  QString& reason);

procedure_call sp_user_get_list_by_user_type_call(int user_type);
procedure_call sp_pharmacy_select_name_list_call();
procedure_call sp_general_select_ethnicity_list_call();
procedure_call sp_insurance_comp_select_name_call();

// Sharing.
procedure_call sp_patient_get_doctor_sharing_list_call(int patient_id);
procedure_call sp_user_get_doctor_list_to_share_call(int primary_doctor_id);
procedure_call sp_patient_add_user_to_sharing_list_call(int patient_id, int user_id);
procedure_call sp_patient_del_user_from_sharing_list_call(int patient_id, int doctor_id);
procedure_call sp_patient_set_open_file_call(int patient_id);
procedure_call sp_patient_set_closed_file_call(int patient_id);

bool read_sharing_list(gateway_connection& database, int patient_id, result_set& sharing,
                       QString& reason);
bool read_doctors_to_share(gateway_connection& database, int primary_doctor_id, result_set& doctors,
                           QString& reason);
// Each change runs in a transaction of its own; a refusal by the server rolls it back.
bool add_doctor_to_sharing(gateway_connection& database, int patient_id, int user_id,
                           QString& reason);
bool remove_doctor_from_sharing(gateway_connection& database, int patient_id, int doctor_id,
                                QString& reason);
bool set_open_file(gateway_connection& database, int patient_id, bool open, QString& reason);

} // namespace quillchart
