/*
 * Builds the Environment dialog, which edits a TCFG held by reference: load_configuration copies
 * the configuration into the controls, and Button_saveClick copies the controls back and writes
 * the file through cfg_.save. Every editing signal goes through set_changed, which ignores signals
 * raised while load_configuration fills the controls, so changed_ means only edits made by the
 * user since the last load or save. The pen size is changed only by the arrow buttons, and each
 * change is pushed to the trial ink panel so it can be tried at once. The window's close box,
 * Escape and the Close button all pass through may_close, which can offer to save first.
 */
#include "doctor/Form_doctor_environment_unit.h"

#include "common/close_question_unit.h"
#include "common/datamodule_unit.h"
#include "common/messages_unit.h"
#include "doctor/doctor_info_unit.h"
#include "ink/ink_input_panel_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Sets the object name and hands the same widget back, so a control can be created, named and
// stored in one expression.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A drop-down filled with the given items in order, so an item's index is the number kept in the
// configuration.
QComboBox* list_of(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = named(new QComboBox(parent), name);
    box->addItems(items);
    return box;
}

// A number typed with a dot or in the workstation's own way.
bool read_number(const QString& text, double& value) {
    // The C locale is tried first, so a number written with a dot reads the same on every
    // workstation; only when that fails is the workstation's locale tried. On failure of both,
    // value is left untouched, which callers rely on to keep their previous or zero value.
    bool ok = false;
    const double read = QLocale::c().toDouble(text, &ok);
    if (!ok) {
        const double local = QLocale().toDouble(text, &ok);
        if (ok)
            value = local;
        return ok;
    }
    value = read;
    return true;
}

} // namespace

TForm_doctor_environment::TForm_doctor_environment(TCFG& cfg, bool storage_format_editable,
                                                   QWidget* parent)
    : QDialog(parent), cfg_(cfg), storage_format_editable_(storage_format_editable) {
    setObjectName(QStringLiteral("Form_doctor_environment"));
    setWindowTitle(QStringLiteral("Environment"));
    // The default picker is the standard open-file dialog; an empty std::function here makes
    // Browse do nothing.
    choose_link_file = [this] { return QFileDialog::getOpenFileName(this); };
    auto* grid = new QGridLayout(this);

    auto* formats = new QGroupBox(QStringLiteral("Display formats"), this);
    auto* formats_layout = new QFormLayout(formats);
    QStringList dates;
    // Patterns are collected until the first empty one, so the index of each list entry equals the
    // index passed to date_format_pattern and stored in ShortDateFormat.
    for (int i = 0; !date_format_pattern(i).isEmpty(); ++i)
        dates << date_format_pattern(i);
    QStringList times;
    for (int i = 0; !time_format_pattern(i).isEmpty(); ++i)
        times << time_format_pattern(i);
    ComboBox_date = list_of(formats, "ComboBox_date", dates);
    ComboBox_time = list_of(formats, "ComboBox_time", times);
    formats_layout->addRow(QStringLiteral("Date"), ComboBox_date);
    formats_layout->addRow(QStringLiteral("Time"), ComboBox_time);
    grid->addWidget(formats, 0, 0);

    // Builds one link group and fills the four member pointers through the references; number only
    // makes the object names distinct, such as "Edit_link_2_file".
    const auto link_box = [this](const QString& title, QLineEdit*& name, QLineEdit*& file,
                                 QCheckBox*& internet, QPushButton*& browse, int number) {
        auto* box = new QGroupBox(title, this);
        auto* layout = new QFormLayout(box);
        const QByteArray n = QByteArray::number(number);
        name = named(new QLineEdit(box), QByteArray("Edit_link_" + n + "_name").constData());
        file = named(new QLineEdit(box), QByteArray("Edit_link_" + n + "_file").constData());
        internet = named(new QCheckBox(QStringLiteral("Internet Address"), box),
                         QByteArray("CheckBox_link_" + n + "_internet").constData());
        browse = named(new QPushButton(QStringLiteral("Browse ..."), box),
                       QByteArray("Button_link_" + n + "_browse").constData());
        layout->addRow(QStringLiteral("Name"), name);
        layout->addRow(QStringLiteral("Link"), file);
        auto* row = new QHBoxLayout;
        row->addWidget(internet);
        row->addStretch();
        row->addWidget(browse);
        layout->addRow(row);
        // file is captured by value after it was assigned above, so each Browse button writes into
        // its own link's edit.
        connect(browse, &QPushButton::clicked, this, [this, file] {
            const QString chosen = choose_link_file ? choose_link_file() : QString();
            // A cancelled dialog returns an empty name, leaving the link text and the changed flag
            // as they were.
            if (chosen.isEmpty())
                return;
            file->setText(chosen);
            // setText does not emit textEdited, so the change is flagged here explicitly.
            set_changed();
        });
        return box;
    };
    grid->addWidget(link_box(QStringLiteral("Dynamic Link 1"), Edit_link_1_name, Edit_link_1_file,
                             CheckBox_link_1_internet, Button_link_1_browse, 1),
                    1, 0);
    grid->addWidget(link_box(QStringLiteral("Dynamic Link 2"), Edit_link_2_name, Edit_link_2_file,
                             CheckBox_link_2_internet, Button_link_2_browse, 2),
                    2, 0);

    auto* inbox = new QGroupBox(QStringLiteral("Internal Messages"), this);
    auto* inbox_layout = new QHBoxLayout(inbox);
    SpinEdit_inbox_seconds = named(new QSpinBox(inbox), "SpinEdit_inbox_seconds");
    // The range is set before the value; load_configuration later replaces the 5 with the stored
    // interval.
    SpinEdit_inbox_seconds->setRange(3, 60);
    SpinEdit_inbox_seconds->setValue(5);
    inbox_layout->addWidget(new QLabel(QStringLiteral("Check Inbox every"), inbox));
    inbox_layout->addWidget(SpinEdit_inbox_seconds);
    inbox_layout->addWidget(new QLabel(QStringLiteral("second"), inbox));
    inbox_layout->addStretch();
    grid->addWidget(inbox, 3, 0);

    auto* drugs = new QGroupBox(QStringLiteral("Drug Database"), this);
    auto* drugs_layout = new QHBoxLayout(drugs);
    RadioGroup_drug_database = list_of(drugs, "RadioGroup_drug_database",
                                       {QStringLiteral("Canada"), QStringLiteral("US")});
    drugs_layout->addWidget(RadioGroup_drug_database);
    grid->addWidget(drugs, 0, 1);

    auto* lines = new QGroupBox(QStringLiteral("Progress Note Lines"), this);
    auto* lines_layout = new QFormLayout(lines);
    Edit_lines_top_margen = named(new QLineEdit(lines), "Edit_lines_top_margen");
    Edit_lines_space = named(new QLineEdit(lines), "Edit_lines_space");
    lines_layout->addRow(QStringLiteral("Top Margen (inch)"), Edit_lines_top_margen);
    lines_layout->addRow(QStringLiteral("Space (inch)"), Edit_lines_space);
    grid->addWidget(lines, 1, 1);

    auto* transcription = new QGroupBox(
        QStringLiteral("Progress Notes Transcription (This option works only in the Tablet PC)"),
        this);
    auto* transcription_layout = new QHBoxLayout(transcription);
    RadioGroup_transcription =
        list_of(transcription, "RadioGroup_transcription",
                {QStringLiteral("Never ask (don't use Transcription)"),
                 QStringLiteral("Always save for Transcription"),
                 QStringLiteral("Always ask to save for Transcription")});
    transcription_layout->addWidget(RadioGroup_transcription);
    grid->addWidget(transcription, 4, 0, 1, 2);

    auto* storage = new QGroupBox(QStringLiteral("Ink Format in the database"), this);
    storage->setObjectName(QStringLiteral("GroupBox_ink_format"));
    auto* storage_layout = new QFormLayout(storage);
    RadioGroup_save_ink_as = list_of(storage, "RadioGroup_save_ink_as",
                                     {QStringLiteral("JPG"), QStringLiteral("Ink Serialized Format")});
    CheckBox_ink_pure = named(
        new QCheckBox(QStringLiteral("All handwriting is saved as Ink Format"), storage),
        "CheckBox_ink_pure");
    storage_layout->addRow(QStringLiteral("Save Ink as"), RadioGroup_save_ink_as);
    storage_layout->addRow(CheckBox_ink_pure);
    // When not editable the group and everything inside are disabled, but Save still writes their
    // loaded values back unchanged.
    storage->setEnabled(storage_format_editable_);
    grid->addWidget(storage, 2, 1);

    auto* pen = new QGroupBox(QStringLiteral("Pen Settings"), this);
    auto* pen_layout = new QGridLayout(pen);
    Edit_pen_size = named(new QLineEdit(pen), "Edit_pen_size");
    // Read-only so the size can only move through the arrow buttons, which keeps the text in the
    // format pen_size_step produces.
    Edit_pen_size->setReadOnly(true);
    Edit_pen_size->setMaximumWidth(60);
    Button_pen_up = named(new QToolButton(pen), "Button_pen_up");
    Button_pen_up->setArrowType(Qt::UpArrow);
    Button_pen_down = named(new QToolButton(pen), "Button_pen_down");
    Button_pen_down->setArrowType(Qt::DownArrow);
    CheckBox_ignore_pressure =
        named(new QCheckBox(QStringLiteral("Ignore Pressure"), pen), "CheckBox_ignore_pressure");
    Ink_Input_Panel_try = named(new ink::TInk_Input_Panel(pen), "Ink_Input_Panel_try");
    Ink_Input_Panel_try->setMinimumSize(220, 70);
    Ink_Input_Panel_try->setFrameShape(QFrame::StyledPanel);
    Ink_Input_Panel_try->make_ink_field(false, 100);
    Button_clear_try = named(new QToolButton(pen), "Button_clear_try");
    Button_clear_try->setText(QStringLiteral("X"));
    pen_layout->addWidget(new QLabel(QStringLiteral("Size (mm)"), pen), 0, 0);
    pen_layout->addWidget(Edit_pen_size, 0, 1);
    pen_layout->addWidget(Button_pen_up, 0, 2);
    pen_layout->addWidget(Button_pen_down, 0, 3);
    pen_layout->addWidget(CheckBox_ignore_pressure, 1, 0, 1, 4);
    pen_layout->addWidget(new QLabel(QStringLiteral("Try here"), pen), 2, 0);
    pen_layout->addWidget(Ink_Input_Panel_try, 3, 0, 1, 4);
    pen_layout->addWidget(Button_clear_try, 3, 3, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(pen, 3, 1);

    auto* buttons = new QHBoxLayout;
    Button_save = named(new QPushButton(QStringLiteral("Save"), this), "Button_save");
    Button_cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "Button_cancel");
    Button_close = named(new QPushButton(QStringLiteral("&Close"), this), "Button_close");
    buttons->addStretch();
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_cancel);
    buttons->addWidget(Button_close);
    grid->addLayout(buttons, 5, 0, 1, 2);

    for (QComboBox* box : {ComboBox_date, ComboBox_time, RadioGroup_drug_database,
                           RadioGroup_transcription, RadioGroup_save_ink_as})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { set_changed(); });
    // textEdited fires only for typing, not for setText, so these edits are not flagged while the
    // configuration is loaded.
    for (QLineEdit* edit : {Edit_link_1_name, Edit_link_1_file, Edit_link_2_name, Edit_link_2_file,
                            Edit_lines_top_margen, Edit_lines_space})
        connect(edit, &QLineEdit::textEdited, this, [this] { set_changed(); });
    // toggled also fires when load_configuration calls setChecked, which is why set_changed checks
    // loading_.
    for (QCheckBox* box : {CheckBox_link_1_internet, CheckBox_link_2_internet,
                           CheckBox_ignore_pressure})
        connect(box, &QCheckBox::toggled, this, [this] { set_changed(); });
    // While every handwriting is kept as ink, the JPG or ink choice does not apply, so it is
    // greyed out.
    connect(CheckBox_ink_pure, &QCheckBox::toggled, this, [this](bool on) {
        RadioGroup_save_ink_as->setEnabled(!on);
        set_changed();
    });
    // A second connection on the same box: besides marking a change, the trial panel switches its
    // pressure handling right away.
    connect(CheckBox_ignore_pressure, &QCheckBox::toggled, this,
            [this] { apply_pen_to_trial(); });
    connect(SpinEdit_inbox_seconds, &QSpinBox::valueChanged, this, [this] { set_changed(); });
    connect(Button_pen_up, &QToolButton::clicked, this,
            &TForm_doctor_environment::Button_pen_upClick);
    connect(Button_pen_down, &QToolButton::clicked, this,
            &TForm_doctor_environment::Button_pen_downClick);
    connect(Button_clear_try, &QToolButton::clicked, this,
            [this] { Ink_Input_Panel_try->clear_content(true); });
    connect(Button_save, &QPushButton::clicked, this, [this] { Button_saveClick(); });
    // Cancel discards the edits by reloading every control from cfg_, which also clears the
    // changed flag.
    connect(Button_cancel, &QPushButton::clicked, this, [this] { load_configuration(); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::close);
    // Called after all connections, so the signals it raises are ignored by set_changed but still
    // update the trial panel.
    load_configuration();
}

void TForm_doctor_environment::set_changed() {
    if (!loading_)
        changed_ = true;
}

// Unreadable or empty text yields 0, because read_number leaves size untouched on failure.
double TForm_doctor_environment::shown_pen_size() const {
    double size = 0;
    read_number(Edit_pen_size->text(), size);
    return size;
}

void TForm_doctor_environment::apply_pen_to_trial() {
    Ink_Input_Panel_try->set_ignore_pressure(CheckBox_ignore_pressure->isChecked());
    // The panel receives the displayed size divided by 0.01; a shown size of 0.5 becomes 50.
    Ink_Input_Panel_try->set_pen_width(shown_pen_size() / 0.01);
}

void TForm_doctor_environment::load_configuration() {
    // Raised for the whole fill so the signals emitted by setText, setChecked and setCurrentIndex
    // do not count as user edits.
    loading_ = true;
    try {
        ComboBox_date->setCurrentIndex(cfg_.ShortDateFormat);
        ComboBox_time->setCurrentIndex(cfg_.ShortTimeFormat);
        Edit_link_1_name->setText(cfg_.link_1_name);
        Edit_link_1_file->setText(cfg_.link_1_file);
        // Only type 1 counts as an internet address; any other stored value shows the box
        // unchecked.
        CheckBox_link_1_internet->setChecked(cfg_.link_1_type == 1);
        Edit_link_2_name->setText(cfg_.link_2_name);
        Edit_link_2_file->setText(cfg_.link_2_file);
        CheckBox_link_2_internet->setChecked(cfg_.link_2_type == 1);
        SpinEdit_inbox_seconds->setValue(cfg_.internal_msg_access_time);
        RadioGroup_drug_database->setCurrentIndex(
            cfg_.drug_database == drug_database_choice::us ? 1 : 0);
        Edit_lines_top_margen->setText(QString::number(cfg_.lines_top_margen));
        Edit_lines_space->setText(QString::number(cfg_.lines_space_between));
        RadioGroup_transcription->setCurrentIndex(cfg_.save_for_transcription);
        // Any stored value other than 1 selects the first entry, JPG.
        RadioGroup_save_ink_as->setCurrentIndex(cfg_.save_ink_as == 1 ? 1 : 0);
        CheckBox_ink_pure->setChecked(cfg_.application_ink_pure);
        // Set directly because toggled is not emitted when the checkbox already had this state.
        RadioGroup_save_ink_as->setEnabled(!cfg_.application_ink_pure);
        Edit_pen_size->setText(pen_size_text(cfg_.pen_size));
        CheckBox_ignore_pressure->setChecked(cfg_.pen_ignore_presure);
        // Runs after both pen controls are filled, so the trial panel gets the stored size and
        // pressure setting together.
        apply_pen_to_trial();
        // Empty during construction, since the caller can only assign it afterwards; later reloads
        // such as Cancel do hand over the interval.
        if (set_inbox_period)
            set_inbox_period(cfg_.internal_msg_access_time);
    } catch (const std::exception& error) {
        show_warning(QStringLiteral("Unable to load configuratio parameters.\r\nError: ") +
                     QString::fromUtf8(error.what()));
    }
    // Reached after a failure too, so the form never stays stuck ignoring edits.
    loading_ = false;
    changed_ = false;
}

void TForm_doctor_environment::Button_pen_upClick() {
    // The stepped size is written with one decimal, and that rounded text is what the trial panel
    // and Save read back.
    Edit_pen_size->setText(QString::number(pen_size_step(shown_pen_size(), true), 'f', 1));
    apply_pen_to_trial();
    set_changed();
}

void TForm_doctor_environment::Button_pen_downClick() {
    Edit_pen_size->setText(QString::number(pen_size_step(shown_pen_size(), false), 'f', 1));
    apply_pen_to_trial();
    set_changed();
}

bool TForm_doctor_environment::Button_saveClick() {
    // Combo indexes are stored as they are, matching the pattern lists built in the constructor.
    cfg_.ShortDateFormat = ComboBox_date->currentIndex();
    cfg_.ShortTimeFormat = ComboBox_time->currentIndex();
    cfg_.link_1_name = Edit_link_1_name->text().trimmed();
    cfg_.link_1_file = Edit_link_1_file->text().trimmed();
    cfg_.link_1_type = CheckBox_link_1_internet->isChecked() ? 1 : 0;
    cfg_.link_2_name = Edit_link_2_name->text().trimmed();
    cfg_.link_2_file = Edit_link_2_file->text().trimmed();
    cfg_.link_2_type = CheckBox_link_2_internet->isChecked() ? 1 : 0;
    cfg_.internal_msg_access_time = SpinEdit_inbox_seconds->value();
    cfg_.drug_database = RadioGroup_drug_database->currentIndex() == 1 ? drug_database_choice::us
                                                                       : drug_database_choice::canada;
    // A margin that cannot be read keeps its previous configuration value; inches is shared, but
    // read_number writes it only on success, so a failed second read cannot carry over the first
    // value.
    double inches = 0;
    if (read_number(Edit_lines_top_margen->text().trimmed(), inches))
        cfg_.lines_top_margen = inches;
    if (read_number(Edit_lines_space->text().trimmed(), inches))
        cfg_.lines_space_between = inches;
    cfg_.save_for_transcription = RadioGroup_transcription->currentIndex();
    cfg_.save_ink_as = RadioGroup_save_ink_as->currentIndex() == 1 ? 1 : 0;
    cfg_.application_ink_pure = CheckBox_ink_pure->isChecked();
    // The size goes through pen_size_from_mm, the reverse of the pen_size_text used when loading.
    cfg_.pen_size = pen_size_from_mm(shown_pen_size());
    cfg_.pen_ignore_presure = CheckBox_ignore_pressure->isChecked();
    QString error;
    // cfg_ already holds the new values before the file is written, so after a failed write the
    // in-memory settings are the edited ones while changed_ stays true.
    if (!cfg_.save(error)) {
        show_warning(QStringLiteral("Unable to save the environment settings.\r\nReason: ") +
                     error);
        return false;
    }
    if (set_inbox_period)
        set_inbox_period(cfg_.internal_msg_access_time);
    show_information(QStringLiteral("Environment settings saved."));
    changed_ = false;
    // Stays true for the rest of the window's life, even if later edits are cancelled.
    saved_ = true;
    return true;
}

bool TForm_doctor_environment::may_close() {
    // may_close_unsaved gets the unsaved flag and the save action; its answer decides whether the
    // window closes.
    return may_close_unsaved(changed_, [this] { return Button_saveClick(); });
}

// Reached by the Close button through QDialog::close and by the window's close box.
void TForm_doctor_environment::closeEvent(QCloseEvent* event) {
    if (may_close())
        event->accept();
    else
        event->ignore();
}

// Escape goes through reject; the dialog ends as Rejected only when may_close allows it, otherwise
// it stays open.
void TForm_doctor_environment::reject() {
    if (may_close())
        QDialog::done(QDialog::Rejected);
}

} // namespace quillchart
