/*
 * A window that picks patients from the Quillchart database by primary doctor and sends them
 * either to a delimited text file or into an EZClaim database. The constructor reads the saved
 * settings before build lays out three tabs and wires their buttons, and the destructor writes the
 * date format, delimiter, EZClaim path and chosen columns back to the same folder. Both exports
 * require a connection first, gather ids through selected_patients and hand them to the exporters
 * with memo, progress and stop callbacks. One stop_ flag serves both Stop buttons and is cleared
 * when an export starts.
 */
#include "claimexport/Form_patient_exporter_unit.h"

#include "common/messages_unit.h"
#include "patients/patient_lists_unit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Gives the button an object name as well as its caption, so each control can be found by name.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Result memos are read-only; only the export callbacks append text to them.
QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    return m;
}

} // namespace

// settings_ is initialised from folder_, which works because folder_ is declared before settings_
// in the class; build then seeds the combos and the EZClaim path from those settings.
TForm_patient_exporter::TForm_patient_exporter(const QString& argument, QString folder,
                                               QString odbc_ini, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), odbc_ini_(std::move(odbc_ini)),
      settings_(patient_list_tool_settings::read(
          folder_ + QLatin1Char('/') + claimexport_settings_file, true)) {
    setObjectName(QStringLiteral("TForm_patient_exporter"));
    // The database alias is set from the settings before build, so the connection box works with
    // it from the start.
    database.alias = settings_.quillchart_database;
    build(argument);
}

// The widgets are read here, before Qt destroys the children, and the settings write error is
// collected but never reported.
TForm_patient_exporter::~TForm_patient_exporter() {
    settings_.data_format = ComboBox_date_format->currentIndex();
    settings_.delimiter_character = ComboBox_delimiter->currentIndex();
    settings_.ezclaim_database = Edit_database_file->text().trimmed();
    QString error;
    settings_.write(folder_ + QLatin1Char('/') + claimexport_settings_file, true, error);
    // Saves the column list in its current order so build restores it on the next start.
    write_destination_fields(folder_ + QLatin1Char('/') + destination_fields_file, chosen_fields());
}

void TForm_patient_exporter::build(const QString& argument) {
    setWindowTitle(QStringLiteral("Quillchart - Patient List Exporter"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // First tab: the login box and the filter that chooses which doctors' patients are exported.
    auto* information = new QWidget;
    auto* connection = register_connection_box(information, settings_.default_user, Edit_user,
                                               Edit_password, Button_connect);
    auto* doctors = new QGroupBox(QStringLiteral("Select Patient according to the Primary Doctor"),
                                  information);
    CheckBox_export_all =
        new QCheckBox(QStringLiteral("Export All Patient (do not check Primary Doctor)"), doctors);
    CheckBox_export_all->setObjectName(QStringLiteral("CheckBox_export_all"));
    Doctor_picker = new TDoctor_picker(doctors);
    Doctor_picker->set_selection_only();
    auto* note = new QLabel(
        QStringLiteral("Note: Highlight with CONTROL key  to add sharing doctors"), doctors);
    auto* doctors_layout = new QVBoxLayout(doctors);
    doctors_layout->addWidget(CheckBox_export_all);
    doctors_layout->addWidget(new QLabel(QStringLiteral("Doctors List"), doctors));
    doctors_layout->addWidget(Doctor_picker, 1);
    doctors_layout->addWidget(note);
    // While "export all" is checked the doctor grid is disabled, since select_export_patients then
    // ignores the chosen doctors.
    connect(CheckBox_export_all, &QCheckBox::toggled, Doctor_picker->Grid_doctors,
            [this](bool all) { Doctor_picker->Grid_doctors->setEnabled(!all); });
    // Starts with every patient selected, so the doctor grid also starts disabled.
    CheckBox_export_all->setChecked(true);
    Doctor_picker->Grid_doctors->setEnabled(false);
    auto* information_layout = new QVBoxLayout(information);
    information_layout->addWidget(connection);
    information_layout->addWidget(doctors, 1);
    PageControl->addTab(information, QStringLiteral("Exporting Information"));

    auto* text = new QWidget;
    auto* fields = new QGroupBox(QStringLiteral("Field Information"), text);
    ComboBox_date_format = new QComboBox(fields);
    ComboBox_date_format->setObjectName(QStringLiteral("ComboBox_date_format"));
    ComboBox_date_format->addItems(patient_list_date_formats());
    // Clamped to the four indices 0 to 3 that date_pattern knows, so a damaged settings value
    // still selects a real format.
    ComboBox_date_format->setCurrentIndex(std::clamp(settings_.data_format, 0, 3));
    Edit_destination = new QLineEdit(fields);
    Edit_destination->setObjectName(QStringLiteral("Edit_destination"));
    auto* browse_destination = button(fields, "Button_browse_destination", "Browse ...");
    ComboBox_delimiter = new QComboBox(fields);
    ComboBox_delimiter->setObjectName(QStringLiteral("ComboBox_delimiter"));
    // The item order matches export_delimiter: index 0 is ';', 1 is ',' and 2 is a tab.
    ComboBox_delimiter->addItems(
        {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("{TAB}")});
    ComboBox_delimiter->setCurrentIndex(std::clamp(settings_.delimiter_character, 0, 2));
    ListBox_file_fields = new QListWidget(fields);
    ListBox_file_fields->setObjectName(QStringLiteral("ListBox_file_fields"));
    // Saved names that are no longer field names are dropped, so an old file cannot bring back a
    // column that export_field_value would leave empty.
    for (const QString& name :
         read_destination_fields(folder_ + QLatin1Char('/') + destination_fields_file))
        if (patient_list_field_names().contains(name))
            ListBox_file_fields->addItem(name);
    ListBox_fields = new QListWidget(fields);
    ListBox_fields->setObjectName(QStringLiteral("ListBox_fields"));
    ListBox_fields->addItems(patient_list_field_names());
    auto* plus = button(fields, "Button_add_field", "+");
    auto* minus = button(fields, "Button_remove_field", "-");
    auto* fields_layout = new QGridLayout(fields);
    fields_layout->addWidget(new QLabel(QStringLiteral("Date Format"), fields), 0, 0);
    fields_layout->addWidget(ComboBox_date_format, 0, 1);
    fields_layout->addWidget(new QLabel(QStringLiteral("Delimiter Character"), fields), 0, 2);
    fields_layout->addWidget(ComboBox_delimiter, 0, 3);
    fields_layout->addWidget(new QLabel(QStringLiteral("Destination File"), fields), 1, 0);
    fields_layout->addWidget(Edit_destination, 1, 1, 1, 2);
    fields_layout->addWidget(browse_destination, 1, 3);
    fields_layout->addWidget(new QLabel(QStringLiteral("Text File fields"), fields), 2, 0);
    fields_layout->addWidget(new QLabel(QStringLiteral("Quillchart Fields"), fields), 2, 3);
    fields_layout->addWidget(ListBox_file_fields, 3, 0, 2, 2);
    fields_layout->addWidget(plus, 3, 2);
    fields_layout->addWidget(minus, 4, 2);
    fields_layout->addWidget(ListBox_fields, 3, 3, 2, 1);
    fields_layout->setRowStretch(3, 1);
    fields_layout->setRowStretch(4, 1);
    auto* run = new QGroupBox(QStringLiteral("Export to File"), text);
    auto* export_button = button(run, "Button_export_text", "Export");
    auto* stop = button(run, "Button_stop_text", "Stop");
    CheckBox_open_file = new QCheckBox(QStringLiteral("Open File after Finish"), run);
    CheckBox_open_file->setObjectName(QStringLiteral("CheckBox_open_file"));
    ProgressBar_text = new QProgressBar(run);
    Memo_text_result = memo(run, "Memo_text_result");
    auto* run_layout = new QVBoxLayout(run);
    auto* run_buttons = new QHBoxLayout;
    run_buttons->addWidget(export_button);
    run_buttons->addWidget(stop);
    run_buttons->addWidget(CheckBox_open_file);
    run_buttons->addWidget(ProgressBar_text, 1);
    run_layout->addLayout(run_buttons);
    run_layout->addWidget(Memo_text_result, 1);
    auto* text_layout = new QHBoxLayout(text);
    text_layout->addWidget(fields, 1);
    text_layout->addWidget(run, 1);
    PageControl->addTab(text, QStringLiteral("Export Patient List into Text File"));

    auto* ezclaim = new QWidget;
    auto* file = new QGroupBox(QStringLiteral("Database Information"), ezclaim);
    Edit_database_file = new QLineEdit(settings_.ezclaim_database, file);
    Edit_database_file->setObjectName(QStringLiteral("Edit_database_file"));
    auto* browse = button(file, "Button_browse", "Browse ...");
    auto* file_layout = new QHBoxLayout(file);
    file_layout->addWidget(new QLabel(QStringLiteral("Easy Claim Database"), file));
    file_layout->addWidget(new QLabel(QStringLiteral("Database File"), file));
    file_layout->addWidget(Edit_database_file, 1);
    file_layout->addWidget(browse);
    auto* check = new QGroupBox(QStringLiteral("Check and Export"), ezclaim);
    auto* test_export = button(check, "Button_test_export", "Test Export");
    auto* export_ezclaim_button = button(check, "Button_export_ezclaim", "Export");
    auto* stop_ezclaim = button(check, "Button_stop_ezclaim", "Stop");
    ProgressBar_ezclaim = new QProgressBar(check);
    Memo_ezclaim_result = memo(check, "Memo_ezclaim_result");
    auto* check_layout = new QVBoxLayout(check);
    auto* check_buttons = new QHBoxLayout;
    for (QPushButton* b : {test_export, export_ezclaim_button, stop_ezclaim})
        check_buttons->addWidget(b);
    check_buttons->addWidget(ProgressBar_ezclaim, 1);
    check_layout->addLayout(check_buttons);
    check_layout->addWidget(Memo_ezclaim_result, 1);
    auto* ezclaim_layout = new QVBoxLayout(ezclaim);
    ezclaim_layout->addWidget(file);
    ezclaim_layout->addWidget(check, 1);
    PageControl->addTab(ezclaim, QStringLiteral("Export Patient List into EZClaim Database"));

    // The argument is compared in upper case: "text" leaves only the text tab (index 1) visible
    // beside the first, "ezclaim" only the EZClaim tab (index 2); any other non-empty word hides
    // both, and an empty argument shows all three.
    const QString mode = argument.toUpper();
    if (!argument.isEmpty()) {
        PageControl->setTabVisible(1, mode == QLatin1String("TEXT"));
        PageControl->setTabVisible(2, mode == QLatin1String("EZCLAIM"));
    }
    auto* close = button(this, "Button_close", "Close");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(1100, 720);

    connect(Button_connect, &QPushButton::clicked, this, [this] { Button_connectClick(); });
    // Adds the current field even if it is already listed, so one column can appear twice in the
    // file.
    connect(plus, &QPushButton::clicked, this, [this] {
        if (ListBox_fields->currentItem())
            ListBox_file_fields->addItem(ListBox_fields->currentItem()->text());
    });
    connect(ListBox_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ListBox_file_fields->addItem(item->text()); });
    // Deleting the item removes it from the list; when nothing is current the pointer is null and
    // delete does nothing.
    connect(minus, &QPushButton::clicked, this,
            [this] { delete ListBox_file_fields->currentItem(); });
    connect(ListBox_file_fields, &QListWidget::itemDoubleClicked, this,
            [](QListWidgetItem* item) { delete item; });
    connect(browse_destination, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Destination File"),
                                                          Edit_destination->text());
        if (!name.isEmpty())
            Edit_destination->setText(name);
    });
    connect(export_button, &QPushButton::clicked, this, [this] { export_text(); });
    // Stop only sets the flag; a running export sees it because its progress callback processes
    // pending events between patients.
    connect(stop, &QPushButton::clicked, this, [this] { stop_ = true; });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = choose_ezclaim_database(this, Edit_database_file->text());
        if (!name.isEmpty())
            Edit_database_file->setText(name);
    });
    connect(test_export, &QPushButton::clicked, this, [this] { export_ezclaim(true); });
    connect(export_ezclaim_button, &QPushButton::clicked, this, [this] { export_ezclaim(false); });
    // Shares the flag with the text tab's Stop button, so either button stops whichever export is
    // running.
    connect(stop_ezclaim, &QPushButton::clicked, this, [this] { stop_ = true; });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

// Hands the connection, the button and the doctor picker to toggle_register_connection, which
// decides whether to connect or disconnect.
bool TForm_patient_exporter::Button_connectClick() {
    return toggle_register_connection(database, Button_connect, Doctor_picker,
                                      Edit_user->text().trimmed(), Edit_password->text());
}

// Returns the names in list order, which becomes the column order of the text file.
QStringList TForm_patient_exporter::chosen_fields() const {
    QStringList names;
    for (int n = 0; n < ListBox_file_fields->count(); ++n)
        names << ListBox_file_fields->item(n)->text();
    return names;
}

// Passes the picker's sharing-doctor ids and the memo on to select_export_patients; the progress
// and stop callbacks are left empty for this step.
bool TForm_patient_exporter::selected_patients(QList<int>& ids,
                                               const std::function<void(const QString&)>& memo) {
    QList<int> doctors = Doctor_picker->doctors().sharing_doctor_ids;
    return select_export_patients(database, CheckBox_export_all->isChecked(), doctors, ids,
                                  {memo, {}, {}});
}

// Checks run in order: destination, then connection, then patient selection, and the first failure
// only writes a memo line.
void TForm_patient_exporter::export_text() {
    Memo_text_result->clear();
    stop_ = false;
    const auto memo = [this](const QString& line) { Memo_text_result->appendPlainText(line); };
    const QString refusal = text_destination_refusal(Edit_destination->text());
    if (!refusal.isEmpty()) {
        memo(refusal);
        return;
    }
    if (!database.connected()) {
        memo(QStringLiteral("Please connect to the Quillchart database before export."));
        return;
    }
    QList<int> ids;
    if (!selected_patients(ids, memo))
        return;
    // The progress callback calls processEvents so the Stop click and window repaints are handled
    // while patients are loaded.
    const export_summary summary = export_text_file(
        &database, ids, chosen_fields(), ComboBox_date_format->currentIndex(),
        export_delimiter(ComboBox_delimiter->currentIndex()), Edit_destination->text(),
        {memo,
         [this](int done, int total) {
             ProgressBar_text->setMaximum(total);
             ProgressBar_text->setValue(done);
             QApplication::processEvents();
         },
         [this] { return stop_; }});
    // The file is opened only when the export finished and the box is checked; xdg-open is started
    // detached, and a failure to start only adds memo lines.
    if (summary.finished && CheckBox_open_file->isChecked() &&
        !QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {Edit_destination->text().trimmed()})) {
        memo(QStringLiteral("Unable to open the file."));
        memo(QStringLiteral("Error: xdg-open could not be started"));
    }
}

// With test_only true this is "Test Export": patients are selected and loaded, but nothing is
// written to EZClaim.
void TForm_patient_exporter::export_ezclaim(bool test_only) {
    Memo_ezclaim_result->clear();
    stop_ = false;
    const auto memo = [this](const QString& line) { Memo_ezclaim_result->appendPlainText(line); };
    if (!database.connected()) {
        memo(QStringLiteral("Please connect to the Quillchart database before export."));
        return;
    }
    QList<int> ids;
    if (!selected_patients(ids, memo))
        return;
    // The returned summary is not used; results reach the user only through the memo lines.
    export_ezclaim_file(database, ids, Edit_database_file->text(), odbc_ini_, test_only,
                        ComboBox_date_format->currentIndex(),
                        {memo,
                         [this](int done, int total) {
                             ProgressBar_ezclaim->setMaximum(total);
                             ProgressBar_ezclaim->setValue(done);
                             QApplication::processEvents();
                         },
                         [this] { return stop_; }});
}

} // namespace quillchart
