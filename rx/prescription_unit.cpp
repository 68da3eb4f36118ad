/*
 * Holds the prescription record's logic and the stored-procedure calls around it.
 * TPrescription::load reads one result row, turning stored codes into the words printed on the
 * form, and sp_rx_save_call turns those words back into codes, so the two mappings for duration,
 * total, refills and substitution must change together. save runs sp_rx_save, the ink save and the
 * patient medicine entry in one transaction and rolls back on any failure. The other free
 * functions check and format prescription text, match ingredients against allergies, and build
 * procedure_call values for the drug, diagnosis, to-do and patient procedures, with drug queries
 * keyed by drug_kind.
 */
#include "rx/prescription_unit.h"

#include "common/user_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_recognizers.h"

#include <QRegularExpression>
#include <QSet>

namespace quillchart {

namespace {

// Multi-line fields are stored with CRLF between lines, and lines_of reads back any line-break
// style.
QString joined(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n"));
}

// Empty text gives no lines rather than one empty line, so empty stored fields load as empty
// lists.
QStringList lines_of(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.isEmpty() ? QStringList() : text.split(breaks);
}

// Reads the named column of one row as text.
QString text_of(const result_set& rows, int row, const char* column) {
    return rows.value(row, QLatin1String(column)).toString();
}

int integer_of(const result_set& rows, int row, const char* column) {
    return rows.value(row, QLatin1String(column)).toInt();
}

} // namespace

// Copies the configured margins, width and height into a page geometry.
rx_page_geometry rx_page_geometry::from_configuration(const TCFG& configuration) {
    return {configuration.rx_page_margen_left, configuration.rx_page_margen_right,
            configuration.rx_page_margen_top,  configuration.rx_page_margen_bottom,
            configuration.rx_page_width,       configuration.rx_page_height};
}

// Only the US database choice selects the US kind; any other choice is treated as Canadian.
drug_kind drug_kind_of(const TCFG& configuration) {
    return configuration.drug_database == drug_database_choice::us ? drug_kind::us
                                                                   : drug_kind::canada;
}

// Resets the record to a default-constructed one; load restores page and show_doctor_info around
// this reset itself.
void TPrescription::clear() {
    *this = TPrescription();
    refills.clear();
    total_.clear();
    include_drug_information = false;
    show_doctor_info = false;
}

// Fills the record from row row of a prescription query, keeping the current page geometry and
// header flag. reason is cleared on entry; an exception makes it return false with reason set.
bool TPrescription::load(const result_set& rows, int row, QString& reason, bool ink_pure) {
    reason.clear();
    try {
        const rx_page_geometry keep_page = page;
        const bool keep_header = show_doctor_info;
        clear();
        page = keep_page;
        show_doctor_info = keep_header;
        patient_id = integer_of(rows, row, "patient_id");
        doctor_name = text_of(rows, row, "doctor_name");
        drug_information = lines_of(text_of(rows, row, "drug_information"));
        doctor_address = lines_of(text_of(rows, row, "doctor_address"));
        patient_address = lines_of(text_of(rows, row, "patient_address"));
        doctor_phone = text_of(rows, row, "doctor_phone");
        doctor_fax = text_of(rows, row, "doctor_fax");
        patient_name = text_of(rows, row, "patient_name");
        patient_dob = rows.value(row, QStringLiteral("patient_dob")).toDateTime();
        rx_date = rows.value(row, QStringLiteral("_date")).toDateTime();
        // Flags are stored as integers and only 1 counts as set; any other value reads as false.
        notes_ink = integer_of(rows, row, "notes_ink") == 1;
        notes_text = lines_of(text_of(rows, row, "notes_as_text"));
        number = text_of(rows, row, "number");
        number_ = text_of(rows, row, "number_");
        ac = integer_of(rows, row, "ac") == 1;
        pc = integer_of(rows, row, "pc") == 1;
        ut_dir = integer_of(rows, row, "ut_dir") == 1;
        duration = text_of(rows, row, "duration");
        // A duration of exactly "1" picks the singular word. For example, "1" with code 2 gives
        // "week", "3" with code 2 gives "weeks", and an unknown code leaves the unit empty.
        const bool one = duration == QLatin1String("1");
        switch (integer_of(rows, row, "duration_")) {
        case 1:
            duration_unit = one ? QStringLiteral("day") : QStringLiteral("days");
            break;
        case 2:
            duration_unit = one ? QStringLiteral("week") : QStringLiteral("weeks");
            break;
        case 3:
            duration_unit = one ? QStringLiteral("month") : QStringLiteral("months");
            break;
        default:
            duration_unit.clear();
        }
        total_qty = text_of(rows, row, "total_qty");
        // Code 1 means a sufficient quantity; every other code reads as prn, which direction_lines
        // prints together with total_qty.
        total_ = integer_of(rows, row, "total_") == 1 ? QStringLiteral("Sufficient quantity")
                                                      : QStringLiteral("prn");
        fill = text_of(rows, row, "fill");
        interval = text_of(rows, row, "_interval");
        refills = text_of(rows, row, "refills");
        // A stored "0" or empty refill count shows as "None"; sp_rx_save_call writes "None" back
        // as "0".
        if (refills == QLatin1String("0") || refills.isEmpty())
            refills = QStringLiteral("None");
        include_drug_instruction = integer_of(rows, row, "include_drug_instruction") == 1;
        // One column holds both substitution choices: 1 means do not substitute, 2 means may
        // substitute, and anything else means neither.
        const int substitution = integer_of(rows, row, "do_not_subtitute");
        do_not_substitute = substitution == 1;
        may_substitute = substitution == 2;
        include_drug_information = integer_of(rows, row, "include_drug_information") == 1;
        include_dea_no = integer_of(rows, row, "include_dea_no") == 1;
        dea_no = text_of(rows, row, "dea_no");
        signature = rows.value(row, QStringLiteral("doctor_signature")).toByteArray();
        notes_image = rows.value(row, QStringLiteral("notes_as_image")).toByteArray();
        // Pictures are decoded last because render_pictures works from the signature and
        // notes_image just read.
        render_pictures(ink_pure);
        return true;
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unabld to load information from datase.\r\nReason: ") +
                 exception_text(error);
        return false;
    }
}

// Decodes the stored notes and signature bytes into images. ink_pure forces ink decoding;
// otherwise bytes recognised as JPEG are decoded as JPEG and anything else as ink. An empty
// payload leaves its image null.
void TPrescription::render_pictures(bool ink_pure) {
    notes_picture = QImage();
    signature_picture = QImage();
    if (!notes_image.isEmpty()) {
        const auto bytes = ink::bytes_of(notes_image);
        notes_are_ink = ink_pure || !ink::is_jpeg(bytes);
        notes_picture = notes_are_ink ? ink::ink_to_bitmap(bytes) : ink::jpeg_to_bitmap(bytes);
    }
    if (!signature.isEmpty()) {
        const auto bytes = ink::bytes_of(signature);
        signature_is_ink = ink_pure || !ink::is_jpeg(bytes);
        if (signature_is_ink) {
            signature_picture = ink::ink_to_bitmap(bytes);
            // Only an ink signature records its absolute extent as right and lower edge; a JPEG
            // signature leaves those fields unchanged.
            const ink::Extent extent = ink::ink_extent(bytes, ink::ExtentMode::absolute);
            signature_right = qint32(extent.x);
            signature_lower_edge = qint32(extent.y);
        } else {
            signature_picture = ink::jpeg_to_bitmap(bytes);
        }
    }
}

// Saves the record and its related rows inside one transaction and gives rx_id the new id only
// after the commit. reason is cleared on entry, and any failure returns false with reason set.
bool TPrescription::save(QString& reason, gateway_connection& database,
                         const QString& medicine_text, int status, int* rx_id) const {
    reason.clear();
    if (!database.start_transaction(reason))
        return false;
    try {
        const result_set outputs = database.execute(sp_rx_save_call(*this, status));
        // sp_rx_save reports a refusal through its str_result output, and a non-empty value undoes
        // the transaction.
        const QString str_result = outputs.value(0, QStringLiteral("str_result")).toString();
        if (!str_result.isEmpty()) {
            database.rollback_transaction();
            reason = str_result;
            return false;
        }
        const int new_id = outputs.value(0, QStringLiteral("rx_id")).toInt();
        // The notes bytes go with the ink save only when the notes are ink; the signature is
        // passed as it is. The call is skipped when both are empty.
        const QByteArray first = notes_ink ? notes_image : QByteArray();
        if (!first.isEmpty() || !signature.isEmpty())
            database.execute(sp_rx_save_ink_call(new_id, first, signature));
        // The lines of medicine_text before its DIN or NDC line become a medicine entry for the
        // patient; text that reduces to nothing adds no entry.
        const QString medicine = medicine_from_drug_text(medicine_text);
        if (!medicine.isEmpty()) {
            const result_set added =
                database.execute(sp_patient_add_medicine_call(patient_id, medicine));
            const QString refusal = added.value(0, QStringLiteral("str_result")).toString();
            if (!refusal.isEmpty()) {
                database.rollback_transaction();
                reason = QStringLiteral("Unable to save the medicine information.\r\nReason: ") +
                         refusal;
                return false;
            }
        }
        // A failed commit is also rolled back, and reason holds the commit failure.
        if (!database.commit_transaction(reason)) {
            database.rollback_transaction();
            return false;
        }
        if (rx_id)
            *rx_id = new_id;
        return true;
    } catch (const std::exception& error) {
        // An exception from any call above ends in a rollback and a reason built from the
        // exception text.
        database.rollback_transaction();
        reason = QStringLiteral("Unable to save prescription.\r\nReason: ") + exception_text(error);
        return false;
    }
}

// Inverts the unit words that load produces. Prefix matching gives 1 for "day" or "days", 2 for
// weeks, 3 for months, and 0 for anything else, including an empty unit.
int duration_code(const QString& unit) {
    if (unit.startsWith(QLatin1String("day")))
        return 1;
    if (unit.startsWith(QLatin1String("week")))
        return 2;
    if (unit.startsWith(QLatin1String("month")))
        return 3;
    return 0;
}

// do_not_substitute wins when both flags are set.
int substitution_code(const TPrescription& rx) {
    return rx.do_not_substitute ? 1 : rx.may_substitute ? 2 : 0;
}

// Keeps the lines before the first one starting with "DIN:" or "NDC:", joins them with spaces and
// collapses whitespace. For example, "Brand X 10 mg\r\nDIN: 123" gives "Brand X 10 mg"; text
// without such a line is kept whole.
QString medicine_from_drug_text(const QString& text) {
    QStringList kept;
    for (const QString& line : lines_of(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("DIN:")) || trimmed.startsWith(QLatin1String("NDC:")))
            break;
        kept << line;
    }
    return kept.join(QLatin1Char(' ')).simplified();
}

// Returns a warning when only one of count and unit is filled; both empty is accepted. With a
// count of "1" the unit is rewritten in place: "days" becomes "day", "weeks" becomes "week", and
// any other non-empty unit becomes "month".
QString check_duration(const QString& count, QString& unit) {
    if (count.trimmed().isEmpty() != unit.trimmed().isEmpty())
        return QStringLiteral("Please complete the Duration.\r\n");
    if (count.trimmed() == QLatin1String("1")) {
        if (unit == QLatin1String("days"))
            unit = QStringLiteral("day");
        else if (unit == QLatin1String("weeks"))
            unit = QStringLiteral("week");
        else if (!unit.isEmpty())
            unit = QStringLiteral("month");
    }
    return {};
}

// Builds the printed direction lines. For number "2", number_ "tabs", ac set, duration "10 days",
// prn with total_qty "30" and fill "10", and refills "1", the lines are "[2 tabs] [ac]", "[10
// days] [30 QTY prn] [10/fill] " and "[1 refill]".
QStringList direction_lines(const TPrescription& rx) {
    QStringList lines;
    QString first;
    if (!rx.number.isEmpty())
        first = QStringLiteral("[") + rx.number + QLatin1Char(' ') + rx.number_ + QLatin1Char(']');
    // Only one of ac, pc and ut.dir is printed, in that order of priority.
    if (rx.ac)
        first += QStringLiteral(" [ac]");
    else if (rx.pc)
        first += QStringLiteral(" [pc]");
    else if (rx.ut_dir)
        first += QStringLiteral(" [ut.dir]");
    if (!first.isEmpty())
        lines << first;
    const bool has_duration = !rx.duration.isEmpty();
    const QString duration =
        QStringLiteral("[") + rx.duration + QLatin1Char(' ') + rx.duration_unit + QLatin1Char(']');
    QString second;
    // A non-prn total replaces quantity, fill and interval with the total text, for example "[10
    // days] [Sufficient quantity]".
    if (rx.total_ != QLatin1String("prn")) {
        second = has_duration ? duration + QStringLiteral(" [") + rx.total_ + QLatin1Char(']')
                              : QStringLiteral("[") + rx.total_ + QLatin1Char(']');
    } else {
        second = (has_duration ? duration + QLatin1Char(' ') : QString()) + QStringLiteral("[") +
                 rx.total_qty + QStringLiteral(" QTY prn] ");
        if (!rx.fill.isEmpty())
            second += QStringLiteral("[") + rx.fill + QStringLiteral("/fill] ");
        if (!rx.interval.isEmpty())
            second += QStringLiteral("[") + rx.interval + QStringLiteral("/interval]");
    }
    lines << second;
    // A stored "None" or empty value reads "no refills", "1" is singular, and any other count adds
    // " refills".
    const QString refills =
        rx.refills == QLatin1String("None") || rx.refills.isEmpty() ? QStringLiteral("no refills")
        : rx.refills == QLatin1String("1")                          ? QStringLiteral("1 refill")
                                           : rx.refills + QStringLiteral(" refills");
    lines << QStringLiteral("[") + refills + QLatin1Char(']');
    if (rx.include_drug_instruction)
        lines << QStringLiteral("Include Drug Instructions. ");
    if (rx.do_not_substitute)
        lines << QStringLiteral("Do not Substitute.");
    else if (rx.may_substitute)
        lines << QStringLiteral("May Substitute.");
    return lines;
}

// Drops a trailing "ext" or "ext." with no number after it, ignoring case, so "123-4567 Ext."
// gives "123-4567". A phone with an extension number is returned unchanged.
QString printed_phone(const QString& phone) {
    static const QRegularExpression empty_extension(QStringLiteral("\\s*\\bext\\.?\\s*$"),
                                                    QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = empty_extension.match(phone);
    return match.hasMatch() ? phone.left(match.capturedStart()).trimmed() : phone;
}

// Returns the first ingredient and allergy, both trimmed, that share a significant word. Words are
// lower-cased runs of letters and digits of three or more characters, minus the salt and joining
// words below, so "AMOXICILLIN SODIUM" matches "amoxicillin" while "sodium chloride" and "sodium
// bicarbonate" do not match.
std::optional<allergy_match> find_allergy_match(const QStringList& ingredients,
                                                const QStringList& allergies) {
    static const QSet<QString> salt_words = {
        QStringLiteral("acid"),         QStringLiteral("sodium"),
        QStringLiteral("potassium"),    QStringLiteral("calcium"),
        QStringLiteral("magnesium"),    QStringLiteral("hydrochloride"),
        QStringLiteral("hydrobromide"), QStringLiteral("phosphate"),
        QStringLiteral("sulfate"),      QStringLiteral("sulphate"),
        QStringLiteral("tartrate"),     QStringLiteral("succinate"),
        QStringLiteral("maleate"),      QStringLiteral("citrate"),
        QStringLiteral("acetate"),      QStringLiteral("besylate"),
        QStringLiteral("mesylate"),     QStringLiteral("fumarate"),
        QStringLiteral("monohydrate"),  QStringLiteral("dihydrate"),
        QStringLiteral("trihydrate"),   QStringLiteral("anhydrous"),
        QStringLiteral("hyclate"),      QStringLiteral("bromide"),
        QStringLiteral("chloride"),     QStringLiteral("and")};
    static const QRegularExpression non_letters(QStringLiteral("[^\\p{L}\\p{N}]+"));
    auto words_of = [](const QString& text) {
        QSet<QString> words;
        for (const QString& word : text.toLower().split(non_letters, Qt::SkipEmptyParts))
            if (word.size() >= 3 && !salt_words.contains(word))
                words.insert(word);
        return words;
    };
    // Ingredients are tried in order and, for each one, allergies in order; empty lists give
    // nullopt.
    for (const QString& ingredient : ingredients) {
        const QSet<QString> ingredient_words = words_of(ingredient);
        for (const QString& allergy : allergies)
            if (ingredient_words.intersects(words_of(allergy)))
                return allergy_match{ingredient.trimmed(), allergy.trimmed()};
    }
    return std::nullopt;
}

// The signature bytes stored with a prescription are the user's signature payload.
QByteArray rx_doctor_signature(const TUser& user) {
    return user.signature_payload();
}

// Calls ------------------------------------------------------------------------------------

procedure_call sp_rx_save_call(const TPrescription& rx, int status) {
    // Builds sp_rx_save with named parameters, ending with the rx_id and str_result outputs that
    // save reads.
    procedure_call call(QStringLiteral("sp_rx_save"));
    call.in_group_one()
        .integer(rx.patient_id, QStringLiteral("@patient_id"))
        .text(rx.doctor_name, QStringLiteral("@doctor_name"))
        .text(joined(rx.drug_information), QStringLiteral("@drug_information"))
        .text(joined(rx.doctor_address), QStringLiteral("@doctor_address"))
        .text(joined(rx.patient_address), QStringLiteral("@patient_address"))
        .text(rx.doctor_phone, QStringLiteral("@doctor_phone"))
        .text(rx.doctor_fax, QStringLiteral("@doctor_fax"))
        .text(rx.patient_name, QStringLiteral("@patient_name"));
    // An invalid date of birth is sent as a typed SQL null rather than as an invalid date.
    if (rx.patient_dob.isValid())
        call.date_time(rx.patient_dob, QStringLiteral("@patient_dob"));
    else
        call.null_value(sql_type::date_time, QStringLiteral("@patient_dob"));
    // The codes here invert load: the unit word goes through duration_code, "prn" becomes total
    // code 0 and anything else 1, "None" refills become "0", and the two substitution flags become
    // one code.
    call.date_time(rx.rx_date, QStringLiteral("@date"))
        .integer(rx.notes_ink ? 1 : 0, QStringLiteral("@notes_ink"))
        .text(joined(rx.notes_text), QStringLiteral("@notes_as_text"))
        .text(rx.number, QStringLiteral("@number"))
        .text(rx.number_, QStringLiteral("@number_"))
        .integer(rx.ac ? 1 : 0, QStringLiteral("@ac"))
        .integer(rx.pc ? 1 : 0, QStringLiteral("@pc"))
        .integer(rx.ut_dir ? 1 : 0, QStringLiteral("@ut_dir"))
        .text(rx.duration, QStringLiteral("@duration"))
        .integer(duration_code(rx.duration_unit), QStringLiteral("@duration_"))
        .text(rx.total_qty, QStringLiteral("@total_qty"))
        .integer(rx.total_ == QLatin1String("prn") ? 0 : 1, QStringLiteral("@total_"))
        .text(rx.fill, QStringLiteral("@fill"))
        .text(rx.interval, QStringLiteral("@_interval"))
        .text(rx.refills == QLatin1String("None") ? QStringLiteral("0") : rx.refills,
              QStringLiteral("@refills"))
        .integer(rx.include_drug_instruction ? 1 : 0, QStringLiteral("@include_drug_instruction"))
        .integer(substitution_code(rx), QStringLiteral("@do_not_subtitute"))
        .integer(rx.include_drug_information ? 1 : 0, QStringLiteral("@include_drug_information"))
        .integer(rx.include_dea_no ? 1 : 0, QStringLiteral("@include_dea_no"))
        .text(rx.dea_no, QStringLiteral("@dea_no"))
        .integer(status, QStringLiteral("@status"))
        .output(QStringLiteral("@rx_id"), sql_type::integer)
        .output(QStringLiteral("@str_result"), sql_type::text);
    return call;
}

// Positional parameters: the prescription id, then the notes ink and the signature bytes in the
// order save passes them.
procedure_call sp_rx_save_ink_call(int rx_id, const QByteArray& first, const QByteArray& second) {
    return std::move(
        procedure_call(QStringLiteral("sp_rx_save_ink")).integer(rx_id).bytes(first).bytes(second));
}

procedure_call sp_rx_select_history_call(int patient_id) {
    return std::move(procedure_call(QStringLiteral("sp_rx_select_history")).integer(patient_id));
}

procedure_call sp_rx_get_detail_call(int rx_id) {
    return std::move(procedure_call(QStringLiteral("sp_rx_get_detail")).integer(rx_id));
}

procedure_call sp_rx_set_status_call(int rx_id, int new_status) {
    return std::move(procedure_call(QStringLiteral("sp_rx_set_status"))
                         .in_group_one()
                         .integer(rx_id, QStringLiteral("@rx_id"))
                         .integer(new_status, QStringLiteral("@new_status"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_rx_select_last_rx_date_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_rx_select_last_rx_date")).integer(patient_id));
}

procedure_call sp_patient_select_medicines_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_select_medicines")).integer(patient_id));
}

procedure_call sp_patient_add_medicine_call(int patient_id, const QString& text) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_add_medicine")).integer(patient_id).text(text));
}

procedure_call sp_patient_select_info_to_pn_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_patient_select_info_to_pn")).integer(patient_id));
}

// Each list is sent as one CRLF-joined text.
procedure_call sp_patient_update_info_from_pn_call(int patient_id, const QStringList& allergies,
                                                   const QStringList& medicines,
                                                   const QStringList& problems) {
    return std::move(procedure_call(QStringLiteral("sp_patient_update_info_from_pn"))
                         .in_group_one()
                         .integer(patient_id, QStringLiteral("@patient_id"))
                         .text(joined(allergies), QStringLiteral("@allergies"))
                         .text(joined(medicines), QStringLiteral("@medicines"))
                         .text(joined(problems), QStringLiteral("@p_problems"))
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_dx_select_icd_info_history_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_dx_select_icd_info_history")).integer(patient_id));
}

procedure_call sp_dx_show_history_by_patient_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_dx_show_history_by_patient")).integer(patient_id));
}

procedure_call sp_dx_select_last_dx_info_call(int patient_id) {
    return std::move(
        procedure_call(QStringLiteral("sp_dx_select_last_dx_info")).integer(patient_id));
}

// Outputs to_do_id and str_result; sp_todo_save_note_ink_call takes a to_do_id together with the
// ink payload.
procedure_call sp_todo_save_note_call(int patient_id, bool ink, const QString& text) {
    return std::move(procedure_call(QStringLiteral("sp_todo_save_note"))
                         .in_group_one()
                         .integer(patient_id, QStringLiteral("@patient_id"))
                         .integer(ink ? 1 : 0, QStringLiteral("@ink"))
                         .text(text, QStringLiteral("@text"))
                         .output(QStringLiteral("@to_do_id"), sql_type::integer)
                         .output(QStringLiteral("@str_result"), sql_type::text));
}

procedure_call sp_todo_save_note_ink_call(int to_do_id, const QByteArray& payload) {
    return std::move(
        procedure_call(QStringLiteral("sp_todo_save_note_ink")).integer(to_do_id).bytes(payload));
}

procedure_call sp_todo_load_list_call() {
    return procedure_call(QStringLiteral("sp_todo_load_list"));
}

procedure_call sp_todo_load_detail_call(int to_do_id) {
    return std::move(procedure_call(QStringLiteral("sp_todo_load_detail")).integer(to_do_id));
}

procedure_call sp_todo_del_call(int to_do_id) {
    return std::move(procedure_call(QStringLiteral("sp_todo_del")).integer(to_do_id));
}

// Drug calls pass the kind as its integer value alongside the search text or key.
procedure_call sp_drugs_search_by_name_call(const QString& text, drug_kind kind) {
    return std::move(
        procedure_call(QStringLiteral("sp_drugs_search_by_name")).text(text).integer(int(kind)));
}

procedure_call sp_drugs_search_by_ingredient_call(const QString& text, drug_kind kind) {
    return std::move(procedure_call(QStringLiteral("sp_drugs_search_by_ingredient"))
                         .text(text)
                         .integer(int(kind)));
}

procedure_call sp_drugs_get_ingredients_info_call(const QString& key, drug_kind kind) {
    return std::move(procedure_call(QStringLiteral("sp_drugs_get_ingredients_info"))
                         .text(key)
                         .integer(int(kind)));
}

procedure_call sp_drugs_get_package_info_call(const QString& key, drug_kind kind) {
    return std::move(
        procedure_call(QStringLiteral("sp_drugs_get_package_info")).text(key).integer(int(kind)));
}

procedure_call sp_drugs_load_common_drug_call(drug_kind kind) {
    return std::move(
        procedure_call(QStringLiteral("sp_drugs_load_common_drug")).integer(int(kind)));
}

// The kind comes before the key here, the reverse of the search and detail calls.
procedure_call sp_drugs_add_common_drug_call(drug_kind kind, const QString& key) {
    return std::move(
        procedure_call(QStringLiteral("sp_drugs_add_common_drug")).integer(int(kind)).text(key));
}

procedure_call sp_drugs_del_common_durg_call(drug_kind kind, const QString& key) {
    return std::move(
        procedure_call(QStringLiteral("sp_drugs_del_common_durg")).integer(int(kind)).text(key));
}

procedure_call sp_drugs_select_name_words_call(drug_kind kind) {
    return std::move(
        procedure_call(QStringLiteral("sp_drugs_select_name_words")).integer(int(kind)));
}

// Fetches the kind's drug name words and installs them as the drug word list of the system
// recognisers, the list the panel's recognition field names. With no recognisers it succeeds
// without querying.
bool load_drug_word_list(gateway_connection& database, drug_kind kind, QString& reason) {
    auto& recognizers = ink::Recognizers::system();
    if (recognizers.count() == 0)
        return true;
    result_set rows;
    if (!database.open_query(sp_drugs_select_name_words_call(kind), rows,
                             QStringLiteral("Unable to read the drug names.\r\nReason: "), reason))
        return false;
    std::vector<std::string> words;
    words.reserve(std::size_t(rows.row_count()));
    for (int row = 0; row < rows.row_count(); ++row)
        words.push_back(rows.value(row, 0).toString().toStdString());
    recognizers.set_word_list(ink::word_list::drug, words);
    return true;
}

// Gives the column names and the number label for each kind; the label strings "NDC: " and "DIN: "
// are the prefixes at which medicine_from_drug_text stops.
drug_columns drug_columns_of(drug_kind kind) {
    if (kind == drug_kind::us)
        return {QStringLiteral("LISTING_SEQ_NO"),  QStringLiteral("TRADENAME"),
                QStringLiteral("LISTING_SEQ_NO"),  QStringLiteral("NDC: "),
                QStringLiteral("INGREDIENT_NAME"), QStringLiteral("_UNIT")};
    return {QStringLiteral("drug_code"),
            QStringLiteral("BRAND_NAME"),
            QStringLiteral("DRUG_IDENTIFICATION_NUMBER"),
            QStringLiteral("DIN: "),
            QStringLiteral("INGREDIENT"),
            QStringLiteral("STRENGTH_UNIT")};
}

// Accepts a trimmed name of three or more characters and otherwise returns the message to show, so
// "ab" is refused.
QString check_drug_name_search(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Please enter a Drug Name.");
    if (name.size() < 3)
        return QStringLiteral("Please enter a Drug Name bigger than 2 charanters.");
    return {};
}

// Accepts a trimmed ingredient of six or more characters, so "iron" is refused and "codeine"
// accepted.
QString check_drug_ingredient_search(const QString& text) {
    const QString ingredient = text.trimmed();
    if (ingredient.isEmpty())
        return QStringLiteral("Please enter a Drug Ingredient.");
    if (ingredient.size() <= 5)
        return QStringLiteral("Please enter a Drug Ingredient bigger than 5 charanters.");
    return {};
}

// Text reported for a product row: its name and, with include_number, a CRLF followed by the
// labelled number, such as "DIN: " and the number. medicine_from_drug_text strips that second line
// off again.
QString drug_information_text(const result_set& products, int row, drug_kind kind,
                              bool include_number) {
    const drug_columns columns = drug_columns_of(kind);
    QString text = products.value(row, columns.name).toString();
    if (include_number)
        text += QStringLiteral("\r\n") + columns.number_label +
                products.value(row, columns.number).toString();
    return text;
}

} // namespace quillchart
