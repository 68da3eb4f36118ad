/*
 * Builds the importer window with three tabs: the connection and doctor picker, the text-file
 * import and the EZClaim import. The constructor reads the stored settings, and the destructor
 * writes them back with the chosen column list. Check splits the source memo into records and
 * shows them in a grid. Test Import and Import split the same text again and hand the records to a
 * patient_importer whose callbacks write to the tab's memo and progress bar and read stop_. Both
 * Stop buttons set that one flag, each run clears it first, and the processEvents calls let a Stop
 * click arrive during a run.
 */
#include "claimimport/Form_patient_importer_unit.h"

#include "common/messages_unit.h"
#include "patients/patient_lists_unit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Creates a push button owned by parent with a Latin-1 caption, naming the object after the form
// member or role it stands for.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Result logs are read-only, so only the import callbacks add lines to them.
QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    return m;
}

// Sample shown in Memo_source until a file is loaded: two lines in the semicolon-separated, quoted
// layout that split_text_records reads, the second holding an empty quoted value.
const char* const example_text = "\"Lee\";\"Ann\";\"B\";\"12/31/"
                                 "1970\";\"F\"\n\"Smith-Jones\";\"John\";\"\";\"01/02/1985\";\"M\"";

} // namespace

// settings_ is declared after folder_, so folder_ is already set when its initializer builds the
// settings path; reordering those members would read the settings from the wrong path. The
// settings must exist before build(), which takes the default user, date format and EZClaim path
// from them.
TForm_patient_importer::TForm_patient_importer(const QString& argument, QString folder,
                                               QString odbc_ini, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), odbc_ini_(std::move(odbc_ini)),
      settings_(patient_list_tool_settings::read(
          folder_ + QLatin1Char('/') + claimimport_settings_file, false)) {
    setObjectName(QStringLiteral("TForm_patient_importer"));
    // The database alias comes from the settings before any connect click can use it.
    database.alias = settings_.quillchart_database;
    build(argument);
}

// The child widgets are destroyed only after this body returns, so save() can still read the combo
// box, the edit and the field list.
TForm_patient_importer::~TForm_patient_importer() {
    save();
}

// Stores the date format index and the trimmed EZClaim path, then writes the chosen column order
// to its own file, which build() reads back at the next start.
void TForm_patient_importer::save() {
    settings_.data_format = ComboBox_date_format->currentIndex();
    settings_.ezclaim_database = Edit_database_file->text().trimmed();
    QString error;
    settings_.write(folder_ + QLatin1Char('/') + claimimport_settings_file, false, error);
    write_destination_fields(folder_ + QLatin1Char('/') + destination_fields_file, chosen_fields());
}

void TForm_patient_importer::build(const QString& argument) {
    setWindowTitle(QStringLiteral("Quillchart - Patient List Importer"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // Importing Information: the connection and the doctors.
    TabSheet_information = new QWidget;
    // Creates the connection group and fills Edit_user, Edit_password and Button_connect, which
    // the connect handler below reads.
    auto* connection = register_connection_box(TabSheet_information, settings_.default_user,
                                               Edit_user, Edit_password, Button_connect);
    auto* doctors = new QGroupBox(QStringLiteral("Doctor Information"), TabSheet_information);
    Doctor_picker = new TDoctor_picker(doctors);
    (new QVBoxLayout(doctors))->addWidget(Doctor_picker);
    auto* information = new QVBoxLayout(TabSheet_information);
    information->addWidget(connection);
    information->addWidget(doctors, 1);
    PageControl->addTab(TabSheet_information, QStringLiteral("Importing Information"));

    // Import Patient List from Text File.
    TabSheet_text = new QWidget;
    auto* fields = new QGroupBox(QStringLiteral("Field Information"), TabSheet_text);
    auto* open = button(fields, "Button_open_source", "Open Source File");
    Label_file_name = new QLabel(fields);
    Label_file_name->setObjectName(QStringLiteral("Label_file_name"));
    Label_lines = new QLabel(fields);
    Label_lines->setObjectName(QStringLiteral("Label_lines"));
    Memo_source = new QPlainTextEdit(QLatin1String(example_text), fields);
    Memo_source->setObjectName(QStringLiteral("Memo_source"));
    ComboBox_date_format = new QComboBox(fields);
    ComboBox_date_format->setObjectName(QStringLiteral("ComboBox_date_format"));
    ComboBox_date_format->addItems(patient_list_date_formats());
    // Clamping keeps a damaged stored index within the four entries; parse_import_date treats
    // indexes 2 and 3 as day first.
    ComboBox_date_format->setCurrentIndex(std::clamp(settings_.data_format, 0, 3));
    ListBox_fields = new QListWidget(fields);
    ListBox_fields->setObjectName(QStringLiteral("ListBox_fields"));
    ListBox_fields->addItems(import_field_names());
    ListBox_file_fields = new QListWidget(fields);
    ListBox_file_fields->setObjectName(QStringLiteral("ListBox_file_fields"));
    // Restores the saved column order but drops names that are no longer import fields, since
    // apply_import_field would reject each line with "Invalid Field Name".
    for (const QString& name :
         read_destination_fields(folder_ + QLatin1Char('/') + destination_fields_file))
        if (import_field_names().contains(name))
            ListBox_file_fields->addItem(name);
    auto* plus = button(fields, "Button_add_field", "+");
    auto* minus = button(fields, "Button_remove_field", "-");
    auto* note = new QLabel(QStringLiteral("Use a semicolon (;) to separate the fields on the same "
                                           "line. String fields must have quotation marks."),
                            fields);
    note->setWordWrap(true);
    auto* field_layout = new QGridLayout(fields);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(open);
    file_row->addWidget(Label_file_name, 1);
    file_row->addWidget(Label_lines);
    field_layout->addLayout(file_row, 0, 0, 1, 4);
    field_layout->addWidget(Memo_source, 1, 0, 1, 4);
    field_layout->addWidget(new QLabel(QStringLiteral("Date Format"), fields), 2, 0);
    field_layout->addWidget(ComboBox_date_format, 2, 1);
    field_layout->addWidget(note, 2, 2, 1, 2);
    field_layout->addWidget(ListBox_fields, 3, 0, 2, 2);
    field_layout->addWidget(plus, 3, 2);
    field_layout->addWidget(minus, 4, 2);
    field_layout->addWidget(ListBox_file_fields, 3, 3, 2, 1);
    field_layout->setRowStretch(1, 1);
    field_layout->setRowStretch(3, 1);
    field_layout->setRowStretch(4, 1);
    auto* check = new QGroupBox(QStringLiteral("Check and Import"), TabSheet_text);
    auto* check_button = button(check, "Button_check", "Check");
    auto* test_button = button(check, "Button_test_import_text", "Test Import");
    auto* import_button = button(check, "Button_import_text", "Import");
    Button_stop_text = button(check, "Button_stop_text", "Stop");
    Grid_result = new QTableWidget(check);
    Grid_result->setObjectName(QStringLiteral("Grid_result"));
    Grid_result->verticalHeader()->hide();
    ProgressBar_text = new QProgressBar(check);
    Memo_text_result = memo(check, "Memo_text_result");
    auto* check_layout = new QVBoxLayout(check);
    auto* check_buttons = new QHBoxLayout;
    for (QPushButton* b : {check_button, test_button, import_button, Button_stop_text})
        check_buttons->addWidget(b);
    check_buttons->addWidget(ProgressBar_text, 1);
    check_layout->addLayout(check_buttons);
    check_layout->addWidget(Grid_result, 2);
    check_layout->addWidget(Memo_text_result, 1);
    auto* text_layout = new QHBoxLayout(TabSheet_text);
    text_layout->addWidget(fields, 1);
    text_layout->addWidget(check, 1);
    PageControl->addTab(TabSheet_text, QStringLiteral("Import Patient List from Text File"));

    // Import Patient List from EZClaim Database.
    TabSheet_ezclaim = new QWidget;
    auto* file = new QGroupBox(QStringLiteral("Database Information"), TabSheet_ezclaim);
    Edit_database_file = new QLineEdit(settings_.ezclaim_database, file);
    Edit_database_file->setObjectName(QStringLiteral("Edit_database_file"));
    auto* browse = button(file, "Button_browse", "Browse ...");
    auto* file_layout = new QHBoxLayout(file);
    file_layout->addWidget(new QLabel(QStringLiteral("Database File"), file));
    file_layout->addWidget(Edit_database_file, 1);
    file_layout->addWidget(browse);
    auto* run = new QGroupBox(QStringLiteral("Check and Import"), TabSheet_ezclaim);
    auto* test_ezclaim = button(run, "Button_test_import_ezclaim", "Test Import");
    auto* import_ezclaim_button = button(run, "Button_import_ezclaim", "Import");
    Button_stop_ezclaim = button(run, "Button_stop_ezclaim", "Stop");
    ProgressBar_ezclaim = new QProgressBar(run);
    Memo_ezclaim_result = memo(run, "Memo_ezclaim_result");
    auto* run_layout = new QVBoxLayout(run);
    auto* run_buttons = new QHBoxLayout;
    for (QPushButton* b : {test_ezclaim, import_ezclaim_button, Button_stop_ezclaim})
        run_buttons->addWidget(b);
    run_buttons->addWidget(ProgressBar_ezclaim, 1);
    run_layout->addLayout(run_buttons);
    run_layout->addWidget(Memo_ezclaim_result, 1);
    auto* ezclaim_layout = new QVBoxLayout(TabSheet_ezclaim);
    ezclaim_layout->addWidget(file);
    ezclaim_layout->addWidget(run, 1);
    PageControl->addTab(TabSheet_ezclaim,
                        QStringLiteral("Import Patient List from EZClaim Database"));

    // With an argument, the text tab shows only for "TEXT" and the EZClaim tab only for "EZCLAIM",
    // matched in any case. Any other word hides both tabs and leaves Importing Information. No
    // argument shows all three tabs.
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
    // A cancelled dialog gives an empty name and changes nothing, and a file that cannot be opened
    // is ignored without a message. The content is read as UTF-8.
    connect(open, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open Source File"));
        QFile source(name);
        if (!name.isEmpty() && source.open(QIODevice::ReadOnly))
            load_source_text(QString::fromUtf8(source.readAll()), name);
    });
    // The same name can be added more than once, giving two columns mapped to one field.
    connect(plus, &QPushButton::clicked, this, [this] {
        if (ListBox_fields->currentItem())
            add_field(ListBox_fields->currentItem()->text());
    });
    connect(ListBox_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { add_field(item->text()); });
    // Deleting a QListWidgetItem takes it out of its list; with no current item this deletes a
    // null pointer and does nothing.
    connect(minus, &QPushButton::clicked, this,
            [this] { delete ListBox_file_fields->currentItem(); });
    // A double-click on a chosen column removes it, mirroring the minus button.
    connect(ListBox_file_fields, &QListWidget::itemDoubleClicked, this,
            [](QListWidgetItem* item) { delete item; });
    connect(check_button, &QPushButton::clicked, this, [this] { Button_checkClick(); });
    connect(test_button, &QPushButton::clicked, this, [this] { import_text(true); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_text(false); });
    // The text and EZClaim runs share stop_, so either Stop button stops whichever run is active.
    connect(Button_stop_text, &QPushButton::clicked, this, [this] { stop_ = true; });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = choose_ezclaim_database(this, Edit_database_file->text());
        if (!name.isEmpty())
            Edit_database_file->setText(name);
    });
    connect(test_ezclaim, &QPushButton::clicked, this, [this] { import_ezclaim(true); });
    connect(import_ezclaim_button, &QPushButton::clicked, this, [this] { import_ezclaim(false); });
    connect(Button_stop_ezclaim, &QPushButton::clicked, this, [this] { stop_ = true; });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

// Connects or disconnects through the shared helper, which also refreshes the doctor picker; the
// result is whether the toggle succeeded.
bool TForm_patient_importer::Button_connectClick() {
    return toggle_register_connection(database, Button_connect, Doctor_picker,
                                      Edit_user->text().trimmed(), Edit_password->text());
}

// Trailing line breaks are cut before counting so a final newline adds no line: "a\nb\n\n" becomes
// "a\nb" and shows 2, and empty text shows 0. Only '\n' is counted, so a text broken by lone '\r'
// shows 1.
void TForm_patient_importer::load_source_text(const QString& text, const QString& name) {
    Memo_source->setPlainText(text);
    Label_file_name->setText(name);
    QString lines = text;
    while (lines.endsWith(QLatin1Char('\n')) || lines.endsWith(QLatin1Char('\r')))
        lines.chop(1);
    Label_lines->setText(QStringLiteral("Lines Number: ") +
                         QString::number(lines.isEmpty() ? 0 : lines.count(QLatin1Char('\n')) + 1));
}

void TForm_patient_importer::add_field(const QString& name) {
    ListBox_file_fields->addItem(name);
}

// The list order is the column order, which split values are matched against by position.
QStringList TForm_patient_importer::chosen_fields() const {
    QStringList names;
    for (int n = 0; n < ListBox_file_fields->count(); ++n)
        names << ListBox_file_fields->item(n)->text();
    return names;
}

// The delimiter is fixed to ';'. The field count only lets split_text_records flag lines with too
// many values. Column 0 shows the source line where a record starts. Values beyond the chosen
// fields are not shown, and short records leave empty cells. The maximum is at least 1 so an empty
// text does not leave the bar with a zero range.
void TForm_patient_importer::Button_checkClick() {
    const QStringList fields = chosen_fields();
    const auto records =
        split_text_records(Memo_source->toPlainText(), QLatin1Char(';'), int(fields.size()));
    Grid_result->clear();
    Grid_result->setColumnCount(int(fields.size()) + 1);
    Grid_result->setHorizontalHeaderLabels(QStringList{QStringLiteral("#")} + fields);
    Grid_result->setRowCount(int(records.size()));
    ProgressBar_text->setMaximum(std::max(1, int(records.size())));
    stop_ = false;
    for (int row = 0; row < int(records.size()) && !stop_; ++row) {
        const text_record& record = records[std::size_t(row)];
        Grid_result->setItem(row, 0, new QTableWidgetItem(QString::number(record.line)));
        for (int column = 0; column < record.values.size() && column < fields.size(); ++column)
            Grid_result->setItem(row, column + 1, new QTableWidgetItem(record.values[column]));
        ProgressBar_text->setValue(row + 1);
        // Events are processed at rows 0, 100, 200 and so on, so a Stop click can end a long
        // check.
        if (row % 100 == 0)
            QApplication::processEvents();
    }
}

// The memo text is split again here, so edits made after Check are what gets imported.
void TForm_patient_importer::import_text(bool test_only) {
    Memo_text_result->clear();
    stop_ = false;
    const QStringList fields = chosen_fields();
    const auto records =
        split_text_records(Memo_source->toPlainText(), QLatin1Char(';'), int(fields.size()));
    int shown = 0;
    // shown is captured by reference, which holds only because importer.import_text runs to its
    // end inside this function. Events are processed every 20 progress calls.
    patient_importer importer(
        &database, Doctor_picker->doctors(), test_only,
        {[this](const QString& line) { Memo_text_result->appendPlainText(line); },
         [this, &shown](int done, int total) {
             ProgressBar_text->setMaximum(total);
             ProgressBar_text->setValue(done);
             if (++shown % 20 == 0)
                 QApplication::processEvents();
         },
         [this] { return stop_; }});
    importer.import_text(records, fields, ComboBox_date_format->currentIndex());
}

// The EZClaim run processes events on every progress call because each patient needs its own
// query. The importer trims the path, so it is passed as typed.
void TForm_patient_importer::import_ezclaim(bool test_only) {
    Memo_ezclaim_result->clear();
    stop_ = false;
    patient_importer importer(
        &database, Doctor_picker->doctors(), test_only,
        {[this](const QString& line) { Memo_ezclaim_result->appendPlainText(line); },
         [this](int done, int total) {
             ProgressBar_ezclaim->setMaximum(total);
             ProgressBar_ezclaim->setValue(done);
             QApplication::processEvents();
         },
         [this] { return stop_; }});
    importer.import_ezclaim(Edit_database_file->text(), odbc_ini_);
}

} // namespace quillchart
