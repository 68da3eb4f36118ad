/*
 * Starts letters in the rich-text editor with the doctor's heading and the date. The body is
 * either a failure message, or a patient block with an optional to-do note followed by the
 * signature lines. open_to_do_letter loads the to-do's patient and its note text, recognising
 * handwriting when the note is ink, and fills a letter_body. open_letter_editor then reuses or
 * replaces the single editor window kept by the_editor and writes the start through
 * write_letter_start. add_template_buttons puts a strip of category buttons on a chart; each
 * button opens the template manager, and the text chosen there goes into the chart's text field.
 */
#include "doctor/letter_start_unit.h"

#include "common/gateway_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_payload.h"
#include "ink/ink_recognizers.h"
#include "letters/letter_windows_unit.h"
#include "letters/template_manager_unit.h"
#include "patients/patient_unit.h"
#include "patients/patient_workspace_unit.h"
#include "rx/chart_windows_unit.h"
#include "rx/prescription_unit.h"
#include "text/rich_edit_unit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDate>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <exception>

namespace quillchart {

namespace {

QString letter_date(const QDate& date) {
    // The English locale keeps month abbreviations the same whatever the system language.
    return QLocale(QLocale::English).toString(date, QStringLiteral("MMM d, yyyy"));
}

QPointer<TForm_rich_editor>& the_editor() {
    // One editor for the whole program; the QPointer turns null once the window, which deletes
    // itself on close, is gone, and open_letter_editor relies on that to tell whether one is open.
    static QPointer<TForm_rich_editor> editor;
    return editor;
}

void log_error(const QString& text) {
    // With no program log, nothing is written.
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::error);
}

} // namespace

QStringList letter_patient_lines(const Tpatient& patient) {
    QStringList lines;
    // The middle name is trimmed away when it is empty, so no double space appears: first A, no
    // middle name and last B give "Patient Name: A B".
    lines << QStringLiteral("Patient Name: ") +
                 (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
                 QLatin1Char(' ') + patient.last_name;
    lines << QStringLiteral("DOB: ") + letter_date(patient.dob);
    QString street = patient.addr_number_street;
    if (!patient.addr_apt_number.trimmed().isEmpty())
        street += QStringLiteral(" APT ") + patient.addr_apt_number;
    QStringList address;
    // Empty address parts are skipped, so the joined line has no stray commas.
    for (const QString& part : {street, patient.addr_city, patient.addr_state_province,
                                patient.addr_postal_code})
        if (!part.trimmed().isEmpty())
            address << part.trimmed();
    lines << QStringLiteral("Address: ") + address.join(QStringLiteral(", "));
    // At most one phone is printed: home when present, otherwise work, otherwise none.
    if (!patient.home_phone.trimmed().isEmpty())
        lines << QStringLiteral("Home Phone: ") + patient.home_phone;
    else if (!patient.work_phone.trimmed().isEmpty())
        lines << QStringLiteral("Work Phone: ") + patient.work_phone;
    lines << QStringLiteral("Insurance Name: ") + patient.insurance.company_name;
    lines << QStringLiteral("Insurance Number: ") + patient.insurance.ins_number;
    return lines;
}

void write_letter_start(QTextEdit& editor, const TUser& user, const QStringList& signature,
                        const letter_body& body) {
    editor.clear();
    QTextCursor cursor(editor.document());
    // Each call adds one paragraph with its own alignment and character format. The first call
    // formats the editor's existing empty block instead of inserting one, so no extra line comes
    // before it.
    const auto block = [&cursor](Qt::Alignment alignment, int points, bool bold,
                                 const QString& text, bool first = false) {
        QTextBlockFormat paragraph;
        paragraph.setAlignment(alignment);
        QTextCharFormat characters;
        characters.setFontPointSize(points);
        characters.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        if (first) {
            cursor.setBlockFormat(paragraph);
            cursor.setBlockCharFormat(characters);
        } else {
            cursor.insertBlock(paragraph, characters);
        }
        cursor.insertText(text, characters);
    };
    // An empty first line, then the heading.
    block(Qt::AlignLeft, 12, false, QString(), true);
    block(Qt::AlignRight, 14, true,
          QStringLiteral("Dr. ") + user.first_name + QLatin1Char(' ') + user.last_name);
    // Blank lines in the address text are skipped, and each line is trimmed.
    for (const QString& line : user.address_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        block(Qt::AlignRight, 10, false, line.trimmed());
    block(Qt::AlignRight, 10, false, QStringLiteral("Phone: ") + user.phone);
    block(Qt::AlignRight, 10, false, QString());
    block(Qt::AlignRight, 10, false, letter_date(QDate::currentDate()));
    block(Qt::AlignLeft, 12, false, QString());
    // A failure message takes the place of the patient block, the note and the signature.
    if (!body.failure.isEmpty()) {
        for (const QString& line : text_lines(body.failure))
            block(Qt::AlignLeft, 12, false, line);
    } else {
        if (body.patient) {
            for (const QString& line : letter_patient_lines(*body.patient))
                block(Qt::AlignLeft, 12, false, line);
        }
        if (body.has_note) {
            block(Qt::AlignLeft, 12, false, QString());
            // The note's line stays when nothing could be read, for the doctor to write in.
            const QStringList note = text_lines(body.note);
            for (const QString& line : note.isEmpty() ? QStringList{QString()} : note)
                block(Qt::AlignLeft, 12, false, line);
        }
        block(Qt::AlignLeft, 12, false, QString());
        for (const QString& line : signature)
            block(Qt::AlignLeft, 12, false, line);
    }
    // Marked unmodified so that the freshly written start does not count as unsaved work.
    editor.document()->setModified(false);
    editor.moveCursor(QTextCursor::Start);
}

void open_letter_editor(TDataModule1& data_module, const letter_body& body, QWidget* parent) {
    // After a failure the editor is tied to no patient, even when body.patient is set.
    const Tpatient* patient = body.failure.isEmpty() ? body.patient : nullptr;
    QPointer<TForm_rich_editor>& editor = the_editor();
    // Only one editor at a time: the user either returns to the open one or lets it be replaced by
    // the new letter.
    if (editor) {
        const Answer answer = messages().ask(
            QStringLiteral("The Quillchart Editor is open.\r\nDo you want to check what "
                           "information you have in the Editor?\r\nIf you select \"No\" the text "
                           "will be replaced for a new Text."),
            Question::yes_no);
        if (answer == Answer::yes) {
            editor->showNormal();
            editor->raise();
            editor->activateWindow();
            return;
        }
        // A closed editor is deleted later; one the user kept open to save first stays.
        if (!editor->close())
            return;
    }
    std::optional<letter_patient> about;
    if (patient)
        about = letter_patient{patient->patient_id, patient->file_id, patient->last_name,
                               patient->first_name};
    // The new editor is tied to the patient's ids and name, or to no patient.
    editor = new TForm_rich_editor(data_module, about, parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowFlag(Qt::Window);
    write_letter_start(*editor->Editor->RichEdit1, data_module.user,
                       data_module.cfg.personnel_signature, body);
    // The size box shows 12, the point size of the letter's body text.
    editor->Editor->FontSize->setCurrentText(QStringLiteral("12"));
    editor->resize(900, 700);
    editor->show();
}

// A letter for a patient with no to-do note; a null patient gives a letter without a patient
// block.
void open_letter_editor(TDataModule1& data_module, const Tpatient* patient, QWidget* parent) {
    letter_body body;
    body.patient = patient;
    open_letter_editor(data_module, body, parent);
}

bool to_do_note_text(gateway_connection& database, int to_do_id, QString& text, QString& reason) {
    // Returns false with a reason only when the detail cannot be loaded; otherwise it returns
    // true, and text may be empty.
    text.clear();
    result_set detail;
    if (!database.open_query(sp_todo_load_detail_call(to_do_id), detail,
                             QStringLiteral("Unable to show consult todo.\r\nReason: "), reason))
        return false;
    if (detail.empty()) {
        reason = QStringLiteral("detail information not found.");
        return false;
    }
    // Any ink value other than 1 means the note is typed text.
    if (detail.value(0, QStringLiteral("ink")).toInt() != 1) {
        text = detail.value(0, QStringLiteral("_text")).toString().trimmed();
        return true;
    }
    const QByteArray image = detail.value(0, QStringLiteral("_image")).toByteArray();
    const auto engine = ink::Recognizers::system().default_recognizer();
    // JPEG bytes are excluded before stream_to_ink is tried.
    if (!engine || image.isEmpty() || ink::is_jpeg(ink::bytes_of(image)))
        return true; // nothing can read it: the letter goes on without the note
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out of this function, a thrown exception
    // included.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    try {
        const ink::Ink strokes = ink::stream_to_ink(ink::bytes_of(image));
        ink::RecognitionSettings settings;
        settings.time_limit = std::chrono::seconds(60); // a note may fill a page
        const ink::RecognitionResult result = engine->recognize(strokes, settings);
        // A recognizer error is logged, but whatever text came back is still used.
        if (!result.error.empty())
            log_error(QStringLiteral("Unable to recognise the to-do's handwriting: ") +
                      QString::fromStdString(result.error));
        text = QString::fromStdString(result.text()).trimmed();
    } catch (const std::exception& error) {
        log_error(QStringLiteral("Unable to recognise the to-do's handwriting: ") +
                  QString::fromUtf8(error.what()));
    }
    return true;
}

void open_to_do_letter(TDataModule1& data_module, const TTo_do_panel& to_do, QWidget* parent) {
    letter_body body;
    Tpatient patient;
    const int to_do_id = to_do.current_to_do_id();
    // With no to-do selected, meaning an id of 0 or below, the letter gets only the heading, the
    // date and the signature.
    if (to_do_id > 0) {
        QString reason;
        // The note is read only after the patient has loaded, and either failure leaves its reason
        // in the same string.
        bool loaded = patient.load_detail(data_module.Database1, to_do.current_patient_id(), reason);
        if (loaded) {
            body.patient = &patient;
            body.has_note = true;
            loaded = to_do_note_text(data_module.Database1, to_do_id, body.note, reason);
        }
        if (!loaded) {
            log_error(reason);
            // A refused permission shows the standard permission message instead of the raw
            // reason, which still goes to the log.
            body.failure = is_permission_refusal(reason) ? permission_message : reason;
        }
    }
    open_letter_editor(data_module, body, parent);
}

int add_template_buttons(TForm_progress_notes& chart, gateway_connection& database,
                         const TUser& user) {
    result_set rows;
    QString reason;
    if (!database.open_query(procedure_call(QStringLiteral("sp_template_select_category_list_2")),
                             rows, QStringLiteral("Unable to load Template categories.\r\nReason: "),
                             reason)) {
        // The chart works without them; the reason goes to the log.
        qWarning("%s", qPrintable(reason));
        return 0;
    }
    auto* strip = new QGroupBox(QStringLiteral("Templates"), &chart);
    strip->setObjectName(QStringLiteral("GroupBox_templates"));
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(4, 2, 4, 4);
    // An All button with category 0 comes first, so n categories give n + 1 buttons, and that
    // count is returned.
    QList<QPair<int, QString>> buttons{{0, QStringLiteral("All")}};
    for (int row = 0; row < rows.row_count(); ++row)
        buttons.append({rows.value(row, QStringLiteral("category_id")).toInt(),
                        rows.value(row, QStringLiteral("category_name")).toString()});
    QPointer<TForm_progress_notes> owner(&chart);
    for (int index = 0; index < buttons.size(); ++index) {
        const auto [category, caption] = buttons[index];
        auto* push = new QPushButton(caption, strip);
        push->setObjectName(QStringLiteral("Button_template_%1").arg(category));
        // database and user are captured by reference and must outlive the chart's buttons.
        QObject::connect(push, &QPushButton::clicked, &chart, [owner, &database, &user, category] {
            if (!owner)
                return;
            TForm_template_manager manager(
                database, user, category,
                [owner](const QString& text) {
                    // The text field is looked up by name at click time, so if the chart has no
                    // field of that name, the chosen text is dropped.
                    auto* field = owner->findChild<ink::TInk_Input_Panel*>(
                        QStringLiteral("Ink_Input_Panel_text"));
                    if (!field)
                        return;
                    // Text goes in at the keyboard control's cursor when there is one; otherwise
                    // it is appended to the panel's text.
                    if (QPlainTextEdit* memo = field->keyboard_text_control())
                        memo->insertPlainText(text);
                    else
                        field->set_text(field->get_text() + text);
                },
                owner);
            manager.exec();
        });
        // Three buttons per row: index 4 sits in row 1, column 1.
        grid->addWidget(push, index / 3, index % 3);
    }
    chart.add_chart_strip(strip);
    return int(buttons.size());
}

} // namespace quillchart
