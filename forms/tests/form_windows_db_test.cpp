// The forms windows on the offscreen platform, against the test server.
#include "../../patients/tests/patient_test_support.h"
#include "common/messages_unit.h"
#include "forms/Form_documents_unit.h"
#include "forms/Form_fill_unit.h"
#include "forms/Form_form_list_unit.h"
#include "forms/Form_preview_unit.h"
#include "forms/form_calls_unit.h"
#include "forms/form_render_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_jpeg.h"
#include "ink/ink_platform.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace quillchart;
using namespace quillchart::test;
using quillchart::testing::test_environment;
using quillchart::testing::TestLogin;

namespace {

// Logs one user in through a module of its own and builds a patient workspace over it, so each
// test can hold several users side by side; a refused login throws with the server's reason, which
// stops the test before any window opens.
struct session {
    explicit session(const TestLogin& login) {
        QString reason;
        if (!module.connect_user(login.login, login.password, reason))
            throw std::runtime_error(reason.toStdString());
    }
    TDataModule1 module;
    // Declared after module because members start in declaration order, so the workspace is handed
    // a module that is already constructed.
    patient_workspace workspace{module};
};

// A blank white page encoded as JPEG, used as the design picture where only its presence matters.
QByteArray paper_jpeg() {
    QImage paper(170, 220, QImage::Format_RGB32);
    paper.fill(Qt::white);
    const auto bytes = ink::encode_jpeg(paper);
    // Copies the encoded bytes into a QByteArray so they can be compared byte for byte with the
    // picture the form list loads back.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Stores a design through a separate sysadmin connection, so it already exists when a doctor's
// list opens; the definition holds only a width, the new id comes back through the out parameter,
// and a refusal throws with its reason.
int add_design(const QString& name, forms::form_status status, const QByteArray& jpeg) {
    auto admin = connect_as(test_environment().sysadmin);
    int id = 0;
    QString reason;
    if (!forms::add_form_design(*admin, name, QStringLiteral("[general]\r\nw=8.50\r\n"), status,
                                jpeg, id, reason))
        throw std::runtime_error(reason.toStdString());
    return id;
}

// A form of two boxes on letter paper: the patient's names, and a fixed caption.
const QString consent_definition = QStringLiteral(
    "[general]\r\nw=8.50\r\nh=11.00\r\nshape_number=2\r\n"
    "[form_shape_1]\r\nx=2.35\r\ny=2.05\r\nw=2.80\r\nh=0.30\r\nfield_name_counter=2\r\n"
    "field_0=3\r\nfield_1=2\r\nfont_size=0.14\r\n"
    "[form_shape_2]\r\nx=5.90\r\ny=9.00\r\nw=1.60\r\nh=0.40\r\nfield_name_counter=0\r\n"
    "font_size=0.14\r\ncaption=Consented\r\n");

// White paper, or the picture QC_SCREENSHOT_PAPER names (to look at a real form's windows).
QByteArray form_paper() {
    // An unset variable gives an empty file name, and a file that will not open also falls
    // through, so both cases give the blank JPEG.
    QFile picture(qEnvironmentVariable("QC_SCREENSHOT_PAPER"));
    if (!picture.fileName().isEmpty() && picture.open(QIODevice::ReadOnly))
        return picture.readAll();
    return paper_jpeg();
}

// Like add_design, but with a full definition text, always as a form, and on the paper form_paper
// picks.
int add_design_text(const QString& name, const QString& text) {
    auto admin = connect_as(test_environment().sysadmin);
    int id = 0;
    QString reason;
    if (!forms::add_form_design(*admin, name, text, forms::form_status::form, form_paper(), id,
                                reason))
        throw std::runtime_error(reason.toStdString());
    return id;
}

// The words pdftotext finds on the first page, with their boxes in inches.
std::vector<std::pair<QString, QRectF>> pdf_words(const QString& pdf) {
    // Runs pdftotext on page 1 only (-l 1) with -bbox, writing its HTML to standard output ("-");
    // if the tool is missing or fails, the output is empty and so is the list, and callers then
    // see null boxes.
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                   QStringLiteral("-")});
    process.waitForFinished(30000);
    // Built once; captures xMin, yMin, xMax, yMax and the word's text, in PDF points.
    static const QRegularExpression word(
        QLatin1String(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" )re"
                      R"re(yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<std::pair<QString, QRectF>> words;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        // Points are divided by 72 to give inches, so an xMin of 169.2 becomes 2.35 inches, the
        // same unit as the form definition.
        words.emplace_back(match.captured(5),
                           QRectF(QPointF(match.captured(1).toDouble() / 72.0,
                                          match.captured(2).toDouble() / 72.0),
                                  QPointF(match.captured(3).toDouble() / 72.0,
                                          match.captured(4).toDouble() / 72.0)));
    }
    return words;
}

// Returns the box of the first word that equals text exactly; a default, null QRectF means not
// found, which callers test with isNull.
QRectF word_box(const std::vector<std::pair<QString, QRectF>>& words, const QString& text) {
    for (const auto& [found, box] : words)
        if (found == text)
            return box;
    return {};
}

// Whether the PDF's first page, drawn at 50 dots per inch, is dark near a point (inches).
bool pdf_dark_at(const QString& pdf, double x_inches, double y_inches) {
    // pdftoppm draws page 1 in gray at 50 dots per inch; -singlefile leaves the page number out of
    // the name, so the picture is exactly pdf + ".page.png".
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
                  QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, pdf + QStringLiteral(".page")});
    render.waitForFinished(30000);
    const QImage png(pdf + QStringLiteral(".page.png"));
    // Takes the darkest pixel in a 3-wide, 7-tall window; the extra height allows for the stroke's
    // wobble of up to 0.03 inch (1.5 pixels at 50 dpi). For (1.7, 5.7) it reads columns 84 to 86
    // and rows 282 to 288.
    int darkest = 255;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            darkest = std::min(darkest, qGray(png.pixel(int(x_inches * 50) + dx,
                                                         int(y_inches * 50) + dy)));
    // Gray below 128, darker than mid-gray, counts as ink.
    return darkest < 128;
}

// A stroke written with the pen across the field, from (1.2, 5.7) to (3.2, 5.7) inches,
// through the field's own tablet input.
void write_stroke(forms::TForm_fill& fill) {
    // Positions are given in inches and multiplied by the field's logical dpi, so the stroke lands
    // at the same place on the form whatever the screen's density.
    QWidget* field = fill.Ink_Input_Panel_form->ink_control();
    const double dpi = field->logicalDpiX();
    // A stylus pen that reports position and pressure, so the field treats the events as pen
    // input.
    const QPointingDevice pen("test pen", 1001, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position |
                                  QInputDevice::Capability::Pressure,
                              1, 2);
    // sendEvent delivers each event at once, so the stroke is complete when write_stroke returns
    // and no event loop has to run.
    auto send = [&](QEvent::Type type, double x, double y, qreal pressure) {
        const QPointF at(x * dpi, y * dpi);
        // The button held is Left for press and moves and none on release, as a real pen lifting
        // would report.
        QTabletEvent event(type, &pen, at, field->mapToGlobal(at), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(field, &event);
    };
    // Press, 60 moves and release: x runs from 1.2 to 3.2 in steps of 1/30 inch (step 30 is at
    // 2.2), y wobbles by up to 0.03 inch, and the release carries pressure 0.
    send(QEvent::TabletPress, 1.2, 5.7, 0.6);
    for (int step = 1; step <= 60; ++step)
        send(QEvent::TabletMove, 1.2 + 2.0 * step / 60.0, 5.7 + 0.03 * std::sin(step / 3.0), 0.6);
    send(QEvent::TabletRelease, 3.2, 5.7, 0.0);
}

// Saves a window's picture when QC_SCREENSHOT_DIR names a folder (looking at the windows).
void screenshot(QWidget& widget, const QString& name) {
    // Without the variable nothing is saved, so the screenshots cost nothing in normal runs.
    const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A surname no other test uses, without the letter f: "fi", "fl" and "ff" may come out of the
// PDF as one ligature character.
QString unique_surname(const QString& start) {
    // replace edits the string unique_word returned and gives it back, so the f to k swap needs no
    // named temporary.
    return start + unique_word(6).replace(u'f', u'k');
}

// Searches column 0 of whatever the grid's model holds now, so it follows the radio buttons'
// filtering; -1 when no row has the exact name.
int row_named(const forms::TForm_form_list& list, const QString& name) {
    const QAbstractItemModel* model = list.DBGrid_forms->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return row;
    return -1;
}

} // namespace

class FormWindows : public QObject {
    Q_OBJECT

private slots:
    // The list shows forms or hand-outs; moving to a row loads its design for the preview;
    // Print closes the list as a print-only choice.
    void form_list_offers_the_chosen_kind_and_loads_the_design() {
        // Unique names keep repeated runs against the same server from matching designs left by
        // earlier runs.
        const QString form_name = QStringLiteral("List form ") + unique_word();
        const QString hand_out_name = QStringLiteral("List hand-out ") + unique_word();
        const QByteArray jpeg = paper_jpeg();
        const int form_id = add_design(form_name, forms::form_status::form, jpeg);
        // The hand-out gets no picture, so selecting it later must clear the preview.
        add_design(hand_out_name, forms::form_status::hand_out, {});

        session doctor(test_environment().medical);
        // Records the messages the windows show from here on, and supplies the answers tests queue
        // for questions.
        TRecorded_messages shown;
        forms::TForm_form_list list(doctor.workspace);
        list.open_list();
        // The list opens on forms without being told.
        QVERIFY(list.RadioButton_forms->isChecked());
        QCOMPARE(list.DBGrid_forms->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Form Name"));
        const int row = row_named(list, form_name);
        QVERIFY(row >= 0);
        QCOMPARE(row_named(list, hand_out_name), -1);
        // Selecting a row is what loads the design: form_id, form_text and form_picture must equal
        // what add_design stored.
        list.DBGrid_forms->selectRow(row);
        QCOMPARE(list.form_id, form_id);
        QCOMPARE(list.form_text, QStringLiteral("[general]\r\nw=8.50\r\n"));
        QCOMPARE(list.form_picture, jpeg);
        QVERIFY(!list.Image_preview->pixmap().isNull());

        // Checking hand-outs refilters the grid, so the form's row is gone and the hand-out's
        // appears.
        list.RadioButton_hand_outs->setChecked(true);
        QVERIFY(row_named(list, hand_out_name) >= 0);
        QCOMPARE(row_named(list, form_name), -1);
        list.DBGrid_forms->selectRow(row_named(list, hand_out_name));
        QVERIFY(list.form_picture.isEmpty());
        QVERIFY(list.Image_preview->pixmap().isNull());

        // Print ends the dialog as Accepted with print_only set and shows no message.
        list.Button_print->click();
        QCOMPARE(list.result(), int(QDialog::Accepted));
        QVERIFY(list.print_only);
        QVERIFY(shown.texts().isEmpty());
    }

    // Office staff do not fill forms: the list fails with the permission text, stays empty
    // and Open does not close it.
    void form_list_refused_shows_the_permission_text() {
        // The office user has no permission; showing the list first lets the later isVisible check
        // tell whether Open closed it.
        session office(test_environment().office);
        TRecorded_messages shown;
        forms::TForm_form_list list(office.workspace);
        list.show();
        list.open_list();
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral("You do not have permission for this option.")});
        QCOMPARE(list.row_count(), 0);
        // With no rows, Open leaves the dialog up; only Cancel ends it, as Rejected.
        list.Button_open->click();
        QVERIFY(list.isVisible());
        list.Button_cancel->click();
        QCOMPARE(list.result(), int(QDialog::Rejected));
    }
};


// A doctor's form from the list to the patient's documents, and what another doctor sees.
class FormFilling : public QObject {
    Q_OBJECT

private slots:
    // One scenario in order: choose, fill and write, preview and export, print, file, view in the
    // documents window, then a second doctor; each step relies on the state the previous ones
    // left.
    void form_is_filled_written_exported_filed_and_found_in_the_documents() {
        const QString design_name = QStringLiteral("Consent ") + unique_word();
        // consent_definition puts the patient's names in a box at (2.35, 2.05) and the caption
        // "Consented" in a box at (5.90, 9.00).
        const int design_id = add_design_text(design_name, consent_definition);
        session doctor(test_environment().medical);
        const QString last_name = unique_surname(QStringLiteral("Quill"));
        // The patient belongs to the medical user, so this doctor may file for them and medical2
        // may not.
        Tpatient patient = new_patient(last_name, QStringLiteral("Ada"),
                                       user_id_of(test_environment().medical.login));
        patient.patient_id = add_patient(doctor.module.Database1, patient);
        TRecorded_messages shown;

        forms::TForm_form_list list(doctor.workspace);
        list.open_list();
        const int row = row_named(list, design_name);
        QVERIFY(row >= 0);
        list.DBGrid_forms->selectRow(row);
        screenshot(list, QStringLiteral("forms13d-form-list"));
        QCOMPARE(list.form_id, design_id);

        // The fill window opens from exactly what the list loaded for the selected row.
        forms::TForm_fill fill(doctor.workspace, patient);
        QString reason;
        QVERIFY2(fill.open_design(list.form_id, list.form_text, list.form_picture, reason),
                 qPrintable(reason));
        QCOMPARE(fill.windowTitle(), QStringLiteral("Quillchart Form Fill Up"));
        const double dpi = fill.logicalDpiX();
        // The window is the page at the screen's dpi plus 3 pixels; at 96 dpi that is 816 + 3 =
        // 819 by 1056 + 3 = 1059.
        QCOMPARE(fill.size(), QSize(qRound(8.5 * dpi) + 3, qRound(11.0 * dpi) + 3));
        // Texts are keyed by shape number: shape 1 yields "Ada <surname>", shape 2 its fixed
        // caption.
        QCOMPARE(fill.written_texts().value(1), QStringLiteral("Ada ") + last_name);
        QCOMPARE(fill.written_texts().value(2), QStringLiteral("Consented"));
        fill.show();
        // Showing places the window at the screen's top-left corner.
        QCOMPARE(fill.pos(), QPoint(0, 0));
        // The tool panel waits at the top with its lowest 20 pixels showing.
        QCOMPARE(fill.Panel_tools->y() + fill.Panel_tools->height(), 20);

        // Nothing written: saving is refused and closing asks nothing.
        QVERIFY(!fill.Button_saveClick());
        // The empty form's refusal is the only message shown.
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral("You must fill up the form before save it.")});
        // Clears the record so later checks see only new messages.
        shown.shown.clear();

        // The stroke gives the ink panel content, which is what lets the later save go ahead.
        write_stroke(fill);
        QVERIFY(fill.Ink_Input_Panel_form->has_content());
        fill.Panel_tools->pointer_moved();
        // The panel slides down over time, so QTRY_VERIFY keeps running the event loop until it is
        // down or the wait runs out.
        QTRY_VERIFY(fill.Panel_tools->slid_down());
        screenshot(fill, QStringLiteral("forms13d-fill-window"));

        // The preview: the PDF has the boxes' texts at their boxes and the ink on its line.
        QTemporaryDir folder;
        // Lives in the temporary folder, which is removed with everything in it when folder goes
        // out of scope.
        const QString pdf = folder.filePath(QStringLiteral("form.pdf"));
        // The preview is owned here and reset before filing, so it is gone when the form is saved.
        std::unique_ptr<forms::TForm_preview> preview = fill.make_preview();
        QVERIFY(preview->RadioButton_portrait->isChecked());
        // Replaces the file dialog. QVERIFY returns from the function it is in, so it sits in an
        // inner lambda returning void while the outer one still returns a QString; the suggested
        // name is "Quillchart Form <surname> Ada <ISO date>.PDF".
        preview->choose_pdf_file = [&](const QString& suggested) {
            [&] {
                QVERIFY(suggested.endsWith(QStringLiteral("Quillchart Form ") + last_name +
                                           QStringLiteral(" Ada ") +
                                           QDate::currentDate().toString(Qt::ISODate) +
                                           QStringLiteral(".PDF")));
            }();
            return pdf;
        };
        preview->show();
        screenshot(*preview, QStringLiteral("forms13d-preview"));
        QVERIFY(preview->Button_export_pdfClick());
        const auto words = pdf_words(pdf);
        // Each name must sit inside its box with 0.05 inch slack: "Ada" starts at x 2.35, lies
        // between y 2.05 and 2.35 (2.05 + 0.30), and the surname follows to its right.
        const QRectF name_box = word_box(words, last_name);
        QVERIFY2(!name_box.isNull(), "the patient's name is on the page");
        const QRectF first_name_box = word_box(words, QStringLiteral("Ada"));
        QVERIFY(qAbs(first_name_box.left() - 2.35) < 0.05);
        QVERIFY(first_name_box.top() > 2.05 - 0.05 && first_name_box.bottom() < 2.35 + 0.05);
        QVERIFY(name_box.left() > first_name_box.right());
        // The caption must start at x 5.90 and lie between y 9.00 and 9.40 (9.00 + 0.40).
        const QRectF caption_box = word_box(words, QStringLiteral("Consented"));
        QVERIFY(qAbs(caption_box.left() - 5.9) < 0.05);
        QVERIFY(caption_box.top() > 9.0 - 0.05 && caption_box.bottom() < 9.4 + 0.05);
        // The stroke runs from x 1.2 to 3.2 at y 5.7, so it is dark at 1.7 and 2.7 but not at 4.0,
        // past its end, nor at 6.9, below it.
        QVERIFY(pdf_dark_at(pdf, 1.7, 5.7));
        QVERIFY(pdf_dark_at(pdf, 2.7, 5.7));
        QVERIFY(!pdf_dark_at(pdf, 4.0, 5.7));
        QVERIFY(!pdf_dark_at(pdf, 2.0, 6.9));
        // Keeps a copy of the exported PDF beside the screenshots when a folder is set.
        if (!qEnvironmentVariableIsEmpty("QC_SCREENSHOT_DIR"))
            QFile::copy(pdf, qEnvironmentVariable("QC_SCREENSHOT_DIR") +
                                 QStringLiteral("/forms13d-exported.pdf"));

        // Printing goes to the printer, here a PDF file in place of one.
        const QString printed = folder.filePath(QStringLiteral("printed.pdf"));
        // While set, printing writes this file, and the message names it; it is cleared right
        // after the click so that a failing check below, which returns early, cannot leave it set
        // for later tests.
        forms::print_file_override() = printed;
        preview->Button_print->click();
        forms::print_file_override().clear();
        QVERIFY(shown.contains(QStringLiteral("Document sent to printer (") + printed +
                               QLatin1Char(')')));
        // The printed file must hold the patient's surname like the export.
        QVERIFY(!word_box(pdf_words(printed), last_name).isNull());
        preview.reset();

        // Filing: one row with its handwriting; the window closes.
        shown.answers = {Answer::yes};
        // The yes queued just before answers the save's question; filing then gives a positive id,
        // hides the window and stores exactly one row with ink.
        QVERIFY(fill.Button_saveClick());
        QVERIFY(fill.filed_form_id() > 0);
        QVERIFY(!fill.isVisible());
        QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_forms_filed "
                                             "WHERE patient_id = $1 AND ink IS NOT NULL"),
                              {QString::number(patient.patient_id)}),
                 QStringLiteral("1"));

        // The documents window finds it, shows it with its ink and flags it.
        forms::TForm_documents documents(doctor.workspace, patient.patient_id,
                                         patient.caption_line());
        // The documents window lists the filed form as its only row and renders it as one page.
        documents.open_list();
        QCOMPARE(documents.row_count(), 1);
        QCOMPARE(documents.rows().front().id, fill.filed_form_id());
        QCOMPARE(documents.rows().front().name, design_name);
        QVERIFY(documents.shown() && documents.shown()->pages.size() == 1);
        const QImage page = documents.shown()->pages.front();
        // The page is read at the fill window's dpi: x 2.0 inches lies on the stroke, and 6 pixels
        // up and down allow for its wobble.
        int darkest = 255;
        for (int dy = -6; dy <= 6; ++dy)
            darkest = std::min(darkest, qGray(page.pixel(int(2.0 * dpi), int(5.7 * dpi) + dy)));
        QVERIFY2(darkest < 128, "the handwriting shows on the filed form");
        QCOMPARE(documents.Label_category->text(), QStringLiteral("Importance: Normal"));
        documents.show();
        screenshot(documents, QStringLiteral("forms13d-documents"));
        // Flag stores category 107, relabels the row and makes its name column bold.
        documents.Button_flag->click();
        QCOMPARE(documents.rows().front().category, 107);
        QCOMPARE(documents.Label_category->text(), QStringLiteral("Importance: Flag"));
        QVERIFY(documents.DBGrid_documents->item(0, 1)->font().bold());
        // Filtering by Alert hides the flagged form.
        documents.ComboBox_importance->setCurrentIndex(2); // Alert
        QCOMPARE(documents.row_count(), 0);

        // Another doctor cannot see them, and cannot file for the patient: nothing is stored.
        session other(test_environment().medical2);
        forms::TForm_documents others(other.workspace, patient.patient_id, QString());
        others.open_list();
        QCOMPARE(others.row_count(), 0);
        // Opening needs no picture; the save that follows must fail on the server.
        forms::TForm_fill intruder(other.workspace, patient);
        QVERIFY(intruder.open_design(design_id, consent_definition, {}, reason));
        intruder.show();
        write_stroke(intruder);
        // Clearing first and queueing yes lets the save's question pass, so the failure text is
        // the only message recorded.
        shown.shown.clear();
        shown.answers = {Answer::yes};
        QVERIFY(!intruder.Button_saveClick());
        QVERIFY(intruder.isVisible());
        QCOMPARE(shown.texts().size(), 1);
        QVERIFY(shown.texts().front().startsWith(
            QStringLiteral("Unable to insert the form information.")));
        // Still one row: the refused insert stored nothing.
        QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_forms_filed "
                                             "WHERE patient_id = $1"),
                              {QString::number(patient.patient_id)}),
                 QStringLiteral("1"));
        // Closing the written form asks; Cancel keeps it, No closes it unfiled.
        shown.answers = {Answer::cancel};
        // The form has ink, so closing asks: Cancel keeps the window open, No then closes it
        // without filing.
        intruder.close();
        QVERIFY(intruder.isVisible());
        shown.answers = {Answer::no};
        intruder.close();
        QVERIFY(!intruder.isVisible());
    }

    // "Print" in the form list prints the filled form at once, without the fill window.
    void print_only_choice_goes_straight_to_the_printer() {
        const QString design_name = QStringLiteral("Consent ") + unique_word();
        add_design_text(design_name, consent_definition);
        session doctor(test_environment().medical);
        Tpatient patient = new_patient(unique_surname(QStringLiteral("Print")),
                                       QStringLiteral("Cy"),
                                       user_id_of(test_environment().medical.login));
        patient.patient_id = add_patient(doctor.module.Database1, patient);
        TRecorded_messages shown;
        QTemporaryDir folder;
        const QString printed = folder.filePath(QStringLiteral("printed.pdf"));
        forms::print_file_override() = printed;
        // open_form_for_patient runs the list modally, so this timer fires inside its event loop,
        // selects the design in the active modal list and clicks Print; with no modal list it does
        // nothing and the test fails on opened or on the message.
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<forms::TForm_form_list*>(QApplication::activeModalWidget());
            if (!list)
                return;
            list->DBGrid_forms->selectRow(row_named(*list, design_name));
            list->Button_print->click();
        });
        const bool opened = forms::open_form_for_patient(doctor.workspace, patient);
        // Cleared before any check so an early return from a failing QVERIFY leaves no override
        // behind.
        forms::print_file_override().clear();
        QVERIFY(opened);
        QCOMPARE(shown.texts(), QStringList{QStringLiteral("Document sent to printer (") +
                                            printed + QLatin1Char(')')});
        QStringList words;
        for (const auto& [text, box] : pdf_words(printed))
            words << text;
        QVERIFY2(words.contains(patient.last_name), qPrintable(words.join(u' ')));
        // Printing from the list files nothing for the patient.
        QCOMPARE(server_value(QStringLiteral("SELECT count(*) FROM quillchart.table_forms_filed "
                                             "WHERE patient_id = $1"),
                              {QString::number(patient.patient_id)}),
                 QStringLiteral("0"));
    }

    // Imported documents: a PDF shown through Poppler, a JPEG, the category filter and the
    // rule that only a JPEG may be marked Unsigned.
    void imported_documents_are_shown_filtered_and_recategorised() {
        session doctor(test_environment().medical);
        Tpatient patient = new_patient(QStringLiteral("Doc") + unique_word(6),
                                       QStringLiteral("Ben"),
                                       user_id_of(test_environment().medical.login));
        patient.patient_id = add_patient(doctor.module.Database1, patient);
        QTemporaryDir folder;
        const QString pdf_file = folder.filePath(QStringLiteral("lab.pdf"));
        {
            QPdfWriter writer(pdf_file);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("Sans"), 24));
            painter.drawText(QPointF(600, 1200), QStringLiteral("Haemoglobin"));
        }
        QFile read(pdf_file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        int pdf_id = 0;
        int jpeg_id = 0;
        QString reason;
        // The PDF and, a minute older, the JPEG; the list shows the PDF first, as the checks below
        // expect.
        QVERIFY2(forms::import_document(doctor.module.Database1, patient.patient_id, QString(), 2,
                                        QStringLiteral("PDF"), QDateTime::currentDateTime(),
                                        QStringLiteral("lab.pdf"), read.readAll(), pdf_id, reason),
                 qPrintable(reason));
        QVERIFY2(forms::import_document(doctor.module.Database1, patient.patient_id, QString(),
                                        105, QStringLiteral("JPG"),
                                        QDateTime::currentDateTime().addSecs(-60),
                                        QStringLiteral("scan.jpg"), paper_jpeg(), jpeg_id, reason),
                 qPrintable(reason));

        TRecorded_messages shown;
        forms::TForm_documents documents(doctor.workspace, patient.patient_id, QString());
        documents.open_list();
        // The list opens on generated forms, and this patient has none.
        QCOMPARE(documents.row_count(), 0); // no generated forms
        documents.RadioButton_imported->setChecked(true);
        QCOMPARE(documents.row_count(), 2);
        QCOMPARE(documents.rows().front().id, pdf_id);
        QVERIFY(documents.shown() && !documents.shown()->pages.empty());
        QVERIFY(documents.shown()->pages.front().width() > 0);
        QCOMPARE(documents.Label_category->text(),
                 QStringLiteral("Category: Labs, Importance: Normal"));

        // Filtering by Labs leaves only the PDF, and a PDF may not be marked Unsigned, so the
        // refusal message is shown.
        documents.ComboBox_category->setCurrentIndex(2); // Labs
        QCOMPARE(documents.row_count(), 1);
        documents.change_category_to(9); // Unsigned
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral(
                     "Only Scanned documents (JPG files) can be marked as Unsigned.")});
        // All shows both again; row 1 is the JPEG, which accepts the change and stores 140 in
        // _category.
        documents.ComboBox_category->setCurrentIndex(11); // All
        QCOMPARE(documents.row_count(), 2);
        documents.DBGrid_documents->setCurrentCell(1, 0);
        QCOMPARE(documents.shown()->format, QStringLiteral("JPG"));
        documents.change_category_to(9);
        QCOMPARE(server_value(QStringLiteral("SELECT _category FROM quillchart.table_scanned_doc "
                                             "WHERE doc_id = $1"),
                              {QString::number(jpeg_id)}),
                 QStringLiteral("140"));
        // After the change the current row is still the JPEG.
        QCOMPARE(documents.rows()[std::size_t(documents.current_row())].id, jpeg_id);

        // Fifty-one documents: a full first page, and one more on the next.
        const QByteArray jpeg = paper_jpeg();
        // Adds 49 more (added runs 2 to 50), 51 in all, each dated a further day back so the two
        // newer documents stay at the top.
        for (int added = 2; added < 51; ++added) {
            int id = 0;
            QVERIFY(forms::import_document(doctor.module.Database1, patient.patient_id,
                                           QString(), 3, QStringLiteral("JPG"),
                                           QDateTime::currentDateTime().addDays(-added),
                                           QStringLiteral("old.jpg"), jpeg, id, reason));
        }
        // Reopening reloads the list with the new rows.
        documents.open_list();
        // 51 documents fill the first page and leave one for the second, which fixes page_size at
        // 50.
        QCOMPARE(documents.row_count(), forms::TForm_documents::page_size);
        QVERIFY(documents.Button_next->isEnabled() && !documents.Button_previous->isEnabled());
        documents.Button_next->click();
        QCOMPARE(documents.row_count(), 1);
        QVERIFY(!documents.Button_next->isEnabled() && documents.Button_previous->isEnabled());
        QCOMPARE(documents.Label_page->text(), QStringLiteral("Page 2"));
        documents.Button_previous->click();
        QCOMPARE(documents.row_count(), forms::TForm_documents::page_size);
        // Going back shows the first page again, still headed by the PDF.
        QCOMPARE(documents.rows().front().id, pdf_id);
    }

    // An RTF letter shows as its laid-out text over as many pages as it needs, never as its
    // markup, and Copy puts its words (and the RTF for programs that read it) on the clipboard.
    void rtf_documents_show_their_pages_and_copy_as_text() {
        session doctor(test_environment().medical);
        Tpatient patient = new_patient(QStringLiteral("Rtf") + unique_word(6),
                                       QStringLiteral("Ada"),
                                       user_id_of(test_environment().medical.login));
        patient.patient_id = add_patient(doctor.module.Database1, patient);
        // A bold heading and 120 lines, each ending with \par, at \fs24, which RTF counts in half
        // points, so 12 points.
        QByteArray rtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b Discharge letter}\\par ");
        for (int line = 1; line <= 120; ++line)
            rtf += "Line " + QByteArray::number(line) + " of the letter\\par ";
        rtf += '}';
        int id = 0;
        QString reason;
        QVERIFY2(forms::import_document(doctor.module.Database1, patient.patient_id, QString(), 4,
                                        QStringLiteral("RTF"), QDateTime::currentDateTime(),
                                        QString(), rtf, id, reason),
                 qPrintable(reason));
        TRecorded_messages shown;
        forms::TForm_documents documents(doctor.workspace, patient.patient_id, QString());
        documents.open_list();
        documents.RadioButton_imported->setChecked(true);
        QCOMPARE(documents.row_count(), 1);
        QVERIFY(documents.shown());
        QCOMPARE(documents.shown()->format, QStringLiteral("RTF"));
        QVERIFY(documents.shown()->pages.size() > 1); // 121 lines at 12 points
        // The first page has ink inside its margins only.
        const QImage& first = documents.shown()->pages.front();
        // Pixels per inch of the page, taking it as 8.5 inches wide: 816 pixels gives 96.
        const int inch = int(first.width() / 8.5);
        bool inked = false;
        // Scans every second row from the top; the first non-white pixel must be at least an inch,
        // less 2 pixels, from both the left and the top edge, and the scan stops there.
        for (int y = 0; y < first.height() && !inked; y += 2)
            for (int x = 0; x < first.width(); ++x)
                if (first.pixel(x, y) != qRgb(255, 255, 255)) {
                    QVERIFY2(x >= inch - 2 && y >= inch - 2, "ink in the margin");
                    inked = true;
                    break;
                }
        QVERIFY(inked);
        if (const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR"); !folder.isEmpty()) {
            documents.resize(1024, 768);
            documents.show();
            QCoreApplication::processEvents();
            documents.grab().save(folder + QStringLiteral("/documents-rtf.png"));
        }

        // Clearing first makes sure the checks read what Copy put there and not older data.
        QGuiApplication::clipboard()->clear();
        documents.Button_copyClick();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The plain text is the laid-out words, one line per paragraph, without RTF markup, and
        // the original bytes ride along under text/rtf.
        QVERIFY(copied->text().startsWith(QStringLiteral("Discharge letter\nLine 1 of the letter\n")));
        QVERIFY(!copied->text().contains(QLatin1String("rtf1")));
        QCOMPARE(copied->data(QStringLiteral("text/rtf")), rtf);
        QVERIFY(shown.texts().isEmpty());
    }

    // The arrows move the fill window 20 pixels only towards where the screen shows more of
    // it, and the tool panel keeps its place on the screen.
    void arrows_move_the_fill_window_where_the_screen_leaves_room() {
        session doctor(test_environment().medical);
        // The patient is not stored; only the window's movement is tested.
        Tpatient patient = new_patient(QStringLiteral("Arrow"), QStringLiteral("Al"), 0);
        forms::TForm_fill fill(doctor.workspace, patient);
        QString reason;
        // Taller and wider than the screen.
        const QSize screen = fill.screen()->geometry().size();
        const double w = (screen.width() + 100) / fill.logicalDpiX();
        const double h = (screen.height() + 100) / fill.logicalDpiY();
        QVERIFY(fill.open_design(1, QStringLiteral("[general]\r\nw=%1\r\nh=%2\r\n")
                                        .arg(w, 0, 'f', 2)
                                        .arg(h, 0, 'f', 2),
                                 {}, reason));
        fill.show();
        // The panel's place on the screen, which every arrow must leave unchanged while the window
        // moves under it.
        const QPoint panel = fill.Panel_tools->mapToGlobal(QPoint(0, 0));
        struct step {
            QToolButton* arrow;
            QPoint moved;
        };
        // The window starts at (0, 0). Right and down do nothing while the left and top edges are
        // on screen; up and left move it 20 because bottom and right lie beyond the screen; right
        // and down then move it back because those edges are now off. Each step depends on the
        // ones before.
        const step steps[] = {{fill.Panel_tools->Button_right, {0, 0}},  // left edge on screen
                              {fill.Panel_tools->Button_down, {0, 0}},   // top edge on screen
                              {fill.Panel_tools->Button_up, {0, -20}},   // bottom below it
                              {fill.Panel_tools->Button_left, {-20, 0}}, // right edge beyond
                              {fill.Panel_tools->Button_right, {20, 0}}, // left edge now off
                              {fill.Panel_tools->Button_down, {0, 20}}};
        for (const step& each : steps) {
            const QPoint before = fill.pos();
            each.arrow->click();
            QCOMPARE(fill.pos() - before, each.moved);
            QCOMPARE(fill.Panel_tools->mapToGlobal(QPoint(0, 0)), panel);
        }
    }
};

// Both test classes run in one QApplication; each object is destroyed before the next starts, and
// the process returns the sum of their failures.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    {
        FormWindows windows;
        failures += QTest::qExec(&windows, argc, argv);
    }
    {
        FormFilling filling;
        failures += QTest::qExec(&filling, argc, argv);
    }
    return failures;
}
#include "form_windows_db_test.moc"
