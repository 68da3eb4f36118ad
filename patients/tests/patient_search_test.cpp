// The advanced search's checks, chunks and export, without a server.
#include "patients/patient_search_unit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillchart;

namespace {

// Builds a result with a patient_id and a last_name column, holding count rows whose ids run
// upward from first_id.
result_set ids_result(int count, int first_id) {
    result_set result(QStringList{"patient_id", "last_name"});
    for (int i = 0; i < count; ++i)
        result.append_row({first_id + i, QString("Name%1").arg(i)});
    return result;
}

} // namespace

// 400 five-digit ids: texts of just over 1800 characters, joined by "\r", and a shorter rest.
TEST(SearchChunks, PreviousResultIsSentInTextsOfJustOver1800Characters) {
    const QStringList chunks = patient_id_chunks(ids_result(400, 10000));
    // A chunk is closed once it passes 1800 characters. 300 five-digit ids take 1500 + 299 = 1799
    // characters, so the 301st id pushes the chunk to 1805 and closes it. The other 99 ids take
    // 593 characters.
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].size(), 1805); // 301 ids: 301 * 5 + 300 separators
    EXPECT_TRUE(chunks[1].size() <= 1800);
    // Joining the chunks with "\r" and splitting again gives back all 400 ids, so no id is lost or
    // cut across chunks.
    EXPECT_EQ(chunks.join('\r').split('\r').size(), 400);
    EXPECT_TRUE(chunks[0].startsWith("10000\r10001\r"));
    EXPECT_TRUE(chunks[1].endsWith("\r10399"));
    // An empty result gives no chunks, and a single id gives just that id with no separator.
    EXPECT_TRUE(patient_id_chunks(ids_result(0, 1)).isEmpty());
    EXPECT_EQ(patient_id_chunks(ids_result(1, 7)), QStringList{"7"});
}

TEST(SearchCriteria, HistoryTextsNeedThreeCharactersAndCountsWholeNumbers) {
    // Each case has a trace name, the page input and the expected message; an empty message means
    // accepted. The medication case fails even with a valid allergy, and "A before G" and "G
    // before P" show the order in which fields are checked.
    const struct {
        const char* name;
        history_criteria_input input;
        const char* message;
    } cases[] = {
        {"nothing", {}, "Please select a selection criteria."},
        {"blanks only", {.medication = "   "}, "Please select a selection criteria."},
        {"two-letter medication",
         {.medication = " ab ", .allergy = "penicillin"},
         "Invalid Medication. This text must have at least 3 characters."},
        {"complaint",
         {.complaint = "xy"},
         "Invalid Shief Complaint. This text must have at least 3 characters."},
        {"obstetrical note",
         {.obs_note = "no"},
         "Invalid Obstetrical History - Note. This text must have at least 3 characters."},
        {"A before G", {.obs_g = "x", .obs_a = "?"}, "Invalid Obstetrical History - A"},
        {"G before P", {.obs_g = "x", .obs_p = "y"}, "Invalid Obstetrical History - G"},
        {"P", {.obs_p = "-"}, "Invalid Obstetrical History - P"},
        {"fine", {.allergy = "latex", .obs_g = "2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh search for each case keeps earlier criteria from carrying over.
        TPatient_Serach search;
        EXPECT_EQ(search.take_history_criteria(c.input).toStdString(), c.message);
    }

    TPatient_Serach search;
    // Accepted input is stored cleaned: the allergy is trimmed, G becomes the number 2, and an
    // empty A becomes -1.
    ASSERT_TRUE(
        search.take_history_criteria({.allergy = " latex ", .obs_g = "2", .obs_a = ""}).isEmpty());
    EXPECT_EQ(search.allergy, "latex");
    EXPECT_EQ(search.obs_g, 2);
    EXPECT_EQ(search.obs_a, -1);
    // A primary doctor alone is enough on either page.
    TPatient_Serach by_doctor;
    // A primary doctor id alone satisfies both the history and the demographic check.
    by_doctor.primary_doctor_id = 4;
    EXPECT_TRUE(by_doctor.take_history_criteria({}).isEmpty());
    EXPECT_TRUE(by_doctor.check_demographic_criteria().isEmpty());
}

TEST(SearchCriteria, DemographicsNeedOneCriterionAndAreTrimmed) {
    TPatient_Serach search;
    EXPECT_EQ(search.check_demographic_criteria(), "Please select a selection criteria.");
    search.city = "   ";
    // A blank city and the pharmacy "All" both count as no criterion.
    search.pharmacy = "All";
    EXPECT_EQ(search.check_demographic_criteria(), "Please select a selection criteria.");
    search.city = " Springfield ";
    EXPECT_TRUE(search.check_demographic_criteria().isEmpty());
    // The check trims the city on the search itself, not just for the test.
    EXPECT_EQ(search.city, "Springfield");

    search.criteria_description << "kept";
    search.order = 2;
    // clear() empties the criteria and sets numbers back to -1, but keeps the description and the
    // chosen order.
    search.clear();
    EXPECT_TRUE(search.city.isEmpty());
    EXPECT_EQ(search.dob_mode, -1);
    EXPECT_EQ(search.obs_p, -1);
    EXPECT_EQ(search.criteria_description, QStringList{"kept"});
    EXPECT_EQ(search.order, 2);
}

TEST(SearchExport, ReportLayoutAndFileName) {
    result_set result(
        QStringList{"patient_id", "last_name", "first_name", "dob", "home_phone", "work_phone"});
    result.append_row({1, "O'Lee", "Zoë", QDate(1980, 5, 1), "(555)123-4567", ""});
    // The lines are a title, the generation time as M/D/YY H:MM, the criteria between blank lines,
    // a tab-separated heading, then one row per patient. patient_id is not among the exported
    // columns.
    const QStringList lines =
        search_export_lines({"with SEX F", "Order result by Last Name"}, result,
                            QDateTime(QDate(2024, 6, 15), QTime(9, 5)));
    EXPECT_EQ(lines,
              (QStringList{"Quillchart Report.", "Generated: 6/15/24 9:05", "",
                           "Selection Criteria:", "with SEX F", "Order result by Last Name", "",
                           "Format", "Last Name\tFirst Name\tDOB\tHome Phone\tWork Phone", "",
                           "O'Lee\tZoë\t5/1/80\t(555)123-4567\t"}));

    // ".TXT" is added unless the name already ends in ".txt" in any case. A ".csv" name keeps its
    // extension and gets ".TXT" after it.
    EXPECT_EQ(search_export_file_name("/tmp/out"), "/tmp/out.TXT");
    EXPECT_EQ(search_export_file_name("/tmp/out.txt"), "/tmp/out.txt");
    EXPECT_EQ(search_export_file_name("/tmp/out.csv"), "/tmp/out.csv.TXT");

    QTemporaryDir folder;
    QString reason;
    const QString path = folder.filePath("result.TXT");
    ASSERT_TRUE(write_search_export(path, lines, reason)) << reason.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The file is written with "\r\n" after every line, including the last.
    EXPECT_TRUE(written.startsWith("Quillchart Report.\r\nGenerated: "));
    EXPECT_TRUE(written.endsWith("\t(555)123-4567\t\r\n"));
    // A path in a missing folder fails, and the reason carries the export prefix.
    EXPECT_FALSE(write_search_export(folder.filePath("missing/dir/x.TXT"), lines, reason));
    EXPECT_TRUE(reason.startsWith("Unable to export the result.\r\nReason: "));
}
