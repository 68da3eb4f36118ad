/*
 * The patient billing dialog: the constructor builds the widgets, then either loads an existing
 * bill for editing, with its note shown read-only, or sets the default start time. Every input
 * feeds set_modified, so a later close can ask whether to save. Saving waits for handwriting
 * recognition, copies the widgets into bill_, and stores it as a new bill or as changes through
 * the gateway connection. Each code row can check its typed code against the database, and the
 * three table buttons open TForm_billing_codes to copy a chosen code and description back into the
 * matching row.
 */
#include "billing/Form_billing_unit.h"

#include "billing/Form_billing_codes_unit.h"
#include "billing/billing_windows_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_payload.h"
#include "ink/ink_platform.h"
#include "patients/short_formats_unit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// A level's caption that opens its definition when clicked.
class definition_label : public QLabel {
public:
    definition_label(const QString& text, std::function<void()> on_click, QWidget* parent)
        : QLabel(text, parent), on_click_(std::move(on_click)) {
        setCursor(Qt::WhatsThisCursor);
    }

protected:
    // Runs the callback only when the left button is released, then passes the event on to QLabel
    // so its default handling still happens.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_click_)
            on_click_();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> on_click_;
};

// The button has no text: its caption is a separate label in the grid. Its group id is the value
// later read back by checked_code and set by check_id.
QRadioButton* radio(QButtonGroup* group, int id, const QString& name, QWidget* parent) {
    auto* button = new QRadioButton(parent);
    button->setObjectName(name);
    group->addButton(button, id);
    return button;
}

QPushButton* push_button(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is turned off while
// every button is cleared and then restored.
void uncheck_all(QButtonGroup* group) {
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

// An id with no button leaves the whole group unchecked, for example 0 from an empty bill field,
// or 2 in the decision group, which has no button with that id.
void check_id(QButtonGroup* group, int id) {
    uncheck_all(group);
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

// checkedId() is -1 when nothing is checked, so a group with no choice is stored as 0.
int checked_code(const QButtonGroup* group) {
    return std::max(0, group->checkedId());
}

// Only first and middle are trimmed, so a missing middle name leaves no double space: "Ann", "",
// "Lee" gives "Ann Lee".
QString full_name(const QString& first, const QString& middle, const QString& last) {
    return (first + QLatin1Char(' ') + middle).trimmed() + QLatin1Char(' ') + last;
}

} // namespace

// build() must run before anything touches the widget pointers. run_lookup_dialog is a replaceable
// member that runs the code dialog, modally by default.
TForm_billing::TForm_billing(gateway_connection& database, const TUser& user,
                             const billing_form_request& request, QWidget* parent)
    : QDialog(parent), database_(database), user_(user), request_(request) {
    setObjectName(QStringLiteral("Form_billing"));
    setWindowTitle(QStringLiteral("Patient Billing for: ") +
                   full_name(request.first_name, request.middle_name, request.last_name));
    run_lookup_dialog = [](TForm_billing_codes& dialog) { return dialog.exec(); };
    build();
    // A read-only request can still edit the fields, but Save is disabled.
    Button_save->setEnabled(!request.read_only);
    Ink_Input_Panel_comments->set_text(request.comments);
    if (request.edit && request.bill) {
        load_bill_for_edit(*request.bill);
    } else {
        DateTimePicker_date->setDate(request.default_start.date());
        DateTimePicker_time->setTime(request.default_start.time());
    }
    // The date and time setters above fire the change connections made in build, so modified_ is
    // reset here to keep setup from counting as an edit.
    modified_ = false;
    Ink_Input_Panel_comments->focus_field();
}

TForm_billing::~TForm_billing() = default;

// Lays out the form top to bottom, wires every input to set_modified, and chains focus between the
// text fields with set_next_control.
void TForm_billing::build() {
    auto* outer = new QVBoxLayout(this);
    Label_banner = new QLabel(QStringLiteral("Patient Billing"), this);
    Label_banner->setObjectName(QStringLiteral("Label_banner"));
    QFont banner_font = Label_banner->font();
    banner_font.setPointSize(banner_font.pointSize() + 6);
    banner_font.setBold(true);
    Label_banner->setFont(banner_font);
    outer->addWidget(Label_banner);

    // Makes a caption that, when clicked, calls show_definition at the mouse position with the
    // given number.
    auto definition = [this](const QString& caption, int number, const char* name) {
        auto* label = new definition_label(
            caption, [this, number] { show_definition(this, QCursor::pos(), number, database_); },
            this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    auto plain = [this](const QString& caption) { return new QLabel(caption, this); };

    // Levels, patient type and time, side by side.
    auto* top = new QHBoxLayout;
    auto* levels = new QGroupBox(this);
    auto* levels_grid = new QGridLayout(levels);
    RadioGroup_hist = new QButtonGroup(this);
    RadioGroup_exam = new QButtonGroup(this);
    levels_grid->addWidget(definition(QStringLiteral("Hist"), 9, "Label_hist"), 0, 1);
    levels_grid->addWidget(definition(QStringLiteral("Exam"), 10, "Label_exam"), 0, 2);
    const char* const level_names[] = {"Focused", "Expanded", "Detailed", "Comprehensive"};
    const char* const level_labels[] = {"Label_focused", "Label_expanded", "Label_detailed",
                                        "Label_comprehensive"};
    // The same id from 1 to 4 is the definition number of the row's caption and the radio id in
    // both the hist and exam groups.
    for (int level = 1; level <= 4; ++level) {
        levels_grid->addWidget(
            definition(QLatin1String(level_names[level - 1]), level, level_labels[level - 1]),
            level, 0);
        levels_grid->addWidget(
            radio(RadioGroup_hist, level, QStringLiteral("RadioButton_hist_%1").arg(level), levels),
            level, 1);
        levels_grid->addWidget(
            radio(RadioGroup_exam, level, QStringLiteral("RadioButton_exam_%1").arg(level), levels),
            level, 2);
    }
    top->addWidget(levels);

    auto* right = new QVBoxLayout;
    auto* patient = new QGroupBox(this);
    auto* patient_grid = new QGridLayout(patient);
    patient_grid->addWidget(plain(QStringLiteral("Patient")), 0, 0);
    patient_grid->addWidget(plain(QStringLiteral("New     Old     N/A")), 0, 1, 1, 3);
    RadioGroup_patient = new QButtonGroup(this);
    const char* const patient_names[] = {"RadioButton_new", "RadioButton_old", "RadioButton_na"};
    for (int type = 1; type <= 3; ++type)
        patient_grid->addWidget(
            radio(RadioGroup_patient, type, QLatin1String(patient_names[type - 1]), patient), 1,
            type);
    // Patient type starts as id 2, the middle button, until a bill or Clear changes it.
    RadioGroup_patient->button(2)->setChecked(true);
    right->addWidget(patient);

    auto* time = new QGroupBox(this);
    auto* time_grid = new QGridLayout(time);
    time_grid->addWidget(plain(QStringLiteral("START TIME            DURATION")), 0, 0, 1, 4);
    DateTimePicker_date = new QDateEdit(QDate::currentDate(), time);
    DateTimePicker_date->setObjectName(QStringLiteral("DateTimePicker_date"));
    DateTimePicker_date->setDisplayFormat(short_date_format());
    DateTimePicker_date->setCalendarPopup(true);
    DateTimePicker_time = new QTimeEdit(QTime::currentTime(), time);
    DateTimePicker_time->setObjectName(QStringLiteral("DateTimePicker_time"));
    DateTimePicker_time->setDisplayFormat(short_time_format());
    ComboBox_duration = new QComboBox(time);
    ComboBox_duration->setObjectName(QStringLiteral("ComboBox_duration"));
    // Gives 24 entries, "5" to "120" in steps of 5. Index 0 ("5") is the default, and the text is
    // parsed back as the duration in minutes.
    for (int minutes = 5; minutes <= 120; minutes += 5)
        ComboBox_duration->addItem(QString::number(minutes));
    ComboBox_duration->setCurrentIndex(0);
    time_grid->addWidget(DateTimePicker_date, 1, 0);
    time_grid->addWidget(DateTimePicker_time, 1, 1);
    time_grid->addWidget(ComboBox_duration, 1, 2);
    time_grid->addWidget(plain(QStringLiteral("Mins.")), 1, 3);
    right->addWidget(time);
    top->addLayout(right);

    auto* decision = new QGroupBox(this);
    auto* decision_grid = new QGridLayout(decision);
    const char* const grade_names[] = {"SIMP", "MIN", "LOW", "MED", "HIGH"};
    // A 0 here means the grade has no definition, so that caption is a plain label.
    const int grade_definitions[] = {5, 0, 6, 7, 8};
    for (int grade = 1; grade <= 5; ++grade) {
        const QString caption = QLatin1String(grade_names[grade - 1]);
        decision_grid->addWidget(
            grade_definitions[grade - 1] > 0
                ? static_cast<QLabel*>(definition(caption, grade_definitions[grade - 1],
                                                  ("Label_" + caption).toLatin1().constData()))
                : plain(caption),
            0, grade);
    }
    decision_grid->addWidget(plain(QStringLiteral("Decision")), 1, 0);
    decision_grid->addWidget(plain(QStringLiteral("Problem")), 2, 0);
    RadioGroup_decision = new QButtonGroup(this);
    RadioGroup_problem = new QButtonGroup(this);
    // The decision row skips grade 2, so its ids are 1, 3, 4 and 5. The problem row has all five.
    for (int grade = 1; grade <= 5; ++grade) {
        if (grade != 2)
            decision_grid->addWidget(radio(RadioGroup_decision, grade,
                                           QStringLiteral("RadioButton_decision_%1").arg(grade),
                                           decision),
                                     1, grade);
        decision_grid->addWidget(radio(RadioGroup_problem, grade,
                                       QStringLiteral("RadioButton_problem_%1").arg(grade),
                                       decision),
                                 2, grade);
    }
    top->addWidget(decision);
    outer->addLayout(top);

    const bool pen_controls = billing_pen_controls_available();
    auto field = [this](const char* name) {
        auto* panel = new ink::TInk_Input_Panel(this);
        panel->setObjectName(QLatin1String(name));
        panel->setFixedHeight(40);
        return panel;
    };
    // The button is shown only where pen controls are available. Its order in clear_buttons_
    // matters: the note's button is added last, and load_bill_for_edit hides back().
    auto clear_button = [this, pen_controls](ink::TInk_Input_Panel* panel, const char* name) {
        QToolButton* button = ink::make_clear_button(panel, QLatin1String(name), this);
        button->setVisible(pen_controls);
        connect(button, &QToolButton::clicked, this, [this] { set_modified(); });
        clear_buttons_.push_back(button);
        return button;
    };

    auto* complaint_row = new QHBoxLayout;
    complaint_row->addWidget(plain(QStringLiteral("Chief Complaint")));
    Ink_Input_Panel_comments = field("Ink_Input_Panel_comments");
    Ink_Input_Panel_comments->make_recognition_field(0, 1000, QStringLiteral("DEFAULT"), false,
                                                     false, 100);
    watch_changes(Ink_Input_Panel_comments);
    complaint_row->addWidget(Ink_Input_Panel_comments, 1);
    complaint_row->addWidget(clear_button(Ink_Input_Panel_comments, "Button_clear_comments"));
    outer->addLayout(complaint_row);

    auto* codes = new QGridLayout;
    struct code_row {
        code_item item;
        const char* caption;
        const char* info_caption;
        const char* code_name;
        const char* info_name;
        const char* search_name;
    };
    // Array order sets the grid rows: 0 for procedure, 1 for diagnosis and 2 for supply.
    const code_row rows[] = {
        {code_item::procedure, "CPT", "Added Info", "Ink_Input_Panel_cpt_code",
         "Ink_Input_Panel_cpt_info", "Button_cpt_search"},
        {code_item::diagnosis, "ICD", "Dx and Added Info", "Ink_Input_Panel_icd_code",
         "Ink_Input_Panel_icd_info", "Button_icd_search"},
        {code_item::supply, "HCPCS", "Added Info", "Ink_Input_Panel_spt_code",
         "Ink_Input_Panel_spt_info", "Button_spt_search"},
    };
    int row_number = 0;
    for (const code_row& row : rows) {
        auto* label = plain(QLatin1String(row.caption));
        if (row.item == code_item::procedure) {
            Label_cpt = label;
            Label_cpt->setObjectName(QStringLiteral("Label_cpt"));
        }
        auto* code = field(row.code_name);
        // Each code field gets recognition tuned to its item through code_field_factoid.
        code->make_recognition_field(0, 1000, code_field_factoid(row.item), false, false, 10);
        watch_changes(code);
        auto* search = push_button(QStringLiteral("..."), row.search_name, this);
        search->setToolTip(QStringLiteral("Check the code"));
        auto* info = field(row.info_name);
        info->make_recognition_field(0, 1000, QStringLiteral("DEFAULT"), false, false, 100);
        watch_changes(info);
        codes->addWidget(label, row_number, 0);
        codes->addWidget(code, row_number, 1);
        codes->addWidget(clear_button(code, (QByteArray(row.code_name) + "_clear").constData()),
                         row_number, 2);
        codes->addWidget(search, row_number, 3);
        codes->addWidget(plain(QLatin1String(row.info_caption)), row_number, 4);
        codes->addWidget(info, row_number, 5);
        codes->addWidget(clear_button(info, (QByteArray(row.info_name) + "_clear").constData()),
                         row_number, 6);
        // Finishing a code field moves on to its search button, and the info field then moves on
        // to the next row's code (see the chain below).
        code->set_next_control(search);
        const code_item item = row.item;
        // item is captured by value, since the loop's row goes out of scope.
        connect(search, &QPushButton::clicked, this, [this, item] { check_code(item); });
        switch (row.item) {
        case code_item::procedure:
            Ink_Input_Panel_cpt_code = code;
            Ink_Input_Panel_cpt_info = info;
            Button_cpt_search = search;
            break;
        case code_item::diagnosis:
            Ink_Input_Panel_icd_code = code;
            Ink_Input_Panel_icd_info = info;
            Button_icd_search = search;
            break;
        case code_item::supply:
            Ink_Input_Panel_spt_code = code;
            Ink_Input_Panel_spt_info = info;
            Button_spt_search = search;
            break;
        }
        ++row_number;
    }
    codes->setColumnStretch(1, 1);
    codes->setColumnStretch(5, 3);
    outer->addLayout(codes);

    auto* note_row = new QHBoxLayout;
    note_row->addWidget(plain(QStringLiteral("Comments and Referrer")));
    CheckBox_ink = new QCheckBox(QStringLiteral("Ink"), this);
    CheckBox_ink->setObjectName(QStringLiteral("CheckBox_ink"));
    // Without pen controls the checkbox is unchecked and hidden, so the note is always a text
    // field.
    CheckBox_ink->setChecked(pen_controls);
    CheckBox_ink->setVisible(pen_controls);
    note_row->addStretch(1);
    note_row->addWidget(CheckBox_ink);
    outer->addLayout(note_row);
    auto* note_field_row = new QHBoxLayout;
    Ink_Input_Panel_note = field("Ink_Input_Panel_note");
    Ink_Input_Panel_note->setMinimumHeight(140);
    Ink_Input_Panel_note->setMaximumHeight(QWIDGETSIZE_MAX);
    note_field_row->addWidget(Ink_Input_Panel_note, 1);
    note_field_row->addWidget(clear_button(Ink_Input_Panel_note, "Button_clear_note"));
    outer->addLayout(note_field_row, 1);
    // Called directly for the first setup, before the toggled connection exists, so building the
    // field does not mark the form modified.
    make_note_field(pen_controls);
    connect(CheckBox_ink, &QCheckBox::toggled, this, [this](bool on) {
        make_note_field(on);
        set_modified();
    });

    auto* buttons = new QHBoxLayout;
    Button_save = push_button(QStringLiteral("&Save"), "Button_save", this);
    Button_clear = push_button(QStringLiteral("&Clear"), "Button_clear", this);
    Button_cpt_codes = push_button(QStringLiteral("CPT Codes"), "Button_cpt_codes", this);
    Button_cancel = push_button(QStringLiteral("Cancel"), "Button_cancel", this);
    Button_icd_codes = push_button(QStringLiteral("ICD Codes"), "Button_icd_codes", this);
    Button_hcpcs_codes = push_button(QStringLiteral("HCPCS Codes"), "Button_hcpcs_codes", this);
    Button_save_exit = push_button(QStringLiteral("&Save && Exit"), "Button_save_exit", this);
    for (QPushButton* button : {Button_save, Button_clear, Button_cpt_codes, Button_cancel,
                                Button_icd_codes, Button_hcpcs_codes, Button_save_exit}) {
        // Keeps these buttons from becoming the default, so Enter in a field does not press one of
        // them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);

    // Outside claimbridge the procedure row and its lookup button are labelled "Proc. Code"
    // instead of "CPT".
    if (request_.program != billing_program::claimbridge) {
        Label_cpt->setText(QStringLiteral("Proc. Code"));
        Button_cpt_codes->setText(QStringLiteral("Proc. Code"));
    }

    // Focus chain: comments, then CPT code, then its search button, then CPT info, then ICD code,
    // and so on. After HCPCS info it goes to the ink checkbox when shown, else to the note.
    Ink_Input_Panel_comments->set_next_control(Ink_Input_Panel_cpt_code);
    Ink_Input_Panel_cpt_info->set_next_control(Ink_Input_Panel_icd_code);
    Ink_Input_Panel_icd_info->set_next_control(Ink_Input_Panel_spt_code);
    Ink_Input_Panel_spt_info->set_next_control(pen_controls
                                                   ? static_cast<QWidget*>(CheckBox_ink)
                                                   : static_cast<QWidget*>(Ink_Input_Panel_note));

    connect(Button_save, &QPushButton::clicked, this, [this] { Button_saveClick(); });
    connect(Button_save_exit, &QPushButton::clicked, this, [this] { Button_save_exitClick(); });
    connect(Button_clear, &QPushButton::clicked, this, [this] { Button_clearClick(); });
    connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
    connect(Button_cpt_codes, &QPushButton::clicked, this,
            [this] { lookup(code_table::cpt_code); });
    connect(Button_icd_codes, &QPushButton::clicked, this,
            [this] { lookup(code_table::icd9diag); });
    connect(Button_hcpcs_codes, &QPushButton::clicked, this, [this] { lookup(code_table::hcpcs); });
    for (QButtonGroup* group : {RadioGroup_hist, RadioGroup_exam, RadioGroup_patient,
                                RadioGroup_decision, RadioGroup_problem})
        connect(group, &QButtonGroup::buttonClicked, this, [this] { set_modified(); });
    connect(DateTimePicker_date, &QDateEdit::dateChanged, this, [this] { set_modified(); });
    connect(DateTimePicker_time, &QTimeEdit::timeChanged, this, [this] { set_modified(); });
    connect(ComboBox_duration, &QComboBox::currentIndexChanged, this, [this] { set_modified(); });

    feed_code_list(database_, code_item::procedure);
    feed_code_list(database_, code_item::diagnosis);
    feed_code_list(database_, code_item::supply);
}

// An ink note takes its pen width and pressure setting from the request and ends the focus chain.
// A text note passes focus on to Save & Exit.
void TForm_billing::make_note_field(bool as_ink) {
    if (as_ink) {
        Ink_Input_Panel_note->make_ink_field(false, 100);
        Ink_Input_Panel_note->set_pen_width(request_.pen_size);
        Ink_Input_Panel_note->set_ignore_pressure(request_.pen_ignore_pressure);
        Ink_Input_Panel_note->set_next_control(nullptr);
    } else {
        Ink_Input_Panel_note->make_recognition_field(2, 1000, QStringLiteral("DEFAULT"), false,
                                                     true, 0);
        Ink_Input_Panel_note->set_next_control(Button_save_exit);
    }
    watch_changes(Ink_Input_Panel_note);
}

// Typing, recognised text and pen strokes all count as a change. The inner control is made
// anew with each kind of field, so this runs after each make_*_field.
void TForm_billing::watch_changes(ink::TInk_Input_Panel* panel) {
    if (ink::InkPicture* picture = panel->ink_control())
        connect(picture, &ink::InkPicture::stroke_added, this, [this] { set_modified(); });
    else
        panel->set_on_change([this] { set_modified(); });
}

// Loads the bill into the widgets and locks the note. The note's clear button and the ink checkbox
// are hidden, because a stored note is never replaced.
void TForm_billing::load_bill_for_edit(const TBill& bill) {
    bill_.assign(bill);
    Ink_Input_Panel_note->setEnabled(false);
    CheckBox_ink->setVisible(false);
    clear_buttons_.back()->setVisible(false);
    check_id(RadioGroup_hist, bill.hist);
    check_id(RadioGroup_exam, bill.exam);
    check_id(RadioGroup_patient, bill.patient_type);
    check_id(RadioGroup_decision, bill.decision);
    check_id(RadioGroup_problem, bill.problem);
    DateTimePicker_date->setDate(bill.start_time.date());
    DateTimePicker_time->setTime(bill.start_time.time());
    // findText gives -1 when the stored duration is not a listed multiple of 5, which leaves the
    // combo with no current item.
    ComboBox_duration->setCurrentIndex(ComboBox_duration->findText(QString::number(bill.duration)));
    Ink_Input_Panel_cpt_code->set_text(bill.cpt_code);
    Ink_Input_Panel_cpt_info->set_text(bill.cpt_info);
    Ink_Input_Panel_icd_code->set_text(bill.icd_code);
    Ink_Input_Panel_icd_info->set_text(bill.icd_info);
    Ink_Input_Panel_spt_code->set_text(bill.spt_code);
    Ink_Input_Panel_spt_info->set_text(bill.spt_info);
    if (bill._ink) {
        // Stored handwriting is shown, never edited.
        QString message;
        Ink_Input_Panel_note->make_ink_field(false, 100);
        const auto payload = ink::bytes_of(bill.note_stream);
        bool shown = true;
        // When show_picture is false and the stored bytes are JPEG, they are decoded and shown as
        // an image. Otherwise any non-empty payload is loaded as ink, and an empty one shows
        // nothing without a message.
        if (!request_.show_picture && ink::is_jpeg(payload)) {
            try {
                const QImage picture = ink::jpeg_to_bitmap(payload);
                shown = Ink_Input_Panel_note->show_picture(picture, picture.height(),
                                                           picture.width(), message);
            } catch (const std::exception& error) {
                shown = false;
                // A decoding exception becomes the message shown below, not an error raised to the
                // caller.
                message = exception_text(error);
            }
        } else if (!payload.empty()) {
            shown = Ink_Input_Panel_note->load_ink(payload, message);
        }
        if (!shown)
            show_information(message);
    } else {
        Ink_Input_Panel_note->make_recognition_field(2, 1000, QStringLiteral("NONE"), false, true,
                                                     0);
        // Lines are joined with CRLF, the reverse of the split in collect_bill.
        Ink_Input_Panel_note->set_text(bill.note_text.join(QStringLiteral("\r\n")));
    }
    // Disabled again after the field is rebuilt, so any_field_has_content and the save and clear
    // paths skip the note while editing.
    Ink_Input_Panel_note->setEnabled(false);
}

// Maps an item to its row's code field. A value outside the three items gives nullptr.
ink::TInk_Input_Panel* TForm_billing::code_field(code_item item) const {
    switch (item) {
    case code_item::procedure:
        return Ink_Input_Panel_cpt_code;
    case code_item::diagnosis:
        return Ink_Input_Panel_icd_code;
    case code_item::supply:
        return Ink_Input_Panel_spt_code;
    }
    return nullptr;
}

// Same mapping as code_field, for the row's info field.
ink::TInk_Input_Panel* TForm_billing::info_field(code_item item) const {
    switch (item) {
    case code_item::procedure:
        return Ink_Input_Panel_cpt_info;
    case code_item::diagnosis:
        return Ink_Input_Panel_icd_info;
    case code_item::supply:
        return Ink_Input_Panel_spt_info;
    }
    return nullptr;
}

// Pending handwriting recognition must finish before get_text is read. The note is waited on only
// as a text field, since an ink note is kept as strokes.
void TForm_billing::wait_for_recognition() {
    for (ink::TInk_Input_Panel* panel :
         {Ink_Input_Panel_comments, Ink_Input_Panel_cpt_code, Ink_Input_Panel_cpt_info,
          Ink_Input_Panel_icd_code, Ink_Input_Panel_icd_info, Ink_Input_Panel_spt_code,
          Ink_Input_Panel_spt_info})
        panel->wait_for_recognition();
    if (Ink_Input_Panel_note->kind() != ink::InputKind::ink)
        Ink_Input_Panel_note->wait_for_recognition();
}

// Only text panels and an enabled note count. Radio choices, date and duration never make the form
// count as filled in, and in edit mode the disabled note never counts.
bool TForm_billing::any_field_has_content() {
    for (ink::TInk_Input_Panel* panel :
         {Ink_Input_Panel_comments, Ink_Input_Panel_cpt_code, Ink_Input_Panel_cpt_info,
          Ink_Input_Panel_icd_code, Ink_Input_Panel_icd_info, Ink_Input_Panel_spt_code,
          Ink_Input_Panel_spt_info})
        if (!panel->get_text().trimmed().isEmpty())
            return true;
    return Ink_Input_Panel_note->isEnabled() && Ink_Input_Panel_note->has_content();
}

// Rebuilds bill_ from the widgets. A new bill gets id 0, and an edited one keeps the id of
// request_.bill.
void TForm_billing::collect_bill() {
    const int bill_id = request_.bill ? request_.bill->bill_id : 0;
    bill_.clear();
    bill_.patient_id = request_.patient_id;
    bill_.bill_id = request_.edit ? bill_id : 0;
    bill_.hist = checked_code(RadioGroup_hist);
    bill_.exam = checked_code(RadioGroup_exam);
    bill_.patient_type = checked_code(RadioGroup_patient);
    bill_.decision = checked_code(RadioGroup_decision);
    bill_.problem = checked_code(RadioGroup_problem);
    bill_.start_time = QDateTime(DateTimePicker_date->date(), DateTimePicker_time->time());
    bill_.duration = ComboBox_duration->currentText().toInt();
    bill_.comments = Ink_Input_Panel_comments->get_text();
    bill_.cpt_code = Ink_Input_Panel_cpt_code->get_text();
    bill_.cpt_info = Ink_Input_Panel_cpt_info->get_text();
    bill_.icd_code = Ink_Input_Panel_icd_code->get_text();
    bill_.icd_info = Ink_Input_Panel_icd_info->get_text();
    bill_.spt_code = Ink_Input_Panel_spt_code->get_text();
    bill_.spt_info = Ink_Input_Panel_spt_info->get_text();
    // The note is stored as ink only if the checkbox is checked and the field really is ink. With
    // no strokes, _ink becomes false and, because the text branch is skipped, no note text is
    // stored either.
    bill_._ink = CheckBox_ink->isChecked() && Ink_Input_Panel_note->kind() == ink::InputKind::ink;
    if (bill_._ink) {
        const ink::Ink& note = Ink_Input_Panel_note->get_ink();
        if (note.strokes.empty())
            bill_._ink = false;
        else
            bill_.note_stream = ink::byte_array_of(
                ink::ink_to_stream(note, ink::PersistenceFormat::ink_serialized_format,
                                   ink::CompressionCode::maximum));
    } else if (Ink_Input_Panel_note->kind() != ink::InputKind::ink) {
        const QString text = Ink_Input_Panel_note->get_text();
        if (!text.isEmpty())
            bill_.note_text = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    }
    bill_.doctor_in = full_name(user_.first_name, user_.middle_name, user_.last_name);
    // Each save marks the bill open and stamps closed_at with the current time.
    bill_.status = int(bill_status::open);
    bill_.closed_at = QDateTime::currentDateTime();
}

// Returns false without saving when a new bill has no text content, or when the store fails. An
// edit may be saved with every field empty.
bool TForm_billing::save_bill() {
    wait_for_recognition();
    if (!request_.edit && !any_field_has_content()) {
        show_information(QStringLiteral("Please enter some information."));
        return false;
    }
    collect_bill();
    QString reason;
    const bool stored =
        request_.edit ? bill_.save_changes(database_, reason) : bill_.save_new(database_, reason);
    if (!stored) {
        report_billing_failure(reason);
        return false;
    }
    saved_ = true;
    // The caller's bill gets the new closed_at through the request's pointer.
    if (request_.bill)
        request_.bill->closed_at = bill_.closed_at;
    // The fields are cleared after a successful save, so a later Save on a new bill stores another
    // new bill. The disabled note of an edit is left alone.
    for (ink::TInk_Input_Panel* panel :
         {Ink_Input_Panel_comments, Ink_Input_Panel_cpt_code, Ink_Input_Panel_cpt_info,
          Ink_Input_Panel_icd_code, Ink_Input_Panel_icd_info, Ink_Input_Panel_spt_code,
          Ink_Input_Panel_spt_info})
        panel->clear_content(false);
    if (Ink_Input_Panel_note->isEnabled())
        Ink_Input_Panel_note->clear_content(false);
    modified_ = false;
    return true;
}

void TForm_billing::Button_saveClick() {
    if (messages().ask(QStringLiteral("Do you want to save the Billing information?"),
                       Question::yes_no) != Answer::yes)
        return;
    save_bill();
}

// closing_ is set only after a successful save, so that close skips the unsaved-changes prompt. A
// failed save keeps the dialog open.
void TForm_billing::Button_save_exitClick() {
    if (messages().ask(
            QStringLiteral("Do you want save to the Billing information and close this window?"),
            Question::yes_no) != Answer::yes)
        return;
    if (save_bill()) {
        closing_ = true;
        accept();
    }
}

// Unchecks every group, including patient type, which the constructor had set to 2. In edit mode
// the date, time and locked note are kept. modified_ is not reset.
void TForm_billing::Button_clearClick() {
    wait_for_recognition();
    for (QButtonGroup* group : {RadioGroup_hist, RadioGroup_exam, RadioGroup_patient,
                                RadioGroup_decision, RadioGroup_problem})
        uncheck_all(group);
    if (!request_.edit) {
        DateTimePicker_date->setDate(request_.default_start.date());
        DateTimePicker_time->setTime(request_.default_start.time());
    }
    ComboBox_duration->setCurrentIndex(0);
    for (ink::TInk_Input_Panel* panel :
         {Ink_Input_Panel_comments, Ink_Input_Panel_cpt_code, Ink_Input_Panel_cpt_info,
          Ink_Input_Panel_icd_code, Ink_Input_Panel_icd_info, Ink_Input_Panel_spt_code,
          Ink_Input_Panel_spt_info})
        panel->clear_content(false);
    if (!request_.edit)
        Ink_Input_Panel_note->clear_content(false);
}

// Recognition finishes first, so pending handwriting counts in closeEvent's content check.
void TForm_billing::Button_cancelClick() {
    wait_for_recognition();
    close();
}

// Escape and other rejects go through close, so they get the same save prompt as the window's
// close button.
void TForm_billing::reject() {
    close();
}

// Asks only when the close is not already decided, something changed, and a field has content.
// Cancel, or Yes followed by a failed save, keeps the dialog open. No closes without saving. The
// result is Accepted if any save in this session succeeded.
void TForm_billing::closeEvent(QCloseEvent* event) {
    if (!closing_ && modified_ && any_field_has_content()) {
        const Answer answer = messages().ask(
            QStringLiteral("Do you want to save the billing information before close?"),
            Question::yes_no_cancel);
        if (answer == Answer::cancel || (answer == Answer::yes && !save_bill())) {
            event->ignore();
            return;
        }
    }
    closing_ = true;
    event->accept();
    done(saved_ ? QDialog::Accepted : QDialog::Rejected);
}

// Looks the typed code up in the database and fills in the row's description. The info field is
// cleared first, so an empty entry, a failed query or an unknown code leaves it empty.
void TForm_billing::check_code(code_item item) {
    wait_for_recognition();
    ink::TInk_Input_Panel* code = code_field(item);
    ink::TInk_Input_Panel* info = info_field(item);
    info->clear_content(false);
    const QString typed = code->get_text().trimmed();
    if (typed.isEmpty()) {
        static const char* const prompts[] = {"Please enter the CPT Code.",
                                              "Please enter the ICD Code.",
                                              "Please enter the HCPCS Code."};
        // int(item) - 1 must fall in 0 to 2 to pick the prompt for the row.
        show_information(QLatin1String(prompts[int(item) - 1]));
        code->focus_field();
        return;
    }
    result_set rows;
    QString reason;
    if (!database_.open_query(sp_bill_get_item_info_call(item, typed), rows,
                              QStringLiteral("Unable to search the code.\r\nReason: "), reason)) {
        report_billing_failure(reason);
        return;
    }
    if (rows.empty()) {
        show_information(QStringLiteral("Code not found."));
        code->focus_field();
        return;
    }
    // The code as the table writes it ("e119" becomes "E11.9").
    code->set_text(rows.value(0, QStringLiteral("code")).toString());
    info->set_text(rows.value(0, QStringLiteral("description")).toString());
    // On success focus moves on to the next row's code, or to Save & Exit after the supply row.
    switch (item) {
    case code_item::procedure:
        Ink_Input_Panel_icd_code->focus_field();
        break;
    case code_item::diagnosis:
        Ink_Input_Panel_spt_code->focus_field();
        break;
    case code_item::supply:
        Button_save_exit->setFocus();
        break;
    }
}

// Any table other than cpt_code and icd9diag fills the supply row.
void TForm_billing::lookup(code_table table) {
    const code_item item = table == code_table::cpt_code   ? code_item::procedure
                           : table == code_table::icd9diag ? code_item::diagnosis
                                                           : code_item::supply;
    TForm_billing_codes dialog(
        database_, code_lookup_title(table, request_.program == billing_program::claimbridge),
        table, this);
    run_lookup_dialog(dialog);
    // Both fields are always overwritten and the form is marked modified. After Cancel the chosen
    // values are empty, so the row is cleared.
    code_field(item)->set_text(dialog.chosen_code);
    info_field(item)->set_text(dialog.chosen_description);
    set_modified();
}

// Runs the dialog modally and returns the form's saved() result. request is non-const because a
// successful save writes closed_at into the bill it points to.
bool open_billing_form(QWidget* owner, gateway_connection& database, const TUser& user,
                       billing_form_request& request) {
    TForm_billing form(database, user, request, owner);
    form.exec();
    return form.saved();
}

} // namespace quillchart
