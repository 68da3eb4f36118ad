#pragma once

// The bill of a visit and its calls: save, correct, delete, finish, mark as waiting; the
// statements of the billing lists, the bill detail and the code lookups; and the texts the
// billing lists show. No widgets: the windows sit on top of this.

#include "common/gateway_unit.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>

namespace quillchart {

// The values the server keeps in "status". 0 and 10 both mean the bill is not finished.
enum class bill_status { open = 0, billed = 1, waiting = 10 };

// Which code table a lookup searches: the server's numbering of the two searches.
enum class code_table { none = 0, cpt_code = 1, hcpcs = 2, icd9diag = 3 };
// Which code an item check reads: the server's numbering of the item check.
enum class code_item { procedure = 1, diagnosis = 2, supply = 3 };

// "cpt_code" 1, "hcpcs" 2, "icd9diag" 3, any other name 0.
code_table code_table_of(const QString& table_name);

class TBill {
public:
    int bill_id = 0; // 0 for a bill not yet saved
    int patient_id = 0;
    int hist = 0;         // 1 Focused .. 4 Comprehensive
    int exam = 0;         // as hist
    int patient_type = 0; // 1 New, 2 Old, 3 N/A
    QDateTime start_time;
    int duration = 0; // minutes
    int decision = 0; // 1 SIMP, 3 LOW, 4 MED, 5 HIGH
    int problem = 0;  // 1 SIMP, 2 MIN, 3 LOW, 4 MED, 5 HIGH
    QString comments; // chief complaint
    QString cpt_code, cpt_info;
    QString icd_code, icd_info;
    QString spt_code, spt_info;
    bool _ink = false; // the doctor's note is handwriting
    QImage note_picture;
    QByteArray note_stream; // the handwriting payload when _ink is set
    bool note_is_ink = false;
    QStringList note_text; // the typed or recognised note when _ink is clear
    QString doctor_in;
    QDateTime closed_at;
    int status = 0;

    void clear();
    void assign(const TBill& other);
    // Reads one row by column name ("_Ink", "note_image", "note_text", ...).
    bool load_from_dataset(const result_set& rows, int row, QString& reason);
    // The start with seconds and milliseconds set to zero.
    QDateTime start_time_to_minute() const;

    bool save_new(gateway_connection& database, QString& reason);
    bool save_changes(gateway_connection& database, QString& reason);
    bool delete_bill(gateway_connection& database, QString& reason);
    bool set_as_billed(gateway_connection& database, QString& reason);
    bool set_as_waiting(gateway_connection& database, QString& reason);

    // The text summary the bill detail and the printouts show.
    QString describe() const;
    // note_picture from note_stream: a JPEG as it is, else the ink drawn; note_is_ink says
    // which. Throws when the payload is neither.
    void prepare_note_picture();
};

// Calls, one per procedure.
procedure_call sp_bill_save_info_call(const TBill& bill);
procedure_call sp_bill_save_info_ink_call(int bill_id, const QByteArray& payload);
procedure_call sp_bill_update_info_call(const TBill& bill);
procedure_call sp_bill_delete_call(int bill_id);
procedure_call sp_bill_set_as_billed_call(int bill_id);
procedure_call sp_bill_set_as_waiting_call(int bill_id);
procedure_call sp_bill_get_item_info_call(code_item item, const QString& code);
procedure_call sp_bill_search_by_code_call(code_table table, const QString& word);
procedure_call sp_bill_search_by_description_call(code_table table, const QString& word);
// Every code a code field may hold, for its recogniser.
procedure_call sp_bill_select_code_words_call(code_item item);
// date_flag: only bills that start on date.
procedure_call sp_bill_select_list_to_show_in_desktop_call(int user_id, int user_type,
                                                           bool date_flag, const QDate& date);
procedure_call sp_dx_select_detail_call(int bill_id);
procedure_call sp_insurance_select_info_to_show_in_billing_call(int patient_id);
procedure_call sp_general_get_text_help_call(int number);

// The lines the bill detail shows above describe(): the patient and the insurance rows of
// "sp_insurance_select_info_to_show_in_billing", ending with a blank line.
QString billing_patient_summary(const result_set& detail, const result_set& insurance);

inline const QString still_open_line = QStringLiteral(
    "***** -->>  The Billing Information according to this Dx is still open <<-- *****");

// What the detail memo of a billing list shows for one bill, and the bill it read.
struct billing_detail {
    QString text;
    QString icd_text;        // "ICD Info: " + icd_info, in Dx mode
    QString picture_failure; // why the handwritten note cannot be drawn
    bool found = false;
};

enum class detail_mode { billing_list, dx_history };

// Reads the bill and, for the billing lists, its patient's insurance, into bill and the
// memo text. No bill: found is false and the text says to refresh the list. A failure
// gives false with the reason (the memo then shows the refusal or failure text).
bool read_billing_detail(gateway_connection& database, int bill_id, int patient_id,
                         detail_mode mode, TBill& bill, billing_detail& detail, QString& reason);

} // namespace quillchart
