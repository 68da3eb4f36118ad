// The billing of a visit from the progress notes: "Billing" opens it, and closing after a
// saved note asks for it unless a bill was entered.
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "doctor_test_support.h"
#include "ink/ink_input_panel_unit.h"

#include <QPushButton>
#include <QtTest>

using namespace quillchart;
using namespace quillchart::test;

namespace {

// The exact question the form asks on close when a saved note has no bill; the tests compare whole
// strings, so the wording and the embedded CRLF must match character for character.
const QString billing_question =
    QStringLiteral("You have not entered the Billing Information.\r\nDo you want to enter this "
                   "information right now?");

// Builds a progress-notes form for the medical login's own patient, with a fresh appointment for
// that patient and doctor. `loaded` keeps the result of `load`, and its failure reason is dropped.
struct visit_window {
    visit_window() {
        const auto& env = testing::test_environment();
        doctor = connect_as(env.medical);
        patient_id = patient_of(*doctor, env.medical.login);
        TDoctor_appointment visit;
        visit.patient_id = patient_id;
        visit.doctor_id = user_id_of(env.medical.login);
        form.set_parameters(*doctor, patient_id, QStringLiteral("Test"), visit,
                            QStringLiteral("qc"), progress_notes_settings{});
        QString reason;
        loaded = form.load(reason);
    }
    std::unique_ptr<gateway_connection> doctor;
    int patient_id = 0;
    TForm_progress_notes form;
    bool loaded = false;
};

} // namespace

class ProgressNotesBillingTest : public QObject {
    Q_OBJECT

private slots:
    void closing_after_a_saved_note_asks_for_the_bill() {
        // Declared before the window, so it is destroyed after the form. The test scripts replies
        // through `answers` and reads every question asked through `asked`.
        TRecorded_messages recorded;
        visit_window opened;
        QVERIFY(opened.loaded);
        auto* billing = opened.form.findChild<QPushButton*>(QStringLiteral("Button_billing"));
        // The Billing button stays disabled until a billing opener is installed; the check after
        // `set_open_billing` shows that installing one enables it.
        QVERIFY(billing && !billing->isEnabled());
        int openings = 0;
        // The opener counts its calls and returns false, so no bill counts as entered and closing
        // still has reason to ask.
        opened.form.set_open_billing([&openings] {
            ++openings;
            return false;
        });
        QVERIFY(billing->isEnabled());
        opened.form.show();
        opened.form.text_field()->set_text(QStringLiteral("Sore throat"));
        // One yes for whatever `save_note` asks before it saves.
        recorded.answers = {Answer::yes};
        QVERIFY(opened.form.save_note());
        // A second yes answers the billing question on close, which makes the form call the opener
        // exactly once.
        recorded.answers = {Answer::yes};
        opened.form.close();
        QCOMPARE(recorded.asked.last(), billing_question);
        QCOMPARE(openings, 1);
    }

    void no_question_once_a_bill_was_entered_or_nothing_saved() {
        TRecorded_messages recorded;
        {
            // This window saves no note, so closing must not ask about billing even though an
            // opener is set.
            visit_window untouched;
            untouched.form.set_open_billing([] { return true; });
            untouched.form.show();
            untouched.form.close();
            QVERIFY(!recorded.asked.contains(billing_question));
        }
        visit_window opened;
        opened.form.set_open_billing([] { return true; });
        opened.form.show();
        opened.form.text_field()->set_text(QStringLiteral("Cough"));
        recorded.answers = {Answer::yes};
        QVERIFY(opened.form.save_note());
        // Clicking Billing runs an opener that returns true, which marks a bill as entered and
        // keeps the close from asking.
        opened.form.Button_billingClick();
        QVERIFY(opened.form.billing_entered());
        opened.form.close();
        QVERIFY(!recorded.asked.contains(billing_question));
    }
};

QTEST_MAIN(ProgressNotesBillingTest)
#include "progress_notes_billing_test.moc"
