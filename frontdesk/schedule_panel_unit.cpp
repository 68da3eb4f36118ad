/*
 * Shows one day's appointments in a grid, lets the user search for a patient and book them into a
 * slot, and acts on the selected appointment (remove, check in/out, comments, print). Choosing a
 * calendar day, choosing a doctor or toggling Open/Refresh calls refresh_schedule, which loads a
 * result_set into schedule_model; the grid draws it through data(), coloured by
 * schedule_row_color. Name and birth-date edits call search_patients, which fills the
 * found-patients grid; Book at, Remove, Check In/Out and Comments each change the database and
 * then call reload_and_locate. That call reopens the schedule and reselects the affected row. The
 * reloading_ flag stops doctor-combo changes made by the code from reloading, and schedule_open_
 * gates every command that reads the grid.
 */
#include "frontdesk/schedule_panel_unit.h"

#include "common/messages_unit.h"
#include "frontdesk/day_sheet_print_unit.h"
#include "frontdesk/frontdesk_widgets_unit.h"
#include "patients/patient_unit.h"
#include "patients/patient_workspace_unit.h"
#include "patients/short_formats_unit.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextStream>
#include <QTimeEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Header captions in the order data() serves columns 0 to 5; their count must stay equal to the 6
// returned by columnCount and checked in headerData.
const char* const schedule_columns[] = {"Time",   "Last Name", "First Name", "Comments/Complaint",
                                        "Status", "Doctor"};

// A column the query did not return gives an empty string instead of an error, so the cell shows
// blank.
QString row_text(const result_set& rows, int row, const char* column) {
    const int index = rows.column_index(QLatin1String(column));
    return index < 0 ? QString() : rows.value(row, index).toString();
}

// Falls back to hours and minutes when the configured short time format is empty.
QString model_time_format() {
    return short_time_format().isEmpty() ? QStringLiteral("HH:mm") : short_time_format();
}

// A missing column reads as 0; for patient_id that is the same value an empty slot has, so such
// rows count as free slots.
int row_int(const result_set& rows, int row, const char* column) {
    const int index = rows.column_index(QLatin1String(column));
    return index < 0 ? 0 : rows.value(row, index).toInt();
}

// Drops seconds and milliseconds so row times compare equal to booking-picker times, which
// Button_book_atClick also cuts to minutes; for example 09:30:45 becomes 09:30.
QTime row_time(const result_set& rows, int row) {
    const QTime time = rows.value(row, QStringLiteral("a_time")).toDateTime().time();
    return QTime(time.hour(), time.minute());
}

// Keeps each row's own colour under the selection; the current row shows in its font.
class schedule_row_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Removing the selected and focus states stops the selection highlight from covering the
    // BackgroundRole colour; the current row is marked instead by the larger bold font from
    // data().
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_Selected;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

} // namespace

// With a patient: second_color 2 gives light orange, otherwise scheduled 1 gives green and any
// other value blue. Without a patient: second_color 1 gives grey, 2 light orange, anything else
// white. For example patient 12, scheduled 0, second_color 0 gives sky blue.
QColor schedule_row_color(int patient_id, int scheduled, int second_color) {
    static const QColor light_orange(0xF2, 0xC9, 0x77);
    static const QColor money_green(0xC0, 0xDC, 0xC0);
    static const QColor sky_blue(0xA6, 0xCA, 0xF0);
    static const QColor grey(0xBA, 0xC7, 0xC9);
    if (patient_id != 0) {
        if (second_color == 2)
            return light_orange;
        return scheduled == 1 ? money_green : sky_blue;
    }
    if (second_color == 1)
        return grey;
    if (second_color == 2)
        return light_orange;
    return QColor(Qt::white);
}

// The old current-row index belongs to the previous rows, so it is reset to -1 inside the reset.
void schedule_model::set_rows(result_set rows) {
    beginResetModel();
    rows_ = std::move(rows);
    current_row_ = -1;
    endResetModel();
}

// Both the old and the new current row are repainted so the bold font moves; indexes outside the
// rows, such as the -1 after a reset, are skipped.
void schedule_model::set_current_row(int row) {
    const int previous = current_row_;
    current_row_ = row;
    for (int changed : {previous, row})
        if (changed >= 0 && changed < rowCount())
            emit dataChanged(index(changed, 0), index(changed, columnCount() - 1));
}

int schedule_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.row_count();
}

int schedule_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant schedule_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            // time_format is kept in step with the configured format by the constructor and
            // apply_formats.
            return row_time(rows_, row).toString(time_format);
        case 1:
            return row_text(rows_, row, "last_name");
        case 2:
            return row_text(rows_, row, "first_name");
        case 3:
            return row_text(rows_, row, "comments");
        case 4:
            return row_text(rows_, row, "appointment_status_code");
        // Column 5, the Doctor column, reads the "last_name_1" column of the query.
        default:
            return row_text(rows_, row, "last_name_1");
        }
    case Qt::BackgroundRole:
        return schedule_row_color(row_int(rows_, row, "patient_id"),
                                  row_int(rows_, row, "scheduled"),
                                  row_int(rows_, row, "second_color"));
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    // Only the current row gets a font, bold and two points larger; other rows use the view's
    // default.
    case Qt::FontRole:
        if (row == current_row_) {
            QFont font;
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() + 2);
            return font;
        }
        return {};
    default:
        return {};
    }
}

// Only horizontal display captions are served; the vertical header is hidden by the panel.
QVariant schedule_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= 6)
        return {};
    return QString::fromLatin1(schedule_columns[section]);
}

// Builds the widgets, installs the default comments and printing hooks, and wires the signals. The
// schedule stays empty until Open/Refresh is checked.
TSchedule_panel::TSchedule_panel(gateway_connection& database, Tlogs* logs, QWidget* parent)
    : QWidget(parent), database_(database), logs_(logs) {
    setObjectName(QStringLiteral("Panel_schedule"));
    auto* layout = new QHBoxLayout(this);

    // Left: the calendar, "Move to" and the notes.
    auto* left = new QVBoxLayout;
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setFirstDayOfWeek(Qt::Monday);
    MonthCalendar1->setGridVisible(true);
    MonthCalendar1->setSelectedDate(today());
    left->addWidget(MonthCalendar1);
    auto* move_row = new QHBoxLayout;
    move_row->addWidget(new QLabel(QStringLiteral("Move to"), this));
    ComboBox_move_to = new QComboBox(this);
    ComboBox_move_to->setObjectName(QStringLiteral("ComboBox_move_to"));
    ComboBox_move_to->addItems(move_to_entries());
    // Starts blank. Only activated is connected, so choosing the same entry again still moves the
    // calendar.
    ComboBox_move_to->setCurrentIndex(-1);
    move_row->addWidget(ComboBox_move_to, 1);
    left->addLayout(move_row);
    auto* notes_row = new QHBoxLayout;
    notes_row->addWidget(new QLabel(QStringLiteral("Notes"), this));
    notes_row->addStretch();
    Button_clear_notes = named_button(this, "Button_clear_notes", "Clear");
    notes_row->addWidget(Button_clear_notes);
    left->addLayout(notes_row);
    Memo_notes = new QPlainTextEdit(this);
    Memo_notes->setObjectName(QStringLiteral("Memo_notes"));
    left->addWidget(Memo_notes, 1);
    layout->addLayout(left);

    // Right: the caption, the commands, the booking panel and the grid.
    auto* right = new QVBoxLayout;
    Label_schedule_caption = new QLabel(this);
    Label_schedule_caption->setObjectName(QStringLiteral("Label_schedule_caption"));
    QFont caption_font = Label_schedule_caption->font();
    caption_font.setPointSizeF(caption_font.pointSizeF() + 4);
    caption_font.setBold(true);
    Label_schedule_caption->setFont(caption_font);
    right->addWidget(Label_schedule_caption);
    auto* commands = new QHBoxLayout;
    ComboBox_doctors = new QComboBox(this);
    ComboBox_doctors->setObjectName(QStringLiteral("ComboBox_doctors"));
    ComboBox_doctors->setMinimumWidth(180);
    commands->addWidget(ComboBox_doctors);
    CheckBox_open_refresh = new QCheckBox(QStringLiteral("Open/Refresh"), this);
    CheckBox_open_refresh->setObjectName(QStringLiteral("CheckBox_open_refresh"));
    commands->addWidget(CheckBox_open_refresh);
    Button_remove = named_button(this, "Button_remove", "Remove");
    Button_check_in_out = named_button(this, "Button_check_in_out", "Check In/Out");
    Button_comments = named_button(this, "Button_comments", "Comments");
    Button_print = named_button(this, "Button_print", "Print");
    for (QPushButton* push : {Button_remove, Button_check_in_out, Button_comments, Button_print})
        commands->addWidget(push);
    CheckBox_add = new QCheckBox(QStringLiteral("Add"), this);
    CheckBox_add->setObjectName(QStringLiteral("CheckBox_add"));
    commands->addWidget(CheckBox_add);
    commands->addStretch();
    right->addLayout(commands);

    Panel_booking = new QWidget(this);
    Panel_booking->setObjectName(QStringLiteral("Panel_booking"));
    auto* booking = new QGridLayout(Panel_booking);
    booking->addWidget(new QLabel(QStringLiteral("Patient Information to search"), Panel_booking),
                       0, 0, 1, 4);
    booking->addWidget(new QLabel(QStringLiteral("Last Name"), Panel_booking), 1, 0);
    Edit_last_name = new QLineEdit(Panel_booking);
    Edit_last_name->setObjectName(QStringLiteral("Edit_last_name"));
    Edit_last_name->setMaxLength(20);
    booking->addWidget(Edit_last_name, 1, 1);
    booking->addWidget(new QLabel(QStringLiteral("First Name"), Panel_booking), 2, 0);
    Edit_first_name = new QLineEdit(Panel_booking);
    Edit_first_name->setObjectName(QStringLiteral("Edit_first_name"));
    Edit_first_name->setMaxLength(20);
    booking->addWidget(Edit_first_name, 2, 1);
    CheckBox_dob = new QCheckBox(QStringLiteral("DOB"), Panel_booking);
    CheckBox_dob->setObjectName(QStringLiteral("CheckBox_dob"));
    booking->addWidget(CheckBox_dob, 3, 0);
    // Starts at today, but the date joins the search only while CheckBox_dob is checked.
    DateTimePicker_dob = new QDateEdit(today(), Panel_booking);
    DateTimePicker_dob->setObjectName(QStringLiteral("DateTimePicker_dob"));
    DateTimePicker_dob->setCalendarPopup(true);
    apply_picker_format(*DateTimePicker_dob);
    booking->addWidget(DateTimePicker_dob, 3, 1);
    auto* patient_buttons = new QHBoxLayout;
    Button_new_patient = named_button(Panel_booking, "Button_new_patient", "New Patient");
    Button_clear = named_button(Panel_booking, "Button_clear", "Clear");
    Button_more_info = named_button(Panel_booking, "Button_more_info", "More Info");
    for (QPushButton* push : {Button_new_patient, Button_clear, Button_more_info})
        patient_buttons->addWidget(push);
    booking->addLayout(patient_buttons, 4, 1);
    // search_patients and found_patients cast this grid's model back to result_grid_model, so the
    // model must stay of that type.
    Grid_found_patients = new QTableView(Panel_booking);
    Grid_found_patients->setObjectName(QStringLiteral("Grid_found_patients"));
    auto* found =
        new result_grid_model({{QStringLiteral("last_name"), QStringLiteral("Last Name")},
                               {QStringLiteral("first_name"), QStringLiteral("First Name")}},
                              Grid_found_patients);
    Grid_found_patients->setModel(found);
    Grid_found_patients->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_found_patients->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_found_patients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_found_patients->horizontalHeader()->setStretchLastSection(true);
    Grid_found_patients->verticalHeader()->hide();
    booking->addWidget(Grid_found_patients, 1, 2, 4, 1);
    Memo_patient_detail = new QPlainTextEdit(Panel_booking);
    Memo_patient_detail->setObjectName(QStringLiteral("Memo_patient_detail"));
    Memo_patient_detail->setReadOnly(true);
    booking->addWidget(Memo_patient_detail, 1, 3, 4, 1);
    booking->addWidget(new QLabel(QStringLiteral("Comments"), Panel_booking), 5, 0);
    Edit_comments = new QLineEdit(Panel_booking);
    Edit_comments->setObjectName(QStringLiteral("Edit_comments"));
    Edit_comments->setMaxLength(100);
    booking->addWidget(Edit_comments, 5, 1, 1, 2);
    auto* book_row = new QHBoxLayout;
    Button_book_at = named_button(Panel_booking, "Button_book_at", "Book at");
    // The starting time; selecting a schedule row replaces it with that row's slot time.
    TimePicker_book_at = new QTimeEdit(QTime(8, 0), Panel_booking);
    TimePicker_book_at->setObjectName(QStringLiteral("TimePicker_book_at"));
    TimePicker_book_at->setDisplayFormat(model_time_format());
    book_row->addWidget(Button_book_at);
    book_row->addWidget(TimePicker_book_at);
    booking->addLayout(book_row, 5, 3);
    // Hidden until Add is checked; the toggled connection below shows and hides it.
    Panel_booking->setVisible(false);
    right->addWidget(Panel_booking);

    Grid_schedule = new QTableView(this);
    Grid_schedule->setObjectName(QStringLiteral("Grid_schedule"));
    model_ = new schedule_model(Grid_schedule);
    model_->time_format = model_time_format();
    Grid_schedule->setModel(model_);
    Grid_schedule->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_schedule->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_schedule->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_schedule->verticalHeader()->hide();
    // Column 3 takes the spare width. Its 0 in the widths table below skips setColumnWidth, so the
    // stretch is kept.
    Grid_schedule->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    Grid_schedule->setItemDelegate(new schedule_row_delegate(Grid_schedule));
    Grid_schedule->horizontalHeader()->setMinimumSectionSize(60);
    const int widths[] = {70, 140, 120, 0, 100, 130};
    for (int column = 0; column < 6; ++column)
        if (widths[column] > 0)
            Grid_schedule->setColumnWidth(column, widths[column]);
    right->addWidget(Grid_schedule, 1);
    layout->addLayout(right, 1);

    // Default comments prompt. Cancelling returns nullopt, so nothing changes. The text is cut to
    // 100 characters, the same limit as Edit_comments. The hook can be replaced.
    ask_comments = [this](const QString& current) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Setting Comments."),
                                                   QStringLiteral("New Comments (upto 100 char)"),
                                                   QLineEdit::Normal, current, &ok);
        if (!ok)
            return std::nullopt;
        return text.left(100);
    };
    // Default printing hook. paint is held by reference, which is valid because exec blocks until
    // the dialog closes; the preview may call paint more than once.
    print_day_sheet_on = [this](const std::function<bool(QPagedPaintDevice&)>& paint) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle(QStringLiteral("Day Sheet"));
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [&paint](QPrinter* target) { paint(*target); });
        preview.exec();
    };

    // A new day updates the caption and reloads; while Open/Refresh is unchecked the reload just
    // empties the grid.
    connect(MonthCalendar1, &QCalendarWidget::selectionChanged, this, [this] {
        update_caption();
        refresh_schedule();
    });
    // move_to_date takes the entry relative to today; set_day changes the calendar, whose
    // selectionChanged reloads the schedule.
    connect(ComboBox_move_to, &QComboBox::activated, this,
            [this](int entry) { set_day(move_to_date(entry, today())); });
    // load_doctors and the code's own doctor choices set reloading_, so clearing and refilling the
    // combo does not reload once per change.
    connect(ComboBox_doctors, &QComboBox::currentIndexChanged, this, [this] {
        if (!reloading_)
            refresh_schedule();
    });
    // Checking the box loads the schedule; unchecking empties it, because refresh_schedule always
    // clears first.
    connect(CheckBox_open_refresh, &QCheckBox::toggled, this, [this] { refresh_schedule(); });
    connect(Button_remove, &QPushButton::clicked, this, [this] { Button_removeClick(); });
    connect(Button_check_in_out, &QPushButton::clicked, this,
            [this] { Button_check_in_outClick(); });
    connect(Button_comments, &QPushButton::clicked, this, [this] { Button_commentsClick(); });
    connect(Button_print, &QPushButton::clicked, this, [this] { Button_printClick(); });
    connect(CheckBox_add, &QCheckBox::toggled, Panel_booking, &QWidget::setVisible);
    connect(Button_book_at, &QPushButton::clicked, this, [this] { Button_book_atClick(); });
    // Moves the bold font to the new row and copies that row's slot time into the booking picker,
    // so Book at books that slot.
    connect(Grid_schedule->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                model_->set_current_row(current.row());
                if (current.isValid())
                    TimePicker_book_at->setTime(row_time(model_->rows(), current.row()));
            });
    // A double click books the selected found patient into the clicked slot.
    connect(Grid_schedule, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { Grid_scheduleDblClick(index.row()); });
    // Every keystroke runs a database search.
    for (QLineEdit* edit : {Edit_last_name, Edit_first_name})
        connect(edit, &QLineEdit::textChanged, this, [this] { search_patients(); });
    connect(CheckBox_dob, &QCheckBox::toggled, this, [this] { search_patients(); });
    // Date changes search only while the birth-date filter is on.
    connect(DateTimePicker_dob, &QDateEdit::dateChanged, this, [this] {
        if (CheckBox_dob->isChecked())
            search_patients();
    });
    // Each change runs its own search; the last one, with both names empty and the filter off,
    // clears the found list without a query.
    connect(Button_clear, &QPushButton::clicked, this, [this] {
        Edit_last_name->clear();
        Edit_first_name->clear();
        CheckBox_dob->setChecked(false);
    });
    connect(Button_new_patient, &QPushButton::clicked, this, [this] { Button_new_patientClick(); });
    connect(Button_more_info, &QPushButton::clicked, this, [this] { Button_more_infoClick(); });
    connect(Grid_found_patients->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_found_patient_detail(); });
    // Tints the notes whenever their text changes.
    connect(Memo_notes, &QPlainTextEdit::textChanged, this, [this] { update_notes_color(); });
    connect(Button_clear_notes, &QPushButton::clicked, Memo_notes, &QPlainTextEdit::clear);
    update_caption();
    update_notes_color();
}

// Logs the reason when a log is set. Permission refusals show the fixed permission warning; any
// other reason is shown as it is.
void TSchedule_panel::show_failure(const QString& reason) {
    if (logs_)
        logs_->write_log(reason, log_type::error);
    if (is_permission_refusal(reason))
        show_warning(permission_message);
    else
        show_information(reason);
}

// reloading_ is set while the combo is cleared and refilled, so its index changes do not reload.
// Entry 0 is always "All Doctors", so names sit one place after their ids in doctors_. On failure
// only that entry remains. Nothing is reloaded here; the return value tells whether the list
// loaded.
bool TSchedule_panel::load_doctors() {
    QString reason;
    reloading_ = true;
    ComboBox_doctors->clear();
    ComboBox_doctors->addItem(QStringLiteral("All Doctors"));
    const bool loaded = load_doctor_list(database_, doctors_, reason);
    if (loaded)
        ComboBox_doctors->addItems(doctors_.names);
    ComboBox_doctors->setCurrentIndex(0);
    reloading_ = false;
    if (!loaded)
        show_failure(reason);
    return loaded;
}

QDate TSchedule_panel::day() const {
    return MonthCalendar1->selectedDate();
}

void TSchedule_panel::set_day(const QDate& new_day) {
    MonthCalendar1->setSelectedDate(new_day);
}

// Position 0, or one past the loaded ids, gives 0; position p gives ids[p - 1], for example
// position 2 gives ids[1].
int TSchedule_panel::chosen_doctor_id() const {
    const int position = ComboBox_doctors->currentIndex();
    return position >= 1 && position - 1 < doctors_.ids.size() ? doctors_.ids[position - 1] : 0;
}

// The reverse of chosen_doctor_id; an unknown id selects "All Doctors". This reloads the schedule
// unless the caller has set reloading_.
void TSchedule_panel::choose_doctor(int doctor_id) {
    const int position = doctors_.ids.indexOf(doctor_id);
    ComboBox_doctors->setCurrentIndex(position < 0 ? 0 : position + 1);
}

void TSchedule_panel::update_caption() {
    Label_schedule_caption->setText(schedule_caption(day()));
}

// Empty notes are white; otherwise they take the tooltip background so they stand out.
void TSchedule_panel::update_notes_color() {
    const bool empty = Memo_notes->toPlainText().isEmpty();
    QPalette palette = Memo_notes->palette();
    palette.setColor(QPalette::Base,
                     empty ? QColor(Qt::white) : QToolTip::palette().color(QPalette::ToolTipBase));
    Memo_notes->setPalette(palette);
}

// The grid is emptied and marked closed first, so an unchecked box or a failed load leaves an
// empty, closed schedule. chosen_doctor_id passes 0 for "All Doctors".
void TSchedule_panel::refresh_schedule() {
    model_->set_rows(result_set());
    schedule_open_ = false;
    if (!CheckBox_open_refresh->isChecked())
        return;
    Grid_schedule->setUpdatesEnabled(false);
    result_set rows;
    QString reason;
    if (load_schedule(database_, chosen_doctor_id(), day(), rows, reason)) {
        model_->set_rows(std::move(rows));
        schedule_open_ = true;
        Grid_schedule->setUpdatesEnabled(true);
        return;
    }
    Grid_schedule->setUpdatesEnabled(true);
    // The box is unchecked with its signals blocked; otherwise toggled would call this method
    // again.
    const QSignalBlocker quiet(CheckBox_open_refresh);
    CheckBox_open_refresh->setChecked(false);
    show_failure(reason);
}

int TSchedule_panel::current_row() const {
    const QModelIndex index = Grid_schedule->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Rows outside the grid are ignored; for example select_row(0) on an empty grid does nothing.
void TSchedule_panel::select_row(int row) {
    if (row >= 0 && row < model_->rowCount())
        Grid_schedule->setCurrentIndex(model_->index(row, 0));
}

// With no name and the birth-date filter off, the list is emptied without a query. On success the
// first match is selected, and its currentRowChanged shows its detail.
void TSchedule_panel::search_patients() {
    auto* found = static_cast<result_grid_model*>(Grid_found_patients->model());
    const QString last = Edit_last_name->text().trimmed();
    const QString first = Edit_first_name->text().trimmed();
    if (last.isEmpty() && first.isEmpty() && !CheckBox_dob->isChecked()) {
        found->set_result(result_set());
        Memo_patient_detail->clear();
        return;
    }
    result_set rows;
    QString reason;
    if (!search_patients_for_schedule(database_, last, first, DateTimePicker_dob->date(),
                                      CheckBox_dob->isChecked(), rows, reason)) {
        found->set_result(result_set());
        Memo_patient_detail->clear();
        if (logs_)
            logs_->write_log(QStringLiteral("Unable to load patient list in schedule.\r\nError:") +
                                 reason,
                             log_type::error);
        if (is_permission_refusal(reason))
            show_warning(permission_message);
        else
            show_information(QStringLiteral("Unable to load the patient list.\r\nError:") + reason);
        return;
    }
    found->set_result(std::move(rows));
    if (found->rowCount() > 0)
        select_found_patient(0);
    else
        Memo_patient_detail->clear();
}

// Depends on the found grid's model being result_grid_model.
const result_set& TSchedule_panel::found_patients() const {
    return static_cast<result_grid_model*>(Grid_found_patients->model())->result();
}

void TSchedule_panel::select_found_patient(int row) {
    auto* found = Grid_found_patients->model();
    if (row >= 0 && row < found->rowCount())
        Grid_found_patients->setCurrentIndex(found->index(row, 0));
}

// Reads the detail text by patient_id each time the found selection changes; a failed read clears
// the box without a message.
void TSchedule_panel::show_found_patient_detail() {
    const QModelIndex index = Grid_found_patients->currentIndex();
    if (!index.isValid()) {
        Memo_patient_detail->clear();
        return;
    }
    const int patient_id =
        found_patients().value(index.row(), QStringLiteral("patient_id")).toInt();
    Tpatient patient;
    QString text;
    QString reason;
    if (patient.schedule_detail_text(database_, text, patient_id, reason))
        Memo_patient_detail->setPlainText(text);
    else
        Memo_patient_detail->clear();
}

// The checks run in order: a doctor chosen (not "All Doctors"), a patient selected, and a day that
// is not past; today is allowed. After booking, the doctor combo is switched without reloading,
// the names are cleared, and the grid is reopened on the new row. Returns whether an appointment
// was booked.
bool TSchedule_panel::Button_book_atClick() {
    if (chosen_doctor_id() == 0) {
        show_information(QStringLiteral("Please select a Doctor to before book the appointment."));
        return false;
    }
    const QModelIndex found = Grid_found_patients->currentIndex();
    if (!found.isValid()) {
        show_information(QStringLiteral("Please select a Patient."));
        return false;
    }
    if (day() < today()) {
        show_information(QStringLiteral("Sorry, you cannot make an Appointment in a passed date."));
        return false;
    }
    TAppointment appointment;
    appointment.a_date = day();
    const QTime at = TimePicker_book_at->time();
    appointment.a_time = QTime(at.hour(), at.minute());
    appointment.doctor_id = chosen_doctor_id();
    appointment.patient_id =
        found_patients().value(found.row(), QStringLiteral("patient_id")).toInt();

    QString message;
    // true means the doctor is out at that time, and the user may book anyway. false with a
    // message means the check itself failed.
    if (is_doctor_out(database_, appointment, message)) {
        if (messages().ask(QStringLiteral("At this time the doctor will be out of office.\r\n"
                                          "Do you want to book the appointmet anyway?"),
                           Question::yes_no) != Answer::yes)
            return false;
    } else if (!message.isEmpty()) {
        show_failure(message);
        return false;
    }
    appointment.comments = Edit_comments->text();
    QString reason;
    if (!book_appointment(database_, appointment, reason)) {
        show_failure(reason);
        return false;
    }
    // With "All Doctors" shown, the combo moves to the booked doctor; reloading_ defers the reload
    // to reload_and_locate below.
    if (ComboBox_doctors->currentIndex() == 0) {
        reloading_ = true;
        choose_doctor(appointment.doctor_id);
        reloading_ = false;
    }
    {
        // Blocking both edits avoids two searches; the single search after them still filters by
        // birth date if that box is checked.
        const QSignalBlocker quiet_last(Edit_last_name);
        const QSignalBlocker quiet_first(Edit_first_name);
        Edit_last_name->clear();
        Edit_first_name->clear();
    }
    search_patients();
    Edit_comments->clear();
    // The booked row is found by its time to the second and its patient, and becomes current.
    reload_and_locate([&](const result_set& rows, int row) {
        return row_time(rows, row).toString(QStringLiteral("HH:mm:ss")) ==
                   appointment.a_time.toString(QStringLiteral("HH:mm:ss")) &&
               row_int(rows, row, "patient_id") == appointment.patient_id;
    });
    return true;
}

// Runs only with an open schedule, a valid row and a found patient selected. A doctor missing from
// the loaded list means that list is out of date. Switching the doctor reloads the schedule, so
// the time is set again after the switch.
void TSchedule_panel::Grid_scheduleDblClick(int row) {
    if (!schedule_open_ || row < 0 || row >= model_->rowCount() ||
        !Grid_found_patients->currentIndex().isValid())
        return;
    const QTime at = row_time(model_->rows(), row);
    const int doctor_id = row_int(model_->rows(), row, "doctor_id");
    TimePicker_book_at->setTime(at);
    if (!doctors_.ids.contains(doctor_id)) {
        show_information(
            QStringLiteral("Doctor not found. Please close and open the application."));
        return;
    }
    if (chosen_doctor_id() != doctor_id) {
        choose_doctor(doctor_id);
        TimePicker_book_at->setTime(at);
    }
    Button_book_atClick();
}

// Shared precondition of Remove, Check In/Out and Comments: an open schedule, a current row
// holding a patient (free slots have patient_id 0), and a day that is not past. Otherwise it shows
// a prompt and returns nullopt. The appointment is built from the row, with its time cut to
// minutes.
std::optional<TAppointment> TSchedule_panel::selected_appointment(const QString& none_prompt) {
    const int row = current_row();
    if (!schedule_open_ || row < 0 || row_int(model_->rows(), row, "patient_id") == 0) {
        show_information(none_prompt);
        return std::nullopt;
    }
    if (day() < today()) {
        show_information(QStringLiteral("You cannot modify a passed Record"));
        return std::nullopt;
    }
    const result_set& rows = model_->rows();
    TAppointment appointment;
    appointment.status = row_int(rows, row, "status");
    appointment.a_date = rows.value(row, QStringLiteral("a_date")).toDateTime().date();
    appointment.a_time = row_time(rows, row);
    appointment.patient_id = row_int(rows, row, "patient_id");
    appointment.doctor_id = row_int(rows, row, "doctor_id");
    appointment.comments = row_text(rows, row, "comments");
    return appointment;
}

// Checks Open/Refresh with its signals blocked so the schedule loads only once, then selects the
// first matching row. If the load fails, the box is unchecked again, the grid is empty and nothing
// is selected.
void TSchedule_panel::reload_and_locate(
    const std::function<bool(const result_set&, int)>& matches) {
    {
        const QSignalBlocker quiet(CheckBox_open_refresh);
        CheckBox_open_refresh->setChecked(true);
    }
    refresh_schedule();
    const result_set& rows = model_->rows();
    for (int row = 0; row < rows.row_count(); ++row)
        if (matches(rows, row)) {
            select_row(row);
            return;
        }
}

void TSchedule_panel::Button_removeClick() {
    const std::optional<TAppointment> appointment =
        selected_appointment(QStringLiteral("Please select an Appointment to delete."));
    if (!appointment)
        return;
    // A closed visit cannot be removed; any other status goes on to a yes/no confirmation.
    if (appointment->status == appointment_status_visit_closed) {
        show_information(QStringLiteral("You can not remove this Appointment."));
        return;
    }
    if (messages().ask(QStringLiteral("You will remove the current Appointment.\r\n"
                                      "Do you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    if (!delete_appointment(database_, *appointment, reason)) {
        show_failure(reason);
        return;
    }
    // Reselects the slot at the same time and doctor once the appointment is gone.
    reload_and_locate([&](const result_set& rows, int row) {
        return row_time(rows, row) == appointment->a_time &&
               row_int(rows, row, "doctor_id") == appointment->doctor_id;
    });
}

void TSchedule_panel::Button_check_in_outClick() {
    const std::optional<TAppointment> appointment =
        selected_appointment(QStringLiteral("Please select an Appointment to check in/out."));
    if (!appointment)
        return;
    // switched_status returns 0 when the current status allows no check in or out.
    const int status = switched_status(appointment->status);
    if (status == 0) {
        show_information(QStringLiteral("You can not modify this Appointment."));
        return;
    }
    QString reason;
    if (!set_appointment_status(database_, *appointment, status, reason)) {
        show_failure(reason);
        return;
    }
    reload_and_locate([&](const result_set& rows, int row) {
        return row_int(rows, row, "patient_id") == appointment->patient_id &&
               row_int(rows, row, "doctor_id") == appointment->doctor_id &&
               row_time(rows, row) == appointment->a_time;
    });
}

void TSchedule_panel::Button_commentsClick() {
    const std::optional<TAppointment> appointment =
        selected_appointment(QStringLiteral("Please select an Appointment to set the comments."));
    if (!appointment)
        return;
    // nullopt means the prompt was cancelled, and nothing is stored.
    const std::optional<QString> comments = ask_comments(appointment->comments);
    if (!comments)
        return;
    QString reason;
    if (!set_appointment_comments(database_, *appointment, *comments, reason)) {
        show_failure(reason);
        return;
    }
    reload_and_locate([&](const result_set& rows, int row) {
        return row_int(rows, row, "patient_id") == appointment->patient_id &&
               row_int(rows, row, "doctor_id") == appointment->doctor_id &&
               row_time(rows, row) == appointment->a_time;
    });
}

// Prints only an open schedule. The rows are copied, so the sheet is printed from the rows taken
// here. A failure is recorded inside the paint callback and shown only after the preview closes.
// The first row is selected afterwards.
void TSchedule_panel::Button_printClick() {
    if (!schedule_open_)
        return;
    day_sheet_page_texts texts;
    texts.caption = Label_schedule_caption->text();
    const QDateTime now = QDateTime::currentDateTime();
    texts.printed_at = QStringLiteral("(printed at ") + short_date_text(now.date()) +
                       QLatin1Char(' ') + short_time_text(now.time()) + QLatin1Char(')');
    texts.time_format = model_->time_format;
    const result_set rows = model_->rows();
    Grid_schedule->setUpdatesEnabled(false);
    QString failure;
    print_day_sheet_on([&](QPagedPaintDevice& device) {
        if (print_day_sheet(device, texts, rows))
            return true;
        failure = QStringLiteral("The printer could not be opened.");
        return false;
    });
    Grid_schedule->setUpdatesEnabled(true);
    select_row(0);
    if (!failure.isEmpty())
        show_error(QStringLiteral("Error Printing.\r\n") + failure);
}

// Does nothing without the add_new_patient hook. The birth date is passed only when its filter is
// checked, otherwise a null QDate. The search that follows uses the current fields, so the new
// patient is selected only if the fields match them.
void TSchedule_panel::Button_new_patientClick() {
    if (!add_new_patient)
        return;
    const int patient_id =
        add_new_patient(Edit_last_name->text().trimmed(), Edit_first_name->text().trimmed(),
                        CheckBox_dob->isChecked() ? DateTimePicker_dob->date() : QDate());
    search_patients();
    const result_set& found = found_patients();
    for (int row = 0; row < found.row_count(); ++row)
        if (found.value(row, QStringLiteral("patient_id")).toInt() == patient_id)
            select_found_patient(row);
}

// Needs a selected found patient and the show_patient_information hook; it passes that patient's
// last name and id.
void TSchedule_panel::Button_more_infoClick() {
    const QModelIndex found = Grid_found_patients->currentIndex();
    if (!found.isValid() || !show_patient_information)
        return;
    show_patient_information(
        found_patients().value(found.row(), QStringLiteral("last_name")).toString(),
        found_patients().value(found.row(), QStringLiteral("patient_id")).toInt());
}

// Fills the search fields with their signals blocked, so one search runs instead of four. It then
// selects the given patient, turns the birth-date filter on and checks Add to show the booking
// panel.
void TSchedule_panel::prepare_booking(const QString& last_name, const QString& first_name,
                                      const QDate& dob, int patient_id) {
    {
        const QSignalBlocker quiet_last(Edit_last_name);
        const QSignalBlocker quiet_first(Edit_first_name);
        const QSignalBlocker quiet_box(CheckBox_dob);
        const QSignalBlocker quiet_date(DateTimePicker_dob);
        Edit_last_name->setText(last_name);
        Edit_first_name->setText(first_name);
        DateTimePicker_dob->setDate(dob);
        CheckBox_dob->setChecked(true);
    }
    search_patients();
    const result_set& found = found_patients();
    for (int row = 0; row < found.row_count(); ++row)
        if (found.value(row, QStringLiteral("patient_id")).toInt() == patient_id)
            select_found_patient(row);
    CheckBox_add->setChecked(true);
}

// Reads the short time format again for the booking picker and the model; the viewport update
// repaints the time column.
void TSchedule_panel::apply_formats() {
    TimePicker_book_at->setDisplayFormat(model_time_format());
    apply_picker_format(*DateTimePicker_dob);
    model_->time_format = model_time_format();
    Grid_schedule->viewport()->update();
}

// A file that cannot be opened leaves the notes as they are; the content is read as UTF-8.
void TSchedule_panel::load_notes(const QString& file_name) {
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    Memo_notes->setPlainText(QString::fromUtf8(file.readAll()));
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so an interrupted
// write keeps the old notes. A failed open is ignored without a message.
void TSchedule_panel::save_notes(const QString& file_name) const {
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    file.write(Memo_notes->toPlainText().toUtf8());
    file.commit();
}

} // namespace quillchart
