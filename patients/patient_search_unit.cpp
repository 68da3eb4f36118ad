/*
 * Builds and runs the advanced patient search: it checks the criteria typed on the demographic and
 * history pages, turns each chosen criterion into one filtering server call, and runs those calls
 * in order inside one transaction. TPatient_Serach holds the criteria, which the windows fill
 * before running a search. demographic_steps and history_steps build the list of steps, and
 * run_steps seeds a working set of patients on the server, applies each step, loads the result and
 * appends what was asked to criteria_description only when the search commits. The free functions
 * split a previous result into id chunks for the server and write a result out as a tab-separated
 * text file.
 */
#include "patients/patient_search_unit.h"

#include "patients/short_formats_unit.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace quillchart {

namespace {

// History texts shorter than this are refused by take_history_criteria; an empty text is not
// checked because it means the criterion is unused.
constexpr int minimum_text_length = 3;
// A chunk is closed once its text grows past this many characters, so a chunk can run over it by
// up to one id and its separator.
constexpr int chunk_length = 1800;

// An invalid date gives a null QDateTime rather than a midnight value, so a date the chosen rule
// does not read is still passed, but empty.
QDateTime day_start(const QDate& date) {
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

// " before " + to, " after " + from or " between " + from + " and " + to.
QString period_text(int mode, const QDate& from, const QDate& to) {
    // For example, between with 3 Jan and 9 Feb gives " between " plus both short dates.
    // date_rule::none and any unknown mode give an empty text, so the description then names no
    // period.
    switch (mode) {
    case date_rule::before:
        return QStringLiteral(" before ") + short_date_text(to);
    case date_rule::after:
        return QStringLiteral(" after ") + short_date_text(from);
    case date_rule::between:
        return QStringLiteral(" between ") + short_date_text(from) + QStringLiteral(" and ") +
               short_date_text(to);
    default:
        return {};
    }
}

// Drop-down choices that mean "no filter"; any other text filters on exactly that name.
bool is_any(const QString& choice) {
    return choice.isEmpty() || choice == QLatin1String("All");
}

// Builds a call with a single named text parameter in group one; integer_filter below does the
// same for an integer.
procedure_call text_filter(const char* procedure, const char* parameter, const QString& value) {
    procedure_call call(QString::fromLatin1(procedure));
    call.in_group_one().text(value, QString::fromLatin1(parameter));
    return call;
}

procedure_call integer_filter(const char* procedure, const char* parameter, int value) {
    procedure_call call(QString::fromLatin1(procedure));
    call.in_group_one().integer(value, QString::fromLatin1(parameter));
    return call;
}

// Both dates are always passed, in the order mode, to, from, whatever the mode; the server reads
// only the ones its rule needs.
procedure_call date_filter(const char* procedure, const char* mode_name, const char* to_name,
                           const char* from_name, int mode, const QDate& from, const QDate& to) {
    procedure_call call(QString::fromLatin1(procedure));
    call.in_group_one()
        .integer(mode, QString::fromLatin1(mode_name))
        .date_time(day_start(to), QString::fromLatin1(to_name))
        .date_time(day_start(from), QString::fromLatin1(from_name));
    return call;
}

// A progress without a stop callback is never stopped.
bool stopped(const search_progress& progress) {
    return progress.stop_requested && progress.stop_requested();
}

// A missing status callback is skipped instead of called.
void show(const search_progress& progress, const QString& status) {
    if (progress.show_status)
        progress.show_status(status);
}

} // namespace

procedure_call sp_search_delete_temporal_tables_call() {
    return std::move(
        procedure_call(QStringLiteral("sp_search_delete_temporal_tables")).in_group_one());
}

procedure_call sp_search_prepare_temporal_table_call() {
    return std::move(
        procedure_call(QStringLiteral("sp_search_prepare_temporal_table")).in_group_one());
}

procedure_call sp_search_fill_up_temporal_table_call(const QString& item_id_list,
                                                     int first_tmp_table) {
    procedure_call call(QStringLiteral("sp_search_fill_up_temporal_table"));
    call.in_group_one()
        .text(item_id_list, QStringLiteral("@item_id_list"))
        .integer(first_tmp_table, QStringLiteral("@first_tmp_table"));
    return call;
}

// Unlike the other calls, these two parameters are positional, with no names and no group; the
// flag is sent as 1 or 0.
procedure_call sp_search_get_result_after_process_call(bool add_to_previous, int order) {
    return std::move(procedure_call(QStringLiteral("sp_search_get_result_after_process"))
                         .integer(add_to_previous ? 1 : 0)
                         .integer(order));
}

procedure_call sp_general_get_marital_status_code_call() {
    return procedure_call(QStringLiteral("sp_general_get_marital_status_code"));
}

procedure_call sp_general_get_ethnicity_code_call() {
    return procedure_call(QStringLiteral("sp_general_get_ethnicity_code"));
}

procedure_call sp_pharmacy_select_list_to_search_option_call() {
    return procedure_call(QStringLiteral("sp_pharmacy_select_list_to_search_option"));
}

procedure_call sp_insurance_comp_select_list_to_search_option_call() {
    return procedure_call(QStringLiteral("sp_insurance_comp_select_list_to_search_option"));
}

procedure_call sp_user_select_primary_doctor_list_call() {
    return procedure_call(QStringLiteral("sp_user_select_primary_doctor_list"));
}

procedure_call sp_form_select_list_call() {
    return procedure_call(QStringLiteral("sp_form_select_list"));
}

// The description and the sort order are moved out, the whole object is reset to its defaults by
// assignment, and then both are put back, so every other member returns to its initial value.
void TPatient_Serach::clear() {
    QStringList description = std::move(criteria_description);
    const int kept_order = order;
    *this = TPatient_Serach();
    criteria_description = std::move(description);
    order = kept_order;
}

// A primary doctor chosen on either page counts as a criterion for both, which is why both checks
// call this.
bool TPatient_Serach::any_all_page_criterion() const {
    return primary_doctor_id != 0;
}

QString TPatient_Serach::check_demographic_criteria() {
    // The trimming is done first and in place, so a field holding only spaces counts as unused
    // below and is stored without its spaces.
    for (QString* text : {&last_name_from, &last_name_to, &city, &state_prov, &zip_from, &zip_to,
                          &pharmacy, &insurance})
        *text = text->trimmed();
    // sex, marital and ethnicity are list positions where 0 is "All", so only values above 0
    // count. The last-name and ZIP ranges count through their flags, not through their texts.
    const bool any = by_last_name || by_dob || sex > 0 || marital > 0 || ethnicity > 0 ||
                     !city.isEmpty() || !state_prov.isEmpty() || by_zip || !is_any(pharmacy) ||
                     !is_any(insurance) || by_seen || any_all_page_criterion();
    return any ? QString() : QStringLiteral("Please select a selection criteria.");
}

QString TPatient_Serach::take_history_criteria(const history_criteria_input& input) {
    // Each entry pairs a trimmed input with the message name and the member it is stored in.
    // Nothing is stored until every check has passed, so a refused input leaves the previous
    // criteria unchanged.
    struct named_text {
        const char* field_name;
        QString value;
        QString TPatient_Serach::*member;
    };
    named_text texts[] = {
        {"Medication", input.medication.trimmed(), &TPatient_Serach::medication},
        {"NDC/DIN", input.ndc_din.trimmed(), &TPatient_Serach::ndc_din},
        {"Diagnosis", input.diagnosis.trimmed(), &TPatient_Serach::diagnosis},
        {"ICD Code", input.icd.trimmed(), &TPatient_Serach::icd},
        {"Shief Complaint", input.complaint.trimmed(), &TPatient_Serach::complaint},
        {"Allergies", input.allergy.trimmed(), &TPatient_Serach::allergy},
        {"Medical History", input.med_history.trimmed(), &TPatient_Serach::med_history},
        {"Family History", input.family_history.trimmed(), &TPatient_Serach::family_history},
        {"Substace use", input.substance.trimmed(), &TPatient_Serach::substance},
        {"Notes", input.notes.trimmed(), &TPatient_Serach::notes},
        {"Obstetrical History - Note", input.obs_note.trimmed(), &TPatient_Serach::obs_note},
        {"Risk Factor", input.risk_factor.trimmed(), &TPatient_Serach::risk_factor},
        {"Problems", input.problem.trimmed(), &TPatient_Serach::problem},
    };
    const QString g = input.obs_g.trimmed();
    const QString p = input.obs_p.trimmed();
    const QString a = input.obs_a.trimmed();

    // form_id is not taken from the input, so a form chosen earlier counts as a criterion here.
    bool any =
        !g.isEmpty() || !p.isEmpty() || !a.isEmpty() || form_id != 0 || any_all_page_criterion();
    for (const named_text& text : texts)
        any = any || !text.value.isEmpty();
    if (!any)
        return QStringLiteral("Please select a selection criteria.");

    // Entries are checked in table order and the first one too short is reported; for example, a
    // medication of "ab" gives "Invalid Medication. This text must have at least 3 characters."
    for (const named_text& text : texts)
        if (!text.value.isEmpty() && text.value.size() < minimum_text_length)
            return QStringLiteral("Invalid ") + QLatin1String(text.field_name) +
                   QStringLiteral(". This text must have at least ") +
                   QString::number(minimum_text_length) + QStringLiteral(" characters.");

    // Only plain digits pass, so "12" is accepted while "-1", "1.5" and "+3" are refused. Counts
    // are checked in the order A, G, P.
    static const QRegularExpression whole_number(QStringLiteral("^[0-9]+$"));
    const struct {
        const QString& text;
        const char* letter;
        int TPatient_Serach::*member;
    } counts[] = {{a, "A", &TPatient_Serach::obs_a},
                  {g, "G", &TPatient_Serach::obs_g},
                  {p, "P", &TPatient_Serach::obs_p}};
    for (const auto& count : counts)
        if (!count.text.isEmpty() && !whole_number.match(count.text).hasMatch())
            return QStringLiteral("Invalid Obstetrical History - ") + QLatin1String(count.letter);

    // All checks have passed at this point, so every text is stored, empty ones included, which
    // clears any earlier value.
    for (const named_text& text : texts)
        this->*text.member = text.value;
    for (const auto& count : counts)
        this->*count.member = count.text.isEmpty() ? -1 : count.text.toInt();
    return {};
}

// Each chosen criterion adds one step, and the steps run in the order they are pushed here:
// primary doctor first, last-name range last. Each step carries the status shown while it runs,
// its call and the line it adds to the description.
std::vector<TPatient_Serach::step> TPatient_Serach::demographic_steps() const {
    std::vector<step> steps;
    if (primary_doctor_id != 0)
        steps.push_back({QStringLiteral("filtering by PRIMARY DOCTOR ..."),
                         integer_filter("sp_search_filter_by_primary_doctor", "@primary_doctor_id",
                                        primary_doctor_id),
                         QStringLiteral("with Primary Doctor ") + primary_doctor_text});
    if (by_dob)
        steps.push_back(
            {QStringLiteral("filtering by DOB ..."),
             date_filter("sp_search_filter_by_dob", "@search_by_dob", "@search_by_dob_to",
                         "@search_by_dob_from", dob_mode, dob_from, dob_to),
             QStringLiteral("with DOB") + period_text(dob_mode, dob_from, dob_to)});
    if (sex > 0)
        steps.push_back({QStringLiteral("filtering by SEX ..."),
                         integer_filter("sp_search_filter_by_sex", "@search_by_sex", sex - 1),
                         QStringLiteral("with SEX ") + sex_text});
    if (marital > 0)
        steps.push_back({QStringLiteral("filtering by marital status ..."),
                         integer_filter("sp_search_filter_by_marital_status", "@search_by_marital",
                                        marital - 1),
                         QStringLiteral("with MARITAL STATUS ") + marital_text});
    if (ethnicity > 0)
        steps.push_back(
            {QStringLiteral("filtering by ethnicity ..."),
             integer_filter("sp_search_filter_by_ethnicity", "@search_by_ethnicity", ethnicity - 1),
             QStringLiteral("with ETHNICITY ") + ethnicity_text});
    if (!city.isEmpty())
        steps.push_back({QStringLiteral("filtering by city ..."),
                         text_filter("sp_search_filter_by_city", "@search_by_city", city),
                         QStringLiteral("with CITY \"") + city + QLatin1Char('"')});
    if (!state_prov.isEmpty())
        steps.push_back(
            {QStringLiteral("filtering by state/province ..."),
             text_filter("sp_search_filter_by_state", "@search_by_state_prov", state_prov),
             QStringLiteral("with STATE/PROV. \"") + state_prov + QLatin1Char('"')});
    if (by_zip) {
        procedure_call call(QStringLiteral("sp_search_filter_by_postal_code"));
        call.in_group_one()
            .text(zip_from, QStringLiteral("@search_by_zip_pc_from"))
            .text(zip_to, QStringLiteral("@search_by_zip_pc_to"));
        steps.push_back({QStringLiteral("filtering by ZIP/POSTAN CODE ..."), call,
                         QStringLiteral("with ZIP/POSTAL CODE between ") + zip_from +
                             QStringLiteral(" and ") + zip_to});
    }
    if (!is_any(pharmacy))
        steps.push_back(
            {QStringLiteral("filtering by PHARMACY ..."),
             text_filter("sp_search_filter_by_pharmacy", "@search_by_pharmacy", pharmacy),
             QStringLiteral("with PHARMACY: ") + pharmacy});
    if (!is_any(insurance))
        steps.push_back(
            {QStringLiteral("filtering by INSURANCE COMPANY ..."),
             text_filter("sp_search_filter_by_insurance", "@search_by_insurance", insurance),
             QStringLiteral("with INSURANCE COMPANY: ") + insurance});
    if (by_seen)
        steps.push_back({QStringLiteral("filtering by SEEN ..."),
                         date_filter("sp_search_filtre_by_saw_date", "@search_by_patient_seen_rule",
                                     "@search_by_patient_seen_to", "@search_by_patient_seen_from",
                                     seen_mode, seen_from, seen_to),
                         QStringLiteral("seen") + period_text(seen_mode, seen_from, seen_to)});
    if (by_last_name) {
        procedure_call call(QStringLiteral("sp_search_filter_by_last_name"));
        call.in_group_one()
            .text(last_name_from, QStringLiteral("@search_by_last_name_from"))
            .text(last_name_to, QStringLiteral("@search_by_last_name_to"));
        steps.push_back({QStringLiteral("filtering by LAST NAME ..."), call,
                         QStringLiteral("with Last Name between ") + last_name_from +
                             QStringLiteral(" and ") + last_name_to});
    }
    return steps;
}

// Steps run in this order: primary doctor, the text criteria in table order, the obstetrical
// counts A, G, P, then risk factor, problem and generated form.
std::vector<TPatient_Serach::step> TPatient_Serach::history_steps() const {
    std::vector<step> steps;
    if (primary_doctor_id != 0)
        steps.push_back({QStringLiteral("filtering by PRIMARY DOCTOR ..."),
                         integer_filter("sp_search_filter_by_primary_doctor", "@primary_doctor_id",
                                        primary_doctor_id),
                         QStringLiteral("with Primary Doctor ") + primary_doctor_text});
    const struct {
        const QString& value;
        const char* status;
        const char* procedure;
        const char* parameter;
        const char* description;
    } texts[] = {
        {medication, "filtering by medication ...", "sp_search_filter_by_medication", "@medication",
         "Taking the medication "},
        {ndc_din, "filtering by NDC/DIN ...", "sp_search_filter_by_ndc_din", "@ndc_din",
         "Have/had some Rx with then medication "},
        {diagnosis, "filtering by diagnosis ...", "sp_search_filter_by_diagnosis", "@diagnosis",
         "with Diagnosis  "},
        {icd, "filtering by ICD code ...", "sp_search_filter_by_icd", "@icd", "with ICD Code "},
        {complaint, "filtering by complaint ...", "sp_search_filter_by_complaint", "@complaint",
         "with Chief Complaint "},
        {allergy, "filtering by allergies ...", "sp_search_filter_by_allergy", "@allergy",
         "with Allergy to "},
        {med_history, "filtering by medical history ...", "sp_search_filter_by_med_history",
         "@history", "with Medical History "},
        {family_history, "filtering by family history ...", "sp_search_filter_by_family_history",
         "@history", "with Family History "},
        {substance, "filtering by substance use ...", "sp_search_filter_by_substance", "@substance",
         "with Substance use "},
        {notes, "filtering by notes ...", "sp_search_filter_by_notes", "@note", "with Notes "},
        {obs_note, "filtering by Obstetrical History Note ...",
         "sp_search_filter_by_obstetrical_hist_note", "@note", "with Obstetrical History Note "},
    };
    for (const auto& text : texts)
        if (!text.value.isEmpty())
            steps.push_back({QString::fromLatin1(text.status),
                             text_filter(text.procedure, text.parameter, text.value),
                             QString::fromLatin1(text.description) + text.value});
    const struct {
        int value;
        const char* letter;
    } counts[] = {{obs_a, "A"}, {obs_g, "G"}, {obs_p, "P"}};
    for (const auto& count : counts) {
        if (count.value < 0)
            continue;
        const QString letter = QString::fromLatin1(count.letter);
        // The procedure name and the parameter name come from the letter: count A calls
        // sp_search_filter_by_obstetrical_hist_a with a parameter named "@A".
        steps.push_back(
            {QStringLiteral("filtering by Obstetrical History ") + letter + QStringLiteral(" ..."),
             std::move(procedure_call(QStringLiteral("sp_search_filter_by_obstetrical_hist_") +
                                      letter.toLower())
                           .in_group_one()
                           .integer(count.value, QLatin1Char('@') + letter)),
             QStringLiteral("with Obstetrical History ") + letter + QLatin1Char(' ') +
                 QString::number(count.value)});
    }
    if (!risk_factor.isEmpty())
        steps.push_back({QStringLiteral("filtering by Risk Factor ..."),
                         text_filter("sp_search_filter_by_risk_factors", "@Risk", risk_factor),
                         QStringLiteral("with Risk Factor ") + risk_factor});
    if (!problem.isEmpty())
        steps.push_back({QStringLiteral("filtering by Problem ..."),
                         text_filter("sp_search_filter_by_problem", "@problem", problem),
                         QStringLiteral("with Problem ") + problem});
    if (form_id != 0) {
        // Without by_form_date the rule sent is none and period_text returns empty, so the form is
        // matched over any date and its description names no period.
        const int period = by_form_date ? form_mode : date_rule::none;
        procedure_call call(QStringLiteral("sp_search_filter_by_generated_form"));
        call.in_group_one()
            .integer(period, QStringLiteral("@generated_period"))
            .integer(form_id, QStringLiteral("@form_id"))
            .date_time(day_start(form_from), QStringLiteral("@from"))
            .date_time(day_start(form_to), QStringLiteral("@to"));
        steps.push_back({QStringLiteral("filtering by Generated Form ..."), call,
                         QStringLiteral("with Generated Form ") + form_name +
                             period_text(period, form_from, form_to)});
    }
    return steps;
}

bool TPatient_Serach::run_demographic_search(gateway_connection& database,
                                             const result_set& previous, result_set& result,
                                             const search_progress& progress, QString& reason) {
    // With no previous result there is nothing to filter or add to, so both flags are cleared. The
    // change stays on the object after the call returns.
    if (previous.empty())
        filter_previous = add_to_previous = false;
    return run_steps(database, demographic_steps(), previous, result, progress, reason);
}

bool TPatient_Serach::run_history_search(gateway_connection& database, const result_set& previous,
                                         result_set& result, const search_progress& progress,
                                         QString& reason) {
    if (previous.empty())
        filter_previous = add_to_previous = false;
    return run_steps(database, history_steps(), previous, result, progress, reason);
}

bool TPatient_Serach::run_steps(gateway_connection& database, const std::vector<step>& filters,
                                const result_set& previous, result_set& result,
                                const search_progress& progress, QString& reason) {
    // The reason is cleared first, so a search that is stopped returns false with an empty reason,
    // which callers can tell apart from a failure.
    reason.clear();
    if (!database.start_transaction(reason))
        return false;
    // Kept apart until the search ends, so that a stopped or failed one describes nothing.
    QStringList description;
    bool finished = false;
    try {
        // Sends the previous result to the server one chunk at a time. Judging by how it is
        // called, first_tmp_table 0 keeps the previous rows so they can be merged in, and 1 makes
        // them the working set to narrow; stop requests are checked between chunks.
        const auto fill = [&](int first_tmp_table) {
            for (const QString& chunk : patient_id_chunks(previous)) {
                if (stopped(progress))
                    return false;
                database.execute(sp_search_fill_up_temporal_table_call(chunk, first_tmp_table));
            }
            return true;
        };
        // The order here matters: the temporary tables are emptied, the previous result is kept
        // when it is being added to, the working set is seeded (from the previous result, or fresh
        // when not filtering), then each filter narrows it before the result is loaded.
        const auto run = [&]() {
            show(progress, QStringLiteral("Deleting temporal tables ..."));
            if (stopped(progress))
                return false;
            database.execute(sp_search_delete_temporal_tables_call());
            if (add_to_previous) {
                show(progress, QStringLiteral("Filling tmporal table with previous result ..."));
                if (!fill(0))
                    return false;
            }
            show(progress, QStringLiteral("Filling temporal table with patient id ..."));
            if (stopped(progress))
                return false;
            if (filter_previous) {
                if (!fill(1))
                    return false;
            } else {
                database.execute(sp_search_prepare_temporal_table_call());
            }
            for (const step& filter : filters) {
                if (stopped(progress))
                    return false;
                show(progress, filter.status);
                database.execute(filter.call);
                description << filter.description;
            }
            // When both flags are set, the filtering text wins. The sort line is always the last
            // one added.
            if (filter_previous || add_to_previous)
                description << QString()
                            << (filter_previous
                                    ? QStringLiteral("*** Filtering previous result ***")
                                    : QStringLiteral("*** Adding to previous result ***"));
            description << (order == 2 ? QStringLiteral("Order result by DOB")
                                       : QStringLiteral("Order result by Last Name"));
            if (stopped(progress))
                return false;
            show(progress, QStringLiteral("Loading result ..."));
            // The rows are held locally and reach `result` only after the commit succeeds, so a
            // stopped or failed search leaves the caller's result untouched.
            result_set rows =
                database.execute(sp_search_get_result_after_process_call(add_to_previous, order));
            if (!database.commit_transaction(reason))
                return false;
            result = std::move(rows);
            return true;
        };
        finished = run();
    } catch (const std::exception& error) {
        reason =
            QStringLiteral("Unable to complete the search.\r\nReason: ") + exception_text(error);
    }
    // A stop, a failed call or a failed commit can leave the transaction open, so it is rolled
    // back here on every path that did not commit.
    if (database.in_transaction())
        database.rollback_transaction();
    if (finished)
        criteria_description << description;
    return finished;
}

// A previous result without a patient_id column gives no chunks, so filling the working set then
// sends nothing.
QStringList patient_id_chunks(const result_set& previous) {
    QStringList chunks;
    const int column = previous.column_index(QStringLiteral("patient_id"));
    if (column < 0)
        return chunks;
    QString text;
    // Ids are joined with "\r", and a chunk is closed as soon as it passes 1800 characters. With
    // 7-digit ids, 225 ids make 1799 characters and stay open, while 226 ids make 1807 characters
    // and close the chunk.
    for (int row = 0; row < previous.row_count(); ++row) {
        if (!text.isEmpty())
            text += QLatin1Char('\r');
        text += QString::number(previous.value(row, column).toLongLong());
        if (text.size() > chunk_length) {
            chunks << text;
            text.clear();
        }
    }
    // The leftover ids, which are fewer than a full chunk, form the last chunk.
    if (!text.isEmpty())
        chunks << text;
    return chunks;
}

QStringList search_export_lines(const QStringList& criteria_description, const result_set& result,
                                const QDateTime& now) {
    QStringList lines;
    // The heading, the time it was generated, the criteria lines exactly as stored, and a format
    // line naming the five columns, each block followed by a blank line.
    lines << QStringLiteral("Quillchart Report.")
          << QStringLiteral("Generated: ") + short_date_text(now.date()) + QLatin1Char(' ') +
                 short_time_text(now.time())
          << QString() << QStringLiteral("Selection Criteria:") << criteria_description << QString()
          << QStringLiteral("Format")
          << QStringLiteral("Last Name\tFirst Name\tDOB\tHome Phone\tWork Phone") << QString();
    // Each row becomes one line with its five values in the order of the format line, separated by
    // tabs.
    for (int row = 0; row < result.row_count(); ++row)
        lines << QStringList{result.value(row, QStringLiteral("last_name")).toString(),
                             result.value(row, QStringLiteral("first_name")).toString(),
                             short_date_text(result.value(row, QStringLiteral("dob")).toDate()),
                             result.value(row, QStringLiteral("home_phone")).toString(),
                             result.value(row, QStringLiteral("work_phone")).toString()}
                     .join(QLatin1Char('\t'));
    return lines;
}

QString search_export_file_name(const QString& chosen) {
    // The extension is compared without regard to case, so "list.txt" is kept as it is, while
    // "list" becomes "list.TXT" and "list.csv" becomes "list.csv.TXT".
    if (QLatin1Char('.') + QFileInfo(chosen).suffix().toUpper() == QLatin1String(".TXT"))
        return chosen;
    return chosen + QStringLiteral(".TXT");
}

bool write_search_export(const QString& file_name, const QStringList& lines, QString& reason) {
    reason.clear();
    const QString failure = QStringLiteral("Unable to export the result.\r\nReason: ");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file as it was.
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = failure + file.errorString();
        return false;
    }
    QString text;
    // Every line, the last one included, ends with CRLF, and the whole text is encoded at once in
    // the system's local 8-bit encoding.
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    file.write(text.toLocal8Bit());
    // Errors during writing show up here, since the write result itself is not checked.
    if (!file.commit()) {
        reason = failure + file.errorString();
        return false;
    }
    return true;
}

} // namespace quillchart
