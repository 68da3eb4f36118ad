/*
 * Holds the bill of a visit and the server calls around it. TBill reads itself from a result row
 * by column name and saves, corrects, deletes and changes its status through stored procedure
 * calls built by the sp_*_call functions. describe renders it as text. read_billing_detail ties
 * these together for a detail view: it queries the bill row, loads TBill and decodes its note
 * payload into a picture. It then puts either a still-open banner or the patient and insurance
 * summary in front of describe(). Saving a handwritten bill chains a second procedure that stores
 * the ink payload under the new id.
 */
#include "billing/billing_unit.h"

#include "ink/ink_functions_unit.h"
#include "patients/short_formats_unit.h"

namespace quillchart {

namespace {

// Notes are split on this break when loaded and joined with it when saved, so a loaded note joins
// back to the same text; the summaries use it too.
const QString line_break = QStringLiteral("\r\n");

QString level_name(int level) {
    static const char* const names[] = {"Focused", "Expanded", "Detailed", "Comprehensive"};
    // Any value outside 1..4, including the default 0, gives an empty string, which describe uses
    // to skip the line.
    return level >= 1 && level <= 4 ? QLatin1String(names[level - 1]) : QString();
}

// Decision has no code 2; problem uses all five.
QString grade_name(int grade) {
    static const char* const names[] = {"SIMP", "MIN", "LOW", "MED", "HIGH"};
    // Same scheme as level_name over 1..5; for example 3 gives "LOW" and 0 gives an empty string.
    return grade >= 1 && grade <= 5 ? QLatin1String(names[grade - 1]) : QString();
}

QString date_time_text(const QDateTime& moment) {
    // An invalid moment, such as a default-constructed one, gives an empty string, so the START
    // TIME line then ends after its label.
    if (!moment.isValid())
        return {};
    return short_date_text(moment.date()) + QLatin1Char(' ') + short_time_text(moment.time());
}

} // namespace

code_table code_table_of(const QString& table_name) {
    // Exact, case-sensitive match: "CPT_CODE" gives none.
    if (table_name == QLatin1String("cpt_code"))
        return code_table::cpt_code;
    if (table_name == QLatin1String("hcpcs"))
        return code_table::hcpcs;
    if (table_name == QLatin1String("icd9diag"))
        return code_table::icd9diag;
    return code_table::none;
}

void TBill::clear() {
    *this = TBill();
}

void TBill::assign(const TBill& other) {
    *this = other;
}

bool TBill::load_from_dataset(const result_set& rows, int row, QString& reason) {
    // Cleared first so a true result always leaves reason empty; any std::exception thrown while
    // reading becomes false with the prefixed reason.
    reason.clear();
    try {
        auto number = [&](const char* column) {
            return rows.value(row, QLatin1String(column)).toInt();
        };
        auto text = [&](const char* column) {
            return rows.value(row, QLatin1String(column)).toString();
        };
        bill_id = number("bill_id");
        patient_id = number("patient_id");
        hist = number("hist");
        exam = number("exam");
        patient_type = number("patient_type");
        start_time = rows.value(row, QStringLiteral("start_time")).toDateTime();
        duration = number("duration");
        decision = number("decision");
        problem = number("problem");
        comments = text("comments");
        cpt_code = text("cpt_code");
        cpt_info = text("cpt_info");
        icd_code = text("icd_code");
        icd_info = text("icd_info");
        spt_code = text("spt_code");
        spt_info = text("spt_info");
        // Stored as an integer; any nonzero value marks the note as handwriting.
        _ink = number("_Ink") != 0;
        // Both note fields are emptied first so a reused bill never keeps the other kind of note
        // from an earlier load.
        note_stream.clear();
        note_text.clear();
        if (_ink) {
            note_stream = rows.value(row, QStringLiteral("note_image")).toByteArray();
        } else {
            const QString note = text("note_text");
            // Without this check an empty note would become a list of one empty line, because
            // splitting an empty string yields one empty element.
            if (!note.isEmpty())
                note_text = note.split(line_break);
        }
        doctor_in = text("doctor_in");
        closed_at = rows.value(row, QStringLiteral("closed_at")).toDateTime();
        status = number("status");
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to load the Billing Information.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

// Keeps the date, hour and minute and drops seconds and milliseconds: 09:41:27.350 becomes
// 09:41:00. An invalid start is returned as it is. Both save calls send this value.
QDateTime TBill::start_time_to_minute() const {
    if (!start_time.isValid())
        return start_time;
    QDateTime minute = start_time;
    minute.setTime(QTime(start_time.time().hour(), start_time.time().minute()));
    return minute;
}

bool TBill::save_new(gateway_connection& database, QString& reason) {
    // The payload is taken only for a handwritten bill. The callback gets the first procedure's
    // result; when there is a payload it returns a second call storing the bytes under the
    // returned bill_id, otherwise nullopt and nothing more runs. bill_id takes the server's id
    // only when the save succeeded.
    const QByteArray payload = _ink ? note_stream : QByteArray();
    result_set outputs;
    const bool saved = database.run_procedure(
        sp_bill_save_info_call(*this), QStringLiteral("Unabled to insert information.\r\nReason: "),
        reason,
        [&payload](const result_set& result) -> std::optional<procedure_call> {
            if (payload.isEmpty())
                return std::nullopt;
            return sp_bill_save_info_ink_call(result.value(0, QStringLiteral("bill_id")).toInt(),
                                              payload);
        },
        &outputs);
    if (saved)
        bill_id = outputs.value(0, QStringLiteral("bill_id")).toInt();
    return saved;
}

bool TBill::save_changes(gateway_connection& database, QString& reason) {
    return database.run_procedure(sp_bill_update_info_call(*this),
                                  QStringLiteral("Unabled to update the information.\r\nReason: "),
                                  reason);
}

// Delete and the two status changes act on bill_id alone, so the bill must have been loaded or
// saved first; an unsaved bill sends 0.
bool TBill::delete_bill(gateway_connection& database, QString& reason) {
    return database.run_procedure(sp_bill_delete_call(bill_id),
                                  QStringLiteral("Unable to delete the record.\r\nReason: "),
                                  reason);
}

bool TBill::set_as_billed(gateway_connection& database, QString& reason) {
    return database.run_procedure(sp_bill_set_as_billed_call(bill_id),
                                  QStringLiteral("Unable to set record as billied.\r\nReason: "),
                                  reason);
}

bool TBill::set_as_waiting(gateway_connection& database, QString& reason) {
    return database.run_procedure(
        sp_bill_set_as_waiting_call(bill_id),
        QStringLiteral("Unable to set record as waiting for billing side.\r\nReason: "), reason);
}

QString TBill::describe() const {
    // Lines for unset or out-of-range codes are skipped together with their blank separator; with
    // hist 2 and exam 0 the text starts "Hist: Expanded", a blank line, and no Exam line.
    QStringList lines;
    const QString blank;
    if (!level_name(hist).isEmpty())
        lines << QStringLiteral("Hist: ") + level_name(hist) << blank;
    if (!level_name(exam).isEmpty())
        lines << QStringLiteral("Exam: ") + level_name(exam) << blank;
    // The patient type has no blank after it, so it runs straight into the START TIME line.
    static const char* const patient_types[] = {"Patient New", "Patient Old", "Patient N/A"};
    if (patient_type >= 1 && patient_type <= 3)
        lines << QLatin1String(patient_types[patient_type - 1]);
    lines << QStringLiteral("START TIME: ") + date_time_text(start_time);
    lines << QStringLiteral("DURATION: ") + QString::number(duration) + QStringLiteral(" Mins")
          << blank;
    // Decision 2 is skipped here even though grade_name would give "MIN" for it.
    if (decision != 2 && !grade_name(decision).isEmpty())
        lines << QStringLiteral("Decision: ") + grade_name(decision) << blank;
    if (!grade_name(problem).isEmpty())
        lines << QStringLiteral("Problem: ") + grade_name(problem) << blank;
    // Comments and each info field go in as one element each, so line breaks inside them stay
    // where they are until the join.
    lines << QStringLiteral("COMPLAINTS:") << comments << blank;
    lines << QStringLiteral("Procedure Code: ") + cpt_code << QStringLiteral("Added Info:")
          << cpt_info << blank;
    lines << QStringLiteral("ICD: ") + icd_code << QStringLiteral("Added Info:") << icd_info
          << blank;
    lines << QStringLiteral("HCPCS: ") + spt_code << QStringLiteral("Added Info:") << spt_info
          << blank;
    lines << QStringLiteral("Doctor: ") + doctor_in;
    // A handwritten note is a picture, not text, so only a typed note adds lines, one element per
    // stored line.
    if (!_ink)
        lines << QStringLiteral("Doctor Note:") << note_text;
    lines << blank;
    // The final blank element makes the text end with a line break.
    return lines.join(line_break);
}

void TBill::prepare_note_picture() {
    // An empty payload leaves note_picture and note_is_ink as they were; read_billing_detail
    // clears the bill before loading, so there they are still the defaults.
    if (note_stream.isEmpty())
        return;
    const auto bytes = ink::bytes_of(note_stream);
    // Anything that is not a JPEG goes to the ink decoder, and an exception from it reaches the
    // caller.
    if (ink::is_jpeg(bytes)) {
        note_picture = ink::jpeg_to_bitmap(bytes);
        note_is_ink = false;
    } else {
        note_picture = ink::ink_to_bitmap(bytes);
        note_is_ink = true;
    }
}

procedure_call sp_bill_save_info_call(const TBill& bill) {
    // Named parameters for the insert. The start is cut to the minute. For a handwritten bill the
    // note text is sent empty, because its payload follows in the second ink call. bill_id is an
    // output, read back by save_new.
    return std::move(procedure_call(QStringLiteral("sp_bill_save_info"))
                         .in_group_one()
                         .integer(bill.patient_id, QStringLiteral("@patient_id"))
                         .integer(bill.hist, QStringLiteral("@hist"))
                         .integer(bill.exam, QStringLiteral("@exam"))
                         .integer(bill.patient_type, QStringLiteral("@patient_type"))
                         .date_time(bill.start_time_to_minute(), QStringLiteral("@start_time"))
                         .integer(bill.duration, QStringLiteral("@duration"))
                         .integer(bill.decision, QStringLiteral("@decision"))
                         .integer(bill.problem, QStringLiteral("@problem"))
                         .text(bill.cpt_code, QStringLiteral("@cpt_code"))
                         .text(bill.cpt_info, QStringLiteral("@cpt_info"))
                         .text(bill.icd_code, QStringLiteral("@icd_code"))
                         .text(bill.icd_info, QStringLiteral("@icd_info"))
                         .text(bill.spt_code, QStringLiteral("@spt_code"))
                         .text(bill.spt_info, QStringLiteral("@spt_info"))
                         .integer(bill._ink ? 1 : 0, QStringLiteral("@_ink"))
                         .text(bill.doctor_in, QStringLiteral("@doctor_in"))
                         .text(bill.comments, QStringLiteral("@comments"))
                         .integer(bill.status, QStringLiteral("@status"))
                         .text(bill._ink ? QString() : bill.note_text.join(line_break),
                               QStringLiteral("@note_text"))
                         .output(QStringLiteral("@str_result"), sql_type::text)
                         .output(QStringLiteral("@bill_id"), sql_type::integer));
}

procedure_call sp_bill_save_info_ink_call(int bill_id, const QByteArray& payload) {
    // Positional parameters with no names and no output; save_new builds it only when there is a
    // payload.
    return std::move(
        procedure_call(QStringLiteral("sp_bill_save_info_ink")).integer(bill_id).bytes(payload));
}

procedure_call sp_bill_update_info_call(const TBill& bill) {
    // The update carries no patient, ink flag, doctor, status or note, so a correction through
    // save_changes cannot change those fields.
    return std::move(procedure_call(QStringLiteral("sp_bill_update_info"))
                         .in_group_one()
                         .integer(bill.bill_id, QStringLiteral("@bill_id"))
                         .integer(bill.hist, QStringLiteral("@hist"))
                         .integer(bill.exam, QStringLiteral("@exam"))
                         .integer(bill.patient_type, QStringLiteral("@patient_type"))
                         .date_time(bill.start_time_to_minute(), QStringLiteral("@start_time"))
                         .integer(bill.duration, QStringLiteral("@duration"))
                         .integer(bill.decision, QStringLiteral("@decision"))
                         .integer(bill.problem, QStringLiteral("@problem"))
                         .text(bill.cpt_code, QStringLiteral("@cpt_code"))
                         .text(bill.cpt_info, QStringLiteral("@cpt_info"))
                         .text(bill.icd_code, QStringLiteral("@icd_code"))
                         .text(bill.icd_info, QStringLiteral("@icd_info"))
                         .text(bill.spt_code, QStringLiteral("@spt_code"))
                         .text(bill.spt_info, QStringLiteral("@spt_info"))
                         .text(bill.comments, QStringLiteral("@comments"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

namespace {

procedure_call bill_id_call(const char* procedure, int bill_id) {
    // Shared shape of the delete and status calls: the bill id in, the result text out.
    return std::move(procedure_call(QLatin1String(procedure))
                         .in_group_one()
                         .integer(bill_id, QStringLiteral("@bill_id"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

} // namespace

procedure_call sp_bill_delete_call(int bill_id) {
    return bill_id_call("sp_bill_delete", bill_id);
}

procedure_call sp_bill_set_as_billed_call(int bill_id) {
    return bill_id_call("sp_bill_set_as_billed", bill_id);
}

procedure_call sp_bill_set_as_waiting_call(int bill_id) {
    return bill_id_call("sp_bill_set_as_waiting", bill_id);
}

procedure_call sp_bill_get_item_info_call(code_item item, const QString& code) {
    // Positional parameters; the enum goes as its integer value, so code_item::supply is sent as
    // 3.
    return std::move(
        procedure_call(QStringLiteral("sp_bill_get_item_info")).integer(int(item)).text(code));
}

procedure_call sp_bill_search_by_code_call(code_table table, const QString& word) {
    // code_table travels as its number, e.g. hcpcs as 2; none sends 0.
    return std::move(
        procedure_call(QStringLiteral("sp_bill_search_by_code")).integer(int(table)).text(word));
}

procedure_call sp_bill_search_by_description_call(code_table table, const QString& word) {
    return std::move(procedure_call(QStringLiteral("sp_bill_search_by_description"))
                         .integer(int(table))
                         .text(word));
}

procedure_call sp_bill_select_code_words_call(code_item item) {
    return std::move(
        procedure_call(QStringLiteral("sp_bill_select_code_words")).integer(int(item)));
}

procedure_call sp_bill_select_list_to_show_in_desktop_call(int user_id, int user_type,
                                                           bool date_flag, const QDate& date) {
    // The flag is sent as 1 or 0, and the date is sent whether or not the flag is set.
    return std::move(procedure_call(QStringLiteral("sp_bill_select_list_to_show_in_desktop"))
                         .integer(user_id)
                         .integer(user_type)
                         .integer(date_flag ? 1 : 0)
                         .date(date));
}

procedure_call sp_dx_select_detail_call(int bill_id) {
    return std::move(procedure_call(QStringLiteral("sp_dx_select_detail")).integer(bill_id));
}

procedure_call sp_insurance_select_info_to_show_in_billing_call(int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_insurance_select_info_to_show_in_billing"))
                         .integer(patient_id));
}

procedure_call sp_general_get_text_help_call(int number) {
    return std::move(procedure_call(QStringLiteral("sp_general_get_text_help")).integer(number));
}

QString billing_patient_summary(const result_set& detail, const result_set& insurance) {
    QStringList lines;
    auto text = [&detail](const char* column) {
        return detail.value(0, QLatin1String(column)).toString();
    };
    // First and middle names are joined and trimmed before the last name, so a missing middle name
    // leaves one blank: "Ann", "" and "Lee" give "Ann Lee".
    lines << QStringLiteral("PATIENT NAME: ") +
                 (text("first_name") + QLatin1Char(' ') + text("middle_name")).trimmed() +
                 QLatin1Char(' ') + text("last_name");
    lines << QStringLiteral("DOB: ") +
                 short_date_text(detail.value(0, QStringLiteral("dob")).toDateTime().date());
    // 0 prints M and 1 prints F; any other value prints no SEX line.
    const int sex = detail.value(0, QStringLiteral("sex")).toInt();
    if (sex == 0)
        lines << QStringLiteral("SEX: M");
    else if (sex == 1)
        lines << QStringLiteral("SEX: F");
    lines << QString() << QStringLiteral("INSURANCE INFO:");
    // One block per insurance row, each closed by "---"; a row with default_comp 1 is headed
    // "Primary Company".
    for (int row = 0; row < insurance.row_count(); ++row) {
        auto value = [&](const char* column) {
            return insurance.value(row, QLatin1String(column)).toString();
        };
        if (insurance.value(row, QStringLiteral("default_comp")).toInt() == 1)
            lines << QStringLiteral("Primary Company");
        lines << QStringLiteral("NAME/NUMBER: ") + value("_name") + QLatin1Char('/') +
                     value("insurance_number");
        lines << QStringLiteral("EXP DATE: ") + value("exp_date");
        lines << QStringLiteral("RELATIONSHIP BETWEEN INSURED-PATIENT: ") + value("_name_1");
        lines << QStringLiteral("INSURED NAME: ") + value("insured_name");
        lines << QStringLiteral("CO-PAY: ") + value("co_pay") + QStringLiteral(" PER CENT: ") +
                     value("percent");
        lines << QStringLiteral("---");
    }
    if (insurance.empty())
        lines << QStringLiteral("THIS PATIENT HAS NO INSURANCE INFORMATION");
    lines << QString();
    // The trailing break makes the describe() text that follows start on its own line, after the
    // blank line from the empty last element.
    return lines.join(line_break) + line_break;
}

bool read_billing_detail(gateway_connection& database, int bill_id, int patient_id,
                         detail_mode mode, TBill& bill, billing_detail& detail, QString& reason) {
    // Both outputs are reset first so a caller reusing them never sees values from an earlier
    // bill.
    detail = billing_detail();
    reason.clear();
    const QString failure = QStringLiteral("Unable to show the detail information.\r\nReason: ");
    result_set rows;
    if (!database.open_query(sp_dx_select_detail_call(bill_id), rows, failure, reason))
        return false;
    // No row is still a success: found stays false, the text asks for a refresh, and bill is left
    // untouched because it is cleared only after this check.
    if (rows.empty()) {
        detail.text =
            QStringLiteral("Detail Information not found. Please refresh the Billing List.");
        return true;
    }
    // Clearing first matters because load_from_dataset does not touch note_picture or note_is_ink.
    bill.clear();
    if (!bill.load_from_dataset(rows, 0, reason))
        return false;
    // A note that cannot be decoded does not fail the read; the bill text is still shown.
    try {
        bill.prepare_note_picture();
    } catch (const std::exception& error) {
        // The memo still shows the bill; the window tells why its note cannot be drawn.
        bill.note_picture = QImage();
        detail.picture_failure = exception_text(error);
    }
    detail.found = true;
    // Dx history shows the banner only for open or waiting bills and skips the insurance query;
    // the billing lists query the insurance of the patient_id passed in, not the bill's own.
    if (mode == detail_mode::dx_history) {
        if (bill.status == int(bill_status::open) || bill.status == int(bill_status::waiting))
            detail.text = still_open_line + line_break + line_break;
        detail.icd_text = QStringLiteral("ICD Info: ") + bill.icd_info;
    } else {
        result_set insurance;
        if (!database.open_query(sp_insurance_select_info_to_show_in_billing_call(patient_id),
                                 insurance, failure, reason))
            return false;
        detail.text = billing_patient_summary(rows, insurance);
    }
    // describe() is appended in both modes, after the banner or the patient summary.
    detail.text += bill.describe();
    return true;
}

} // namespace quillchart
