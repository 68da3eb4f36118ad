// The surnames name fields are read against: each login gets those of the patients it may
// see (own, shared, open file; office staff every one) and never a hidden patient's; a login
// without a user kind is refused. Loaded into the recogniser, they rank a written name.
#include "ink/ink_recognizers.h"
#include "patient_test_support.h"
#include "patients/patient_lists_unit.h"
#include "patients/recognition_words_unit.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

// Indexes the four patients made by the test. patient_count is the size of the names and ids
// arrays.
enum which { own, shared, open_file, others, patient_count };

// A recogniser that keeps the word lists it is given.
class ListKeepingRecognizer : public ink::Recognizer {
public:
    std::string name() const override { return "lists"; }
    std::vector<std::string> factoids() const override { return {}; }
    ink::RecognitionResult recognize(const ink::Ink&, const ink::RecognitionSettings&) override {
        return {};
    }
    void set_word_list(const std::string& name, const std::vector<std::string>& words) override {
        // set_word_list and list take the same mutex, so the map is never read while it is being
        // written.
        std::lock_guard lock(mutex_);
        lists_[name] = words;
    }
    std::vector<std::string> list(const std::string& name) {
        std::lock_guard lock(mutex_);
        // operator[] inserts an empty list for an unknown name, so a name never set returns an
        // empty list.
        return lists_[name];
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> lists_;
};

// Keeps only the surnames made by this test, so patients left by other tests do not affect the
// comparison. The set also hides repeats, which is why duplicates are checked on their own.
std::set<QString> ours(const QStringList& surnames, const QString (&names)[patient_count]) {
    std::set<QString> found;
    for (const QString& surname : surnames)
        for (const QString& name : names)
            if (surname == name)
                found.insert(surname);
    return found;
}

} // namespace

TEST(RecognitionWords, EachLoginGetsTheSurnamesOfThePatientsItMaySee) {
    const auto& environment = test_environment();
    const int doctor = user_id_of(environment.medical.login);
    const int doctor2 = user_id_of(environment.medical2.login);
    auto first = connect_as(environment.medical);
    auto second = connect_as(environment.medical2);
    const QString word = unique_word();
    const QString names[patient_count] = {"Own" + word, "Shared" + word, "Open" + word,
                                          "Hidden" + word};
    int ids[patient_count] = {};
    // Only the "own" patient is added by the first doctor. The others are added by the second
    // doctor, with medical2 as their primary doctor.
    for (int which = 0; which < patient_count; ++which) {
        ids[which] = add_patient(
            which == own ? *first : *second,
            new_patient(names[which], QStringLiteral("Pat"), which == own ? doctor : doctor2));
    }
    QString reason;
    // The first doctor is added to the sharing of the "shared" patient, and the "open" patient's
    // file is opened. "Hidden" stays visible to medical2 alone.
    ASSERT_TRUE(add_doctor_to_sharing(*second, ids[shared], doctor, reason)) << text_of(reason);
    ASSERT_TRUE(set_open_file(*second, ids[open_file], true, reason)) << text_of(reason);

    const std::map<QString, std::set<QString>> expected = {
        {environment.medical.login, {names[own], names[shared], names[open_file]}},
        {environment.medical2.login, {names[shared], names[open_file], names[others]}},
        {environment.office.login, {names[own], names[shared], names[open_file], names[others]}},
    };
    for (const auto& [login, visible] : expected) {
        SCOPED_TRACE(login.toStdString());
        const TestLogin& who = login == environment.medical.login    ? environment.medical
                               : login == environment.medical2.login ? environment.medical2
                                                                     : environment.office;
        auto database = connect_as(who);
        QStringList surnames;
        ASSERT_TRUE(read_patient_surnames(*database, surnames, reason)) << text_of(reason);
        EXPECT_EQ(ours(surnames, names), visible);
        // removeDuplicates returns how many entries it removed, so 0 means no surname came back
        // twice.
        EXPECT_EQ(surnames.removeDuplicates(), 0);
    }

    auto outsider = connect_as(environment.sysadmin);
    QStringList surnames;
    // A login without a user kind fails, and the reason must be a permission refusal.
    EXPECT_FALSE(read_patient_surnames(*outsider, surnames, reason));
    EXPECT_TRUE(is_permission_refusal(reason)) << text_of(reason);
}

TEST(RecognitionWords, TheSurnamesBecomeTheNameFieldsWordList) {
    auto engine = std::make_shared<ListKeepingRecognizer>();
    auto database = connect_as(test_environment().medical);
    QString reason;
    // No recogniser installed: nothing to feed, and that is no failure.
    ASSERT_TRUE(load_surname_word_list(*database, reason)) << text_of(reason);

    const QString name = "Listed" + unique_word();
    add_patient(*database, new_patient(name, QStringLiteral("Pat"),
                                       user_id_of(test_environment().medical.login)));
    // The keeping engine is installed through ScopedRecognizer before the second load, which must
    // then feed it the surnames.
    const ink::ScopedRecognizer installed(ink::Recognizers::system(), engine);
    ASSERT_TRUE(load_surname_word_list(*database, reason)) << text_of(reason);
    const auto list = engine->list(ink::word_list::surname);
    EXPECT_NE(std::find(list.begin(), list.end(), name.toStdString()), list.end());
}
