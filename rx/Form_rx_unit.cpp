/*
 * A doctor writes one patient's prescription in this dialog. The drug text comes from a
 * common-drugs grid or a drug database window, and below it sit the directions, a note written in
 * ink or as recognised text, and task boxes. Print/Save runs make_prescription to fill
 * prescription_, then allergy_confirmed, then the preview dialog. The preview's buttons call back
 * into preview_action, which prints, exports a PDF or saves through save_prescription, then
 * after_preview_action closes the appointment and offers billing. Printing, PDF naming, preview
 * and the database window go through std::function members set in the constructor. A refill
 * arrives through prefill, which may cover the old note until the doctor touches it.
 */
#include "rx/Form_rx_unit.h"

#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "common/user_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_recognizers.h"
#include "rx/drug_database_panel_unit.h"
#include "rx/rx_page_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// A transparent widget over another one that takes the first press on it: the pen or mouse
// does not write on what lies below until the owner has decided about it.
class press_cover : public QWidget {
public:
    // The cover is parented to the covered widget's parent, so it is a sibling that can lie
    // exactly over it and is deleted with that parent. The event filter on the covered widget
    // keeps the two geometries equal, and raise() puts the cover above its siblings so presses
    // reach it first.
    press_cover(QWidget* covered, std::function<void()> pressed)
        : QWidget(covered->parentWidget()), covered_(covered), pressed_(std::move(pressed)) {
        setObjectName(QStringLiteral("Cover_refilled_note"));
        setGeometry(covered->geometry());
        covered->installEventFilter(this);
        raise();
        show();
    }

protected:
    // Returning false lets the covered widget handle every event as usual; the filter only copies
    // its new geometry after a move or resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == covered_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            setGeometry(covered_->geometry());
        return false;
    }
    // Accepting the press stops it from travelling on to the parent widget. The callback may call
    // deleteLater on this cover, which defers the deletion until control is back in the event
    // loop, so the object still exists while this method returns.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (pressed_)
            pressed_();
    }

private:
    // Not owned; it is only compared with the watched object and read for its geometry.
    QWidget* covered_;
    std::function<void()> pressed_;
};

// Shown in place of the raw reason whenever is_permission_refusal recognises a database refusal,
// so the user sees one fixed sentence for that case.
const QString permission_text = QStringLiteral("You do not have permission for this option.");
// Applied to the quantity, fill and interval fields while they are disabled, that is whenever the
// total is not "prn".
const QString grey_style = QStringLiteral("background-color: #C0C0C0;");

// Both log helpers do nothing when program_logs() returns null, so errors are only logged where a
// log exists.
void log_error(const QString& text) {
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::error);
}

void log_note(const QString& text) {
    if (Tlogs* logs = program_logs())
        logs->write_log(text, log_type::note);
}

// The object name is set so each widget can be found by name; the caption is taken as Latin-1.
QCheckBox* check_box(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// On a non-editable combo box, setCurrentText selects the item with that text. If no item matches,
// the first added item stays selected.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items,
                 const QString& initial) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    box->setCurrentText(initial);
    return box;
}

// Same pattern as check_box: caption and object name given as plain C strings.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    return push;
}

// The field is 40 pixels high when at least one recogniser is installed and 28 otherwise,
// presumably leaving room for handwriting only where it can be read. The width is fixed at 70 in
// both cases.
ink::TInk_Input_Panel* number_field(QWidget* parent, const char* name) {
    auto* field = new ink::TInk_Input_Panel(parent);
    field->setObjectName(QLatin1String(name));
    field->setFixedSize(70, ink::Recognizers::system().count() > 0 ? 40 : 28);
    field->setFrameShape(QFrame::StyledPanel);
    field->make_recognition_field(0, 1000, QStringLiteral("DIGIT"), false, false, 5);
    return field;
}

// The pen may switch a field between ink and text when a recogniser is installed or the
// program was started with "PILOTS".
bool pen_switch_available() {
    // Element 0 of the argument list is the program itself, so the switch word is looked for as
    // the first real argument, at index 1.
    const QStringList arguments = QCoreApplication::arguments();
    return ink::Recognizers::system().count() > 0 ||
           (arguments.size() > 1 && arguments.at(1) == QLatin1String("PILOTS"));
}

// Ticking one of a group clears the others.
void make_exclusive(const QList<QCheckBox*>& boxes) {
    // Each box gets its own lambda holding a copy of the whole list. Unticking returns at once, so
    // the group may end with no box ticked but never with two. For example, ticking pc while ac is
    // ticked clears ac. The toggled(false) that this emits for ac returns immediately, so there is
    // no recursion.
    for (QCheckBox* box : boxes)
        QObject::connect(box, &QCheckBox::toggled, box, [box, boxes](bool on) {
            if (!on)
                return;
            for (QCheckBox* other : boxes)
                if (other != box)
                    other->setChecked(false);
        });
}

// "\r\n" is tried before the single characters, so a Windows line break counts as one break. Blank
// or whitespace-only lines are dropped, while kept lines are not trimmed.
QStringList non_blank_lines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

// Gives 34 items: a blank first entry, 1 to 30, then 35, 60 and 90.
QStringList duration_counts() {
    QStringList items{QString()};
    for (int count = 1; count <= 30; ++count)
        items << QString::number(count);
    items << QStringLiteral("35") << QStringLiteral("60") << QStringLiteral("90");
    return items;
}

// Gives 12 items: "None", then 1 to 11. prefill maps an empty stored refill count back to "None".
QStringList refill_counts() {
    QStringList items{QStringLiteral("None")};
    for (int count = 1; count <= 11; ++count)
        items << QString::number(count);
    return items;
}

} // namespace

TForm_rx::TForm_rx(const rx_window_context& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("Form_rx"));
    // Without a configuration the drug kind falls back to canada. kind_ picks the drug tables and
    // columns used by every query below.
    kind_ = context_.cfg ? drug_kind_of(*context_.cfg) : drug_kind::canada;
    // By default this prints on the configured Rx printer, or "Default" without a configuration.
    // choose is true only for the preview's Optional Print.
    print_prescription = [this](const TPrescription& rx, bool choose, QString& printer,
                                QString& reason) {
        return print_prescription_page(
            rx, context_.cfg ? context_.cfg->rx_printer_name : QStringLiteral("Default"), choose,
            this, printer, reason);
    };
    // Overwrite confirmation is turned off here because preview_action asks its own replace
    // question after the file is chosen.
    choose_pdf_file = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save the Prescription"), proposed,
                                            QStringLiteral("PDF files (*.PDF)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    // The preview uses bold text when the primary screen is taller than it is wide. Its button
    // callback reaches the form through preview_action, and exec() keeps the preview modal until
    // one action returns true or it is closed.
    run_preview = [](TForm_rx& form) {
        TForm_rx_preview preview(
            form.prescription(),
            [] {
                const QScreen* screen = QGuiApplication::primaryScreen();
                return screen && screen->size().height() > screen->size().width();
            }(),
            [&form](rx_preview_action action) { return form.preview_action(action); }, &form);
        preview.exec();
    };
    // The panel belongs to the caller, a local object there. It is borrowed into a temporary
    // window and detached again after exec(). Without setParent(nullptr), the window's destructor
    // would delete the panel, and the caller's destructor would then delete it a second time.
    run_drug_database = [this](TDrug_database_panel& panel) {
        QDialog window(this);
        window.setObjectName(QStringLiteral("Form_drug_database"));
        window.setWindowTitle(QStringLiteral("Drug Database"));
        auto* layout = new QVBoxLayout(&window);
        panel.setParent(&window);
        layout->addWidget(&panel);
        auto* insert = button(&window, "Button_insert_in_rx", "Insert in Rx");
        layout->addWidget(insert, 0, Qt::AlignRight);
        // Insert needs a selected drug key. When "add to common" is ticked, the drug is stored in
        // the common list before it is inserted, and the caller reloads the grid afterwards.
        connect(insert, &QPushButton::clicked, &window, [&]() {
            if (panel.current_key().isEmpty()) {
                show_warning(QStringLiteral("Please select a Drug."));
                return;
            }
            if (panel.CheckBox_add_to_common->isChecked())
                panel.add_current_to_common();
            insert_drug(panel.current_drug_text(), panel.current_key());
            window.accept();
        });
        // A drug chosen directly in the panel is inserted without looking at the add-to-common
        // box.
        connect(&panel, &TDrug_database_panel::drug_chosen, &window,
                [&](const QString& text, const QString& key) {
                    insert_drug(text, key);
                    window.accept();
                });
        window.resize(1000, 640);
        window.exec();
        panel.setParent(nullptr);
    };

    // The dialog stacks, top to bottom: the drug group, the directions, the note, the tasks panel,
    // the allergy note and the button row.
    auto* layout = new QVBoxLayout(this);

    auto* drug_box = new QGroupBox(QStringLiteral("Drug"), this);
    auto* drug_layout = new QGridLayout(drug_box);
    Memo_drug_information = new QPlainTextEdit(drug_box);
    Memo_drug_information->setObjectName(QStringLiteral("Memo_drug_information"));
    Memo_drug_information->setFixedHeight(70);
    Button_drug_database = button(drug_box, "Button_drug_database", "Drug Database");
    Grid_common = new QTableWidget(drug_box);
    Grid_common->setObjectName(QStringLiteral("Grid_common"));
    Grid_common->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_common->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_common->verticalHeader()->hide();
    Grid_common->setFixedHeight(110);
    drug_layout->addWidget(Memo_drug_information, 0, 0);
    drug_layout->addWidget(Button_drug_database, 0, 1, Qt::AlignTop);
    drug_layout->addWidget(new QLabel(QStringLiteral("Common drugs:"), drug_box), 1, 0, 1, 2);
    drug_layout->addWidget(Grid_common, 2, 0, 1, 2);
    layout->addWidget(drug_box);

    auto* directions = new QGroupBox(QStringLiteral("Directions"), this);
    auto* grid = new QGridLayout(directions);
    Ink_Input_Panel_number = number_field(directions, "Ink_Input_Panel_number");
    // The frequency defaults to BID. Its first item is blank, so no frequency can also be chosen.
    ComboBox_number_ = combo(directions, "ComboBox_number_",
                             {QString(), QStringLiteral("alt days"), QStringLiteral("QAM"),
                              QStringLiteral("OD"), QStringLiteral("BID"), QStringLiteral("TID"),
                              QStringLiteral("QID"), QStringLiteral("QHS")},
                             QStringLiteral("BID"));
    CheckBox_ac = check_box(directions, "CheckBox_ac", "ac");
    CheckBox_pc = check_box(directions, "CheckBox_pc", "pc");
    CheckBox_ut_dir = check_box(directions, "CheckBox_ut_dir", "ut.dir");
    // At most one of ac, pc and ut.dir can be ticked at a time.
    make_exclusive({CheckBox_ac, CheckBox_pc, CheckBox_ut_dir});
    grid->addWidget(new QLabel(QStringLiteral("Number:"), directions), 0, 0);
    grid->addWidget(Ink_Input_Panel_number, 0, 1);
    grid->addWidget(ComboBox_number_, 0, 2);
    grid->addWidget(CheckBox_ac, 0, 3);
    grid->addWidget(CheckBox_pc, 0, 4);
    grid->addWidget(CheckBox_ut_dir, 0, 5);
    // A new prescription starts at 7 days.
    ComboBox_duration =
        combo(directions, "ComboBox_duration", duration_counts(), QStringLiteral("7"));
    ComboBox_duration_unit = combo(
        directions, "ComboBox_duration_unit",
        {QString(), QStringLiteral("days"), QStringLiteral("weeks"), QStringLiteral("months")},
        QStringLiteral("days"));
    grid->addWidget(new QLabel(QStringLiteral("Duration:"), directions), 1, 0);
    grid->addWidget(ComboBox_duration, 1, 1);
    grid->addWidget(ComboBox_duration_unit, 1, 2);
    // Only "prn" enables the quantity, fill and interval fields, through set_prn_fields.
    ComboBox_total = combo(directions, "ComboBox_total",
                           {QStringLiteral("Sufficient quantity"), QStringLiteral("prn")},
                           QStringLiteral("Sufficient quantity"));
    Ink_Input_Panel_total_qty = number_field(directions, "Ink_Input_Panel_total_qty");
    Ink_Input_Panel_fill = number_field(directions, "Ink_Input_Panel_fill");
    Ink_Input_Panel_interval = number_field(directions, "Ink_Input_Panel_interval");
    grid->addWidget(new QLabel(QStringLiteral("Total:"), directions), 2, 0);
    grid->addWidget(ComboBox_total, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Qty:"), directions), 2, 3);
    grid->addWidget(Ink_Input_Panel_total_qty, 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("Fill:"), directions), 3, 3);
    grid->addWidget(Ink_Input_Panel_fill, 3, 4);
    grid->addWidget(new QLabel(QStringLiteral("Interval:"), directions), 3, 5);
    grid->addWidget(Ink_Input_Panel_interval, 3, 6);
    ComboBox_refills =
        combo(directions, "ComboBox_refills", refill_counts(), QStringLiteral("None"));
    grid->addWidget(new QLabel(QStringLiteral("Refills:"), directions), 3, 0);
    grid->addWidget(ComboBox_refills, 3, 1, 1, 2);
    CheckBox_include_drug_instruction =
        check_box(directions, "CheckBox_include_drug_instruction", "Include Drug Instructions");
    CheckBox_do_not_substitute =
        check_box(directions, "CheckBox_do_not_substitute", "Do Not Substitute");
    CheckBox_may_substitute = check_box(directions, "CheckBox_may_substitute", "May Substitute");
    // Do Not Substitute and May Substitute exclude each other, though both may be left clear.
    make_exclusive({CheckBox_do_not_substitute, CheckBox_may_substitute});
    CheckBox_include_drug_information =
        check_box(directions, "CheckBox_include_drug_information", "Include Drug Information");
    CheckBox_include_drug_information->setChecked(true);
    CheckBox_dea = check_box(directions, "CheckBox_dea", "Include DEA No.");
    grid->addWidget(CheckBox_include_drug_instruction, 4, 0, 1, 3);
    grid->addWidget(CheckBox_do_not_substitute, 4, 3, 1, 2);
    grid->addWidget(CheckBox_may_substitute, 4, 5, 1, 2);
    grid->addWidget(CheckBox_include_drug_information, 5, 0, 1, 3);
    grid->addWidget(CheckBox_dea, 5, 3, 1, 2);
    layout->addWidget(directions);
    // The DEA and substitution boxes start from the configuration. closeEvent writes back only the
    // DEA choice.
    if (context_.cfg) {
        CheckBox_dea->setChecked(context_.cfg->include_dea_no_in_rx);
        CheckBox_do_not_substitute->setChecked(context_.cfg->do_not_substitute);
        CheckBox_may_substitute->setChecked(context_.cfg->may_substitute);
    }

    auto* note_box = new QGroupBox(QStringLiteral("Note"), this);
    auto* note_layout = new QVBoxLayout(note_box);
    auto* note_head = new QHBoxLayout;
    Label_note = new QLabel(note_box);
    Label_note->setObjectName(QStringLiteral("Label_note"));
    CheckBox_ink = check_box(note_box, "CheckBox_ink", "Ink");
    CheckBox_ink->setChecked(true);
    // The note starts as ink. The switch is visible only when pen_switch_available holds, so
    // otherwise the note stays an ink field.
    CheckBox_ink->setVisible(pen_switch_available());
    note_head->addWidget(Label_note, 1);
    note_head->addWidget(CheckBox_ink);
    note_layout->addLayout(note_head);
    Ink_Input_Panel_note = new ink::TInk_Input_Panel(note_box);
    Ink_Input_Panel_note->setObjectName(QStringLiteral("Ink_Input_Panel_note"));
    Ink_Input_Panel_note->setFixedHeight(140);
    Ink_Input_Panel_note->setFrameShape(QFrame::StyledPanel);
    note_layout->addWidget(Ink_Input_Panel_note);
    layout->addWidget(note_box);
    // Called before any refill, so no cover exists yet; this builds the empty ink note with the
    // configured pen.
    set_note_kind(true);

    // Panel_tasks holds the current medicines and the Flag Rx / Add to meds boxes that
    // save_prescription reads. The Tasks button shows or hides it.
    Panel_tasks = new QGroupBox(QStringLiteral("Tasks"), this);
    Panel_tasks->setObjectName(QStringLiteral("Panel_tasks"));
    auto* tasks = new QHBoxLayout(Panel_tasks);
    ListBox_medicines = new QListWidget(Panel_tasks);
    ListBox_medicines->setObjectName(QStringLiteral("ListBox_medicines"));
    ListBox_medicines->setFixedHeight(80);
    auto* task_boxes = new QVBoxLayout;
    CheckBox_flag_rx = check_box(Panel_tasks, "CheckBox_flag_rx", "Flag Rx");
    CheckBox_add_to_meds =
        check_box(Panel_tasks, "CheckBox_add_to_meds", "Add drug to currents meds");
    task_boxes->addWidget(CheckBox_flag_rx);
    task_boxes->addWidget(CheckBox_add_to_meds);
    task_boxes->addStretch();
    tasks->addWidget(new QLabel(QStringLiteral("Current medicines:"), Panel_tasks), 0,
                     Qt::AlignTop);
    tasks->addWidget(ListBox_medicines, 1);
    tasks->addLayout(task_boxes);
    layout->addWidget(Panel_tasks);

    // The label's wording matches what find_allergy_match is used for in allergy_confirmed: names
    // from the drug compared with the allergy list.
    Label_allergy_check = new QLabel(
        QStringLiteral("Before printing or saving, the drug's ingredients are compared with the "
                       "patient's allergy list. The check compares names only: it does not know "
                       "drug classes or cross-reactions."),
        this);
    Label_allergy_check->setObjectName(QStringLiteral("Label_allergy_check"));
    Label_allergy_check->setWordWrap(true);
    Label_allergy_check->setStyleSheet(QStringLiteral("color: #555555;"));
    layout->addWidget(Label_allergy_check);

    auto* buttons = new QHBoxLayout;
    Button_tasks = button(this, "Button_tasks", "Tasks");
    Button_print_save = button(this, "Button_print_save", "Print/Save");
    Button_close = button(this, "Button_close", "Close");
    buttons->addWidget(Button_tasks);
    buttons->addStretch();
    buttons->addWidget(Button_print_save);
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);

    connect(Button_tasks, &QPushButton::clicked, this,
            [this]() { Panel_tasks->setVisible(!Panel_tasks->isVisible()); });
    connect(Button_print_save, &QPushButton::clicked, this, &TForm_rx::Button_print_saveClick);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::close);
    // The prn fields are re-enabled or greyed on every change of the total.
    connect(ComboBox_total, &QComboBox::currentTextChanged, this, [this]() { set_prn_fields(); });
    // switching_note_ blocks re-entry. Putting the box back with setChecked(!on) emits toggled
    // again, and prefill sets the flag while it changes the box itself. If the user declines, the
    // note and its kind are left as they were.
    connect(CheckBox_ink, &QCheckBox::toggled, this, [this](bool on) {
        if (switching_note_)
            return;
        if (Ink_Input_Panel_note->has_content() &&
            messages().ask(QStringLiteral("You will lost the current information in the note.\r\n"
                                          "Do you want to continue?"),
                           Question::yes_no) != Answer::yes) {
            switching_note_ = true;
            CheckBox_ink->setChecked(!on);
            switching_note_ = false;
            return;
        }
        set_note_kind(on);
    });
    // Nothing happens without a database. The common grid is reloaded after the window closes,
    // because the panel may have added the drug to the common list.
    connect(Button_drug_database, &QPushButton::clicked, this, [this]() {
        if (!context_.database)
            return;
        TDrug_database_panel panel;
        panel.set_database(*context_.database, kind_,
                           context_.cfg && context_.cfg->rx_include_drug_number);
        run_drug_database(panel);
        load_common_drugs();
    });
    // The grid rows follow common_ row for row, because load_common_drugs fills them in that
    // order. The bounds check keeps the index inside common_.
    connect(Grid_common, &QTableWidget::cellClicked, this, [this](int row) {
        if (row >= 0 && row < common_.row_count())
            insert_drug(drug_information_text(common_, row, kind_,
                                              context_.cfg && context_.cfg->rx_include_drug_number),
                        common_.value(row, drug_columns_of(kind_).key).toString());
    });
    // Enter moves on: count to frequency, quantity to total, fill to interval, interval to
    // refills.
    Ink_Input_Panel_number->set_next_control(ComboBox_number_);
    // Enter in the quantity field moves to the total combo box, and the interval field moves on to
    // refills.
    Ink_Input_Panel_total_qty->set_next_control(ComboBox_total);
    Ink_Input_Panel_fill->set_next_control(Ink_Input_Panel_interval);
    Ink_Input_Panel_interval->set_next_control(ComboBox_refills);
    // Greys the three prn fields at start, since the total starts as "Sufficient quantity".
    set_prn_fields();

    // The window title reads last name, then first name.
    set_patient_caption(context_.patient.last_name + QLatin1Char(' ') +
                        context_.patient.first_name);
    load_medicines();
    load_common_drugs();
    load_allergies();
    resize(615, 780);
}

TForm_rx::~TForm_rx() = default;

void TForm_rx::closeEvent(QCloseEvent* event) {
    // The DEA box's state is what the next prescription starts with.
    if (context_.cfg && context_.cfg->include_dea_no_in_rx != CheckBox_dea->isChecked()) {
        context_.cfg->include_dea_no_in_rx = CheckBox_dea->isChecked();
        QString error;
        if (!context_.cfg->save(error))
            log_error(error);
    }
    QDialog::closeEvent(event);
}

void TForm_rx::set_patient_caption(const QString& name) {
    setWindowTitle(QStringLiteral("Write Prescription for: ") + name);
}

void TForm_rx::set_note_kind(bool ink) {
    // A note started afresh is no longer the refilled one.
    if (refilled_note_cover_) {
        refilled_note_cover_->hide();
        refilled_note_cover_->deleteLater();
        refilled_note_cover_ = nullptr;
    }
    // Clearing runs before either kind is built, so switching kinds always drops what was in the
    // note.
    Ink_Input_Panel_note->clear_fields();
    if (ink) {
        Ink_Input_Panel_note->make_ink_field(false, 100);
        if (context_.cfg) {
            Ink_Input_Panel_note->set_pen_width(context_.cfg->pen_size);
            Ink_Input_Panel_note->set_ignore_pressure(context_.cfg->pen_ignore_presure);
        }
    } else {
        // The text variant is a recognition field; its arguments are passed as they stand.
        Ink_Input_Panel_note->make_recognition_field(2, 1000, QStringLiteral("DEFAULT"), false,
                                                     true, 0);
    }
    Label_note->clear();
}

void TForm_rx::set_prn_fields() {
    // The comparison is exact and case-sensitive against the combo item "prn".
    const bool prn = ComboBox_total->currentText() == QLatin1String("prn");
    for (ink::TInk_Input_Panel* field :
         {Ink_Input_Panel_total_qty, Ink_Input_Panel_fill, Ink_Input_Panel_interval}) {
        field->setEnabled(prn);
        field->setStyleSheet(prn ? QString() : grey_style);
    }
}

void TForm_rx::insert_drug(const QString& drug_text, const QString& key) {
    // The key set here is what chosen_ingredients queries. prefill clears it, so refilled text
    // carries no key.
    Memo_drug_information->setPlainText(drug_text);
    chosen_key_ = key;
}

// Returns false without a database, on a failed query, or when no patient row comes back; the list
// is left empty in all three cases. The medicines are one text column on the first row, split into
// non-blank lines.
bool TForm_rx::load_medicines() {
    ListBox_medicines->clear();
    if (!context_.database)
        return false;
    result_set rows;
    QString reason;
    if (!context_.database->open_query(
            sp_patient_select_medicines_call(context_.patient.patient_id), rows,
            unable_to(QStringLiteral("load the Medicines List")), reason)) {
        log_error(reason);
        show_error(is_permission_refusal(reason) ? permission_text : reason);
        return false;
    }
    if (rows.empty()) {
        show_error(QStringLiteral("Unable to load the Medicines List. Patient not found."));
        return false;
    }
    ListBox_medicines->addItems(
        non_blank_lines(rows.value(0, QStringLiteral("medicines")).toString()));
    return true;
}

void TForm_rx::load_common_drugs() {
    const drug_columns columns = drug_columns_of(kind_);
    // clear() also removes the header labels, so they and the column widths are set again each
    // time. They are set even when there is no database.
    Grid_common->clear();
    Grid_common->setColumnCount(2);
    Grid_common->setHorizontalHeaderLabels(
        {QStringLiteral("NAME"), QStringLiteral("IDENTIFICATION NUMBER")});
    Grid_common->setColumnWidth(0, 449);
    Grid_common->setColumnWidth(1, 144);
    Grid_common->setRowCount(0);
    if (!context_.database)
        return;
    QString reason;
    // The result set lands directly in common_, which cellClicked reads later by row.
    if (!context_.database->open_query(sp_drugs_load_common_drug_call(kind_), common_,
                                       unable_to(QStringLiteral("load the Drugs Common List")),
                                       reason)) {
        log_error(reason);
        show_error(is_permission_refusal(reason) ? permission_text : reason);
        return;
    }
    Grid_common->setRowCount(common_.row_count());
    for (int row = 0; row < common_.row_count(); ++row) {
        Grid_common->setItem(row, 0,
                             new QTableWidgetItem(common_.value(row, columns.name).toString()));
        Grid_common->setItem(row, 1,
                             new QTableWidgetItem(common_.value(row, columns.number).toString()));
    }
}

// A failure here is only logged. allergies_ stays empty, and allergy_confirmed then returns true
// without asking.
void TForm_rx::load_allergies() {
    allergies_.clear();
    if (!context_.database)
        return;
    result_set rows;
    QString reason;
    if (!context_.database->open_query(
            sp_patient_select_info_to_pn_call(context_.patient.patient_id), rows,
            QStringLiteral("Unable to read the allergies for the allergy check.\r\nReason: "),
            reason)) {
        log_error(reason);
        return;
    }
    if (!rows.empty())
        allergies_ = non_blank_lines(rows.value(0, QStringLiteral("allergies")).toString());
}

void TForm_rx::prefill(const TPrescription& old) {
    Memo_drug_information->setPlainText(old.drug_information.join(QStringLiteral("\r\n")));
    // A refilled drug has no database key, so its allergy check relies on its text lines alone.
    chosen_key_.clear();
    Ink_Input_Panel_number->set_text(old.number);
    ComboBox_number_->setCurrentText(old.number_);
    CheckBox_ac->setChecked(old.ac);
    CheckBox_pc->setChecked(old.pc);
    CheckBox_ut_dir->setChecked(old.ut_dir);
    ComboBox_duration->setCurrentText(old.duration);
    QString unit = old.duration_unit;
    // Stored units may be singular: "day" becomes "days" to match the combo items, while "weeks"
    // stays as it is.
    if (!unit.isEmpty() && !unit.endsWith(QLatin1Char('s')))
        unit += QLatin1Char('s');
    ComboBox_duration_unit->setCurrentText(unit);
    ComboBox_total->setCurrentText(old.total_);
    // Called explicitly because setCurrentText emits no change when the total already shows that
    // text, which would leave the fields in the wrong state.
    set_prn_fields();
    Ink_Input_Panel_total_qty->set_text(old.total_qty);
    Ink_Input_Panel_fill->set_text(old.fill);
    Ink_Input_Panel_interval->set_text(old.interval);
    ComboBox_refills->setCurrentText(old.refills.isEmpty() ? QStringLiteral("None") : old.refills);
    CheckBox_include_drug_instruction->setChecked(old.include_drug_instruction);
    CheckBox_do_not_substitute->setChecked(old.do_not_substitute);
    CheckBox_may_substitute->setChecked(old.may_substitute);
    CheckBox_include_drug_information->setChecked(old.include_drug_information);
    CheckBox_dea->setChecked(old.include_dea_no);
    // With the flag set, setting CheckBox_ink neither asks nor rebuilds the note; set_note_kind is
    // called directly instead.
    switching_note_ = true;
    if (old.notes_ink) {
        CheckBox_ink->setChecked(true);
        set_note_kind(true);
        // Ink is reloaded only when the stored image was kept as ink. A stored picture cannot be
        // loaded back into the field, so the label and a message say so.
        if (!old.notes_image.isEmpty() && old.notes_are_ink) {
            QString message;
            if (!Ink_Input_Panel_note->load_ink(ink::bytes_of(old.notes_image), message))
                log_error(message);
        } else if (!old.notes_image.isEmpty()) {
            // A note kept as a picture cannot be edited.
            Label_note->setText(
                QStringLiteral("The Note can not be shown because it was not saved as Ink"));
            show_information(Label_note->text());
        }
    } else {
        CheckBox_ink->setChecked(false);
        set_note_kind(false);
        Ink_Input_Panel_note->set_text(old.notes_text.join(QStringLiteral("\r\n")));
    }
    switching_note_ = false;
    // Any refilled note, ink or text, gets a cover so the doctor is asked before writing over it.
    if (Ink_Input_Panel_note->has_content())
        keep_refilled_note();
}

void TForm_rx::keep_refilled_note() {
    // At most one cover exists at a time; a second call keeps the first one.
    if (!refilled_note_cover_)
        refilled_note_cover_ = new press_cover(Ink_Input_Panel_note, [this]() {
            refilled_note_pressed();
        });
}

void TForm_rx::refilled_note_pressed() {
    // Asked once: whatever the answer, the note is the doctor's from now on.
    if (refilled_note_cover_) {
        refilled_note_cover_->hide();
        refilled_note_cover_->deleteLater();
        refilled_note_cover_ = nullptr;
    }
    // Answering "yes" clears the note and rebuilds it in the kind the Ink box shows. Answering
    // "no" leaves the refilled content, now open to editing.
    if (messages().ask(QStringLiteral("Do you want to rewrite a new note?"), Question::yes_no) ==
        Answer::yes)
        set_note_kind(CheckBox_ink->isChecked());
}

bool TForm_rx::make_prescription() {
    // Pending recognition is finished first, so each get_text below returns final text rather than
    // a partial result.
    for (ink::TInk_Input_Panel* field :
         {Ink_Input_Panel_number, Ink_Input_Panel_total_qty, Ink_Input_Panel_fill,
          Ink_Input_Panel_interval, Ink_Input_Panel_note})
        if (field->kind() == ink::InputKind::recognition)
            field->wait_for_recognition();
    const bool note_ink = Ink_Input_Panel_note->kind() == ink::InputKind::ink;
    TPrescription& rx = prescription_;
    // prescription_ is rebuilt from nothing on each call. A false return leaves it partly filled.
    rx.clear();
    rx.page =
        context_.cfg ? rx_page_geometry::from_configuration(*context_.cfg) : rx_page_geometry();
    rx.show_doctor_info = context_.cfg ? context_.cfg->show_doctor_info_in_rx : true;
    const QStringList drug_lines = non_blank_lines(Memo_drug_information->toPlainText());
    const bool include_drugs = CheckBox_include_drug_information->isChecked();
    // The page holds 16 lines of text between the patient block and the directions.
    const double dpi = 96.0;
    QStringList drug_wrapped = wrap_to_width(drug_lines, rx.page.printable_width(), dpi);
    QStringList note_wrapped;
    if (!note_ink) {
        note_wrapped = wrap_to_width(non_blank_lines(Ink_Input_Panel_note->get_text()),
                                     rx.page.printable_width(), dpi);
        // Only a text note is counted against the limit; ink notes are not. For example, 10 drug
        // lines plus 7 note lines give 17 and are refused, while with Include Drug Information
        // unticked only the 7 note lines count.
        if (note_wrapped.size() + (include_drugs ? drug_wrapped.size() : 0) > 16) {
            show_warning(QStringLiteral("The information is to big to show in the prescription."));
            return false;
        }
    }
    const TUser* user = context_.user;
    const Tpatient& patient = context_.patient;
    rx.patient_id = patient.patient_id;
    rx.rx_date = QDateTime::currentDateTime();
    if (user) {
        rx.doctor_name = user->first_name + QLatin1Char(' ') + user->last_name;
        // Address lines of nothing but separators (no address recorded) are left out.
        for (const QString& line : user->address_text().split(QStringLiteral("\r\n")))
            if (!QString(line).remove(QLatin1Char(',')).trimmed().isEmpty())
                rx.doctor_address << line;
        rx.doctor_phone = user->phone;
        rx.doctor_fax = user->fax;
        rx.signature = rx_doctor_signature(*user);
    }
    // Trimming first and middle names together avoids a double space: "Ann", an empty middle name
    // and "Lee" give "Ann Lee".
    rx.patient_name = (patient.first_name + QLatin1Char(' ') + patient.middle_name).trimmed() +
                      QLatin1Char(' ') + patient.last_name;
    rx.patient_dob = QDateTime(patient.dob, QTime(0, 0));
    // The address is a single line. An apartment number adds " APT <number>" after the street, for
    // example "12 Main St APT 4 Town State".
    rx.patient_address = {patient.addr_apt_number.isEmpty()
                              ? patient.addr_number_street + QLatin1Char(' ') + patient.addr_city +
                                    QLatin1Char(' ') + patient.addr_state_province
                              : patient.addr_number_street + QStringLiteral(" APT ") +
                                    patient.addr_apt_number + QLatin1Char(' ') + patient.addr_city +
                                    QLatin1Char(' ') + patient.addr_state_province};
    rx.include_drug_information = include_drugs;
    rx.drug_information = drug_wrapped;
    rx.notes_ink = note_ink;
    if (note_ink) {
        const ink::Ink& ink = Ink_Input_Panel_note->get_ink();
        if (!ink.strokes.empty()) {
            // The note is stored as an ink stream when there is no configuration, when the
            // application's ink is pure, or when save_ink_as is 1. Otherwise it becomes a JPEG at
            // maximum compression. An ink note with no strokes leaves notes_image empty.
            const bool as_isf = !context_.cfg || context_.cfg->application_ink_pure ||
                                context_.cfg->save_ink_as == 1;
            rx.notes_image =
                ink::byte_array_of(as_isf ? ink::ink_to_stream(ink)
                                          : ink::ink_to_jpeg(ink, ink::CompressionCode::maximum));
        }
    } else {
        rx.notes_text = note_wrapped;
    }
    rx.number = Ink_Input_Panel_number->get_text().trimmed();
    rx.number_ = ComboBox_number_->currentText();
    rx.ac = CheckBox_ac->isChecked();
    rx.pc = CheckBox_pc->isChecked();
    rx.ut_dir = CheckBox_ut_dir->isChecked();
    rx.total_ = ComboBox_total->currentText();
    // Quantity, fill and interval are recorded only for prn; in any other case they stay empty
    // even if the fields hold text.
    if (rx.total_ == QLatin1String("prn")) {
        rx.total_qty = Ink_Input_Panel_total_qty->get_text().trimmed();
        rx.fill = Ink_Input_Panel_fill->get_text().trimmed();
        rx.interval = Ink_Input_Panel_interval->get_text().trimmed();
    }
    rx.refills = ComboBox_refills->currentText();
    rx.include_drug_instruction = CheckBox_include_drug_instruction->isChecked();
    rx.do_not_substitute = CheckBox_do_not_substitute->isChecked();
    rx.may_substitute = CheckBox_may_substitute->isChecked();
    if (CheckBox_dea->isChecked()) {
        rx.include_dea_no = true;
        // Without a signed-in user the DEA number is empty, though include_dea_no is still set.
        rx.dea_no = user ? user->dea : QString();
    }
    rx.duration = ComboBox_duration->currentText();
    QString unit = ComboBox_duration_unit->currentText();
    // The duration is checked last. The unit is stored only after check_duration returns an empty
    // refusal.
    const QString refusal = check_duration(rx.duration, unit);
    if (!refusal.isEmpty()) {
        show_warning(refusal);
        return false;
    }
    rx.duration_unit = unit;
    try {
        // Handwriting is rendered here, so a rendering failure is reported before any preview
        // opens.
        rx.render_pictures(context_.cfg ? context_.cfg->application_ink_pure : true);
    } catch (const std::exception& error) {
        show_error(QStringLiteral("Unable to show the handwriting.\r\nReason: ") +
                   exception_text(error));
        return false;
    }
    return true;
}

QStringList TForm_rx::chosen_ingredients() {
    QStringList names;
    if (context_.database && !chosen_key_.isEmpty()) {
        result_set rows;
        QString reason;
        // A failed ingredient query is only logged. The drug text lines below are still compared.
        if (context_.database->open_query(
                sp_drugs_get_ingredients_info_call(chosen_key_, kind_), rows,
                QStringLiteral("Unabled to load ingredient information.\r\nReason: "), reason)) {
            const QString column = drug_columns_of(kind_).ingredient;
            for (int row = 0; row < rows.row_count(); ++row)
                names << rows.value(row, column).toString();
        } else {
            log_error(reason);
        }
    }
    // Typed or refilled drug lines are compared too: the product may not come from the
    // database.
    for (const QString& line : non_blank_lines(Memo_drug_information->toPlainText()))
        if (!line.trimmed().startsWith(QLatin1String("DIN:")) &&
            !line.trimmed().startsWith(QLatin1String("NDC:")))
            names << line;
    return names;
}

bool TForm_rx::allergy_confirmed() {
    // With no recorded allergies there is nothing to compare, and no ingredient query is run.
    if (allergies_.isEmpty())
        return true;
    const auto match = find_allergy_match(chosen_ingredients(), allergies_);
    if (!match)
        return true;
    const QString warning =
        QStringLiteral("Allergy warning: the drug contains \"%1\", and the patient's allergy list "
                       "records \"%2\".\r\nThis check compares names only.\r\n"
                       "Do you want to go on with this prescription?")
            .arg(match->ingredient, match->allergy);
    const bool go_on = messages().ask(warning, Question::yes_no) == Answer::yes;
    // The log records the decision whether the doctor went on or stopped.
    log_note(QStringLiteral("Rx allergy warning for patient %1: ingredient \"%2\" matches the "
                            "allergy \"%3\"; the doctor %4.")
                 .arg(context_.patient.patient_id)
                 .arg(match->ingredient, match->allergy,
                      go_on ? QStringLiteral("went on") : QStringLiteral("stopped")));
    return go_on;
}

void TForm_rx::Button_print_saveClick() {
    // The order matters: the allergy check reads the drug text and key, and the preview shows the
    // prescription_ built just before it.
    if (!make_prescription())
        return;
    if (!allergy_confirmed())
        return;
    run_preview(*this);
}

bool TForm_rx::save_prescription(QString& reason) {
    if (!context_.database) {
        reason = QStringLiteral("No database.");
        return false;
    }
    // The medicine text is passed only when "Add drug to currents meds" is ticked, and the list is
    // reloaded afterwards to show it.
    const QString medicine =
        CheckBox_add_to_meds->isChecked() ? Memo_drug_information->toPlainText() : QString();
    // Flag Rx is passed as 1 or 0, and the saved prescription's id is written into saved_rx_id_.
    if (!prescription_.save(reason, *context_.database, medicine,
                            CheckBox_flag_rx->isChecked() ? 1 : 0, &saved_rx_id_))
        return false;
    if (!medicine.isEmpty())
        load_medicines();
    return true;
}

// Every save failure is logged, but the user sees the fixed permission sentence when the reason is
// a permission refusal.
void TForm_rx::show_save_failure(const QString& reason) {
    log_error(reason);
    show_error(is_permission_refusal(reason) ? permission_text : reason);
}

void TForm_rx::after_preview_action() {
    // An appointment is closed at most once per form, because appointment_closed_ is set before
    // the call, so a failed close is not retried. A failure returns before billing is offered.
    if (context_.appointment.patient_id != 0 && !appointment_closed_ && context_.database) {
        QString reason;
        appointment_closed_ = true;
        if (!close_appointment(*context_.database, context_.appointment, reason)) {
            log_error(reason);
            if (is_permission_refusal(reason))
                show_error(QStringLiteral(
                    "You do not have permission for this option. (set appointment as closed.)"));
            return;
        }
    }
    // billing_opened_ is set only on "yes", so after a "no" the question comes back after the next
    // action.
    if (context_.open_billing && !billing_opened_ &&
        messages().ask(QStringLiteral("Do you want to enter the Billing information right now?"),
                       Question::yes_no) == Answer::yes) {
        billing_opened_ = true;
        context_.open_billing();
    }
}

// The return value decides whether the preview closes: true accepts it. Cancel always closes, and
// the other actions close only when the chart save succeeded.
bool TForm_rx::preview_action(rx_preview_action action) {
    QString reason;
    switch (action) {
    case rx_preview_action::cancel:
        return true;
    case rx_preview_action::save: {
        const bool saved = save_prescription(reason);
        if (saved)
            show_information(QStringLiteral("Rx saved into the patient chart."));
        else
            show_save_failure(reason);
        after_preview_action();
        return saved;
    }
    case rx_preview_action::print:
    case rx_preview_action::optional_print: {
        // Optional Print passes choose = true, which opens the print dialog. An empty reason on
        // failure means that dialog was cancelled, so nothing is shown.
        QString printer;
        if (!print_prescription(prescription_, action == rx_preview_action::optional_print, printer,
                                reason)) {
            if (!reason.isEmpty()) {
                log_error(reason);
                show_error(QStringLiteral("Unable to print Prescription.\r\nReason: ") + reason);
            }
            return false;
        }
        // The chart save follows only a successful print. A failed save still reports the print,
        // through show_save_failure.
        const bool saved = save_prescription(reason);
        if (saved)
            show_information(QStringLiteral("Rx sent to printer (") + printer +
                             QStringLiteral(") and saved into the patient chart."));
        else
            show_save_failure(reason);
        after_preview_action();
        return saved;
    }
    case rx_preview_action::export_pdf: {
        const Tpatient& patient = context_.patient;
        const QString folder = context_.cfg ? context_.cfg->rx_save_as_pdf_folder : QString();
        // The proposed name sits in the configured PDF folder, or in the home folder when none is
        // set, and is built from the patient's name and the Rx date.
        const QString proposed = QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                     .filePath(rx_pdf_file_name(
                                         patient.first_name + QLatin1Char('_') + patient.last_name,
                                         prescription_.rx_date));
        const QString file = choose_pdf_file(proposed);
        // Cancelling the file choice still runs the appointment and billing steps, but keeps the
        // preview open.
        if (file.isEmpty()) {
            after_preview_action();
            return false;
        }
        // Declining the replace question returns before the PDF is written and before the
        // appointment and billing steps.
        if (QFileInfo::exists(file) &&
            messages().ask(file + QStringLiteral(" already exists.") + QStringLiteral("\r\n") +
                               QStringLiteral("Do you want to replace it?"),
                           Question::yes_no) != Answer::yes)
            return false;
        if (!write_prescription_pdf(prescription_, file, {}, reason)) {
            log_error(reason);
            show_error(QStringLiteral("Unable to save prescription.\r\nReason: ") + reason);
            return false;
        }
        const bool saved = save_prescription(reason);
        if (saved)
            show_information(QStringLiteral("Rx saved as file and into the patient chart."));
        else
            show_save_failure(reason);
        after_preview_action();
        return saved;
    }
    }
    // Reached only for action values that no case above handles.
    return false;
}

// Preview ------------------------------------------------------------------------------------

TForm_rx_preview::TForm_rx_preview(const TPrescription& rx, bool bold_text,
                                   std::function<bool(rx_preview_action)> act, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Form_rx_preview"));
    setWindowTitle(QStringLiteral("Prescription Preview"));
    // The page is rendered once at 144 pixels per inch; zooming only rescales this image.
    page_ = render_prescription(rx, 144, {false, bold_text});
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto* zoom_in = button(this, "Button_zoom_in", "Zoom In");
    auto* zoom_out = button(this, "Button_zoom_out", "Zoom Out");
    tools->addWidget(zoom_in);
    tools->addWidget(zoom_out);
    tools->addStretch();
    layout->addLayout(tools);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    Image_page = new QLabel(scroll_);
    Image_page->setObjectName(QStringLiteral("Image_page"));
    scroll_->setWidget(Image_page);
    layout->addWidget(scroll_, 1);
    auto* buttons = new QHBoxLayout;
    // actions and names are kept in the same order, so the running index pairs each button's
    // object name with its action.
    const std::pair<rx_preview_action, const char*> actions[] = {
        {rx_preview_action::save, "Save"},
        {rx_preview_action::print, "Print"},
        {rx_preview_action::optional_print, "Optional Print"},
        {rx_preview_action::export_pdf, "Export as PDF"},
        {rx_preview_action::cancel, "Cancel"}};
    const char* names[] = {"Button_save", "Button_print", "Button_optional_print",
                           "Button_export_pdf", "Button_cancel"};
    int index = 0;
    for (const auto& [action, caption] : actions) {
        auto* push = button(this, names[index++], caption);
        buttons->addWidget(push);
        // The callback and the action are copied into each lambda. The preview closes only when
        // the form's handler returns true.
        connect(push, &QPushButton::clicked, this, [this, act, action = action]() {
            if (act(action))
                accept();
        });
    }
    layout->addLayout(buttons);
    connect(zoom_in, &QPushButton::clicked, this, [this]() { zoom_by(10); });
    connect(zoom_out, &QPushButton::clicked, this, [this]() { zoom_by(-10); });
    show_page();
    // The initial size is the 100 percent view plus room for the tools and buttons, capped at 900
    // pixels high. For example, a page 1224 pixels wide (8.5 inches at 144) gives a width of 612 +
    // 80 = 692.
    resize(page_.width() / 2 + 80, qMin(900, page_.height() / 2 + 140));
}

void TForm_rx_preview::zoom_by(int step_percent) {
    // The zoom is clamped to 10–400 percent, so extra steps at either end change nothing: 400 plus
    // 10 stays 400.
    zoom_ = qBound(10, zoom_ + step_percent, 400);
    show_page();
}

void TForm_rx_preview::show_page() {
    // The page is rendered at 144 pixels per inch; 100 percent shows it at 72.
    const QImage shown =
        page_.scaled(page_.size() * zoom_ / 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image_page->setPixmap(QPixmap::fromImage(shown));
    Image_page->resize(shown.size());
}

bool print_prescription_page(const TPrescription& rx, const QString& configured_printer,
                             bool choose_printer, QWidget* parent, QString& printer_name,
                             QString& reason) {
    // reason is cleared first, so a false return with an empty reason means the print dialog was
    // cancelled; preview_action relies on this.
    reason.clear();
    QPrinter printer(QPrinter::HighResolution);
    // An unknown configured printer only raises a warning. Printing continues on the printer
    // QPrinter chose by itself.
    if (configured_printer != QLatin1String("Default")) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(configured_printer);
        if (info.isNull())
            show_warning(QStringLiteral("Unable to set the Rx Printer (") + configured_printer +
                         QLatin1Char(')'));
        else
            printer.setPrinterName(configured_printer);
    }
    printer.setDocName(QStringLiteral("Quillchart Prescription"));
    // With the full page on, coordinates are measured from the paper's edge rather than from the
    // printable area.
    printer.setFullPage(true);
    // The device is prepared before the dialog, so the dialog opens with the Rx page settings
    // already applied.
    prepare_rx_device(printer, rx.page);
    if (choose_printer) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        reason = QStringLiteral("The printer could not be started.");
        return false;
    }
    lay_out_prescription(painter, rx);
    painter.end();
    // The name is read after the dialog, so it reports the printer the user actually chose.
    printer_name = printer.printerName();
    return true;
}

} // namespace quillchart
