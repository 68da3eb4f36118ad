/*
 * Shows a doctor's day sheets as two grids, open appointments above closed ones, in a vertical
 * splitter, with name fields above them for opening a chart by patient name. day_sheet_model maps
 * each result-set row onto six fixed columns and picks its colours; the panel owns both models.
 * Ticking Open, changing the date or toggling All Permisible Patients calls list_day, which
 * empties both models and, when Open is ticked and a database is set, reloads them. Column widths
 * are refitted on viewport resize, on new rows and on format changes. A closed-grid height set
 * early waits until the splitter has been laid out.
 */
#include "doctor/day_sheets_panel_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_platform.h"
#include "ink/ink_recognizers.h"
#include "patients/patient_workspace_unit.h"
#include "patients/recognition_words_unit.h"
#include "patients/short_formats_unit.h"

#include <QCheckBox>
#include <QColor>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// A column's result-set field, its header caption and its least width in pixels.
struct day_sheet_column {
    const char* field;
    const char* caption;
    int width;
};
// The order of the entries fixes the column indices, so comments_column (4) and dob_column (3)
// must match their positions here.
const day_sheet_column day_sheet_columns[] = {
    {"a_time", "Time", 70},
    {"last_name", "Last Name", 87},
    {"first_name", "First Name", 87},
    {"dob", "DOB", 94},
    {"comments", "Comments/Complaint", 320},
    {"last_name_1", "Doctor", 94},
};
constexpr int day_sheet_column_count = int(std::size(day_sheet_columns));
constexpr int comments_column = 4;
constexpr int dob_column = 3;
// The closed grid's DOB column has this least width in place of the 94 in the table.
constexpr int closed_dob_width = 96;
constexpr int name_length = 20;

// Colour values of the old grids are blue-green-red; these are the same colours.
const QColor shared_row_background(0xBA, 0xC7, 0xC9);
// Text colour of open-list rows whose status is 2.
const QColor checked_in_text(0x0D, 0x92, 0x12);
const QColor selected_row_background(0xA8, 0xD0, 0xF0);

} // namespace

day_sheet_model::day_sheet_model(bool open_list, QObject* parent)
    : QAbstractTableModel(parent), open_list_(open_list) {}

void day_sheet_model::set_rows(result_set rows) {
    // A reset, not a row insert, so views drop their old indices and selection and query the model
    // afresh.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int day_sheet_model::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : rows_.row_count();
}

int day_sheet_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : day_sheet_column_count;
}

QVariant day_sheet_model::data(const QModelIndex& index, int role) const {
    // Indices past the result set get no data.
    if (!index.isValid() || index.row() >= rows_.row_count())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        // The column index picks the field. a_time and dob hold date-time values shown through the
        // program's short formats; other fields are shown as text.
        const QString field = QLatin1String(day_sheet_columns[index.column()].field);
        const QVariant value = rows_.value(row, field);
        if (field == QLatin1String("a_time"))
            return short_time_text(value.toDateTime().time());
        if (field == QLatin1String("dob"))
            return short_date_text(value.toDateTime().date());
        return value.toString();
    }
    case Qt::ToolTipRole:
        // The complaint may be longer than its column.
        if (index.column() == comments_column)
            return rows_.value(row, QStringLiteral("comments")).toString();
        return {};
    case Qt::BackgroundRole:
        // A second_color of 1 gives the shared background. Any other value, a missing one
        // included, gives white.
        return rows_.value(row, QStringLiteral("second_color")).toInt() == 1 ? shared_row_background
                                                                             : QColor(Qt::white);
    case Qt::ForegroundRole:
        // Only the model built with open_list set paints status 2 rows; the closed list is always
        // black.
        if (open_list_ && rows_.value(row, QStringLiteral("status")).toInt() == 2)
            return checked_in_text;
        return QColor(Qt::black);
    default:
        return {};
    }
}

QVariant day_sheet_model::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal captions are given; the grids hide their vertical headers.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < day_sheet_column_count)
        return QLatin1String(day_sheet_columns[section].caption);
    return {};
}

void day_sheet_model::formats_changed() {
    // Every cell's display text is marked changed so the views redraw dates and times in the new
    // format. An empty table is skipped because index(-1, …) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

TDoctor_appointment day_sheet_model::appointment_at(int row) const {
    TDoctor_appointment appointment;
    appointment.patient_id = rows_.value(row, QStringLiteral("patient_id")).toInt();
    appointment.doctor_id = rows_.value(row, QStringLiteral("doctor_id")).toInt();
    // a_date is always engaged here, so an appointment taken from a row always takes the dated
    // branch of sp_appointment_set_as_closed_call.
    appointment.a_date = rows_.value(row, QStringLiteral("a_date")).toDateTime().date();
    appointment.a_time = rows_.value(row, QStringLiteral("a_time")).toDateTime().time();
    return appointment;
}

QString day_sheet_model::comments_at(int row) const {
    return rows_.value(row, QStringLiteral("comments")).toString();
}

namespace {

// The selected row is drawn bold, black, at 12 points, on a light highlight.
class day_sheet_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only selected cells are restyled. They are drawn bold at 12 points in black on
        // selected_row_background, so the grid's 13-point font is not used for them.
        if (!(option->state & QStyle::State_Selected))
            return;
        option->font.setBold(true);
        option->font.setPointSize(12);
        option->palette.setColor(QPalette::HighlightedText, Qt::black);
        option->palette.setColor(QPalette::Highlight, selected_row_background);
    }
};

QPushButton* command_button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QLatin1String(caption), parent);
    push->setObjectName(QLatin1String(name));
    // All three command buttons share this least size.
    push->setMinimumSize(110, 32);
    return push;
}

} // namespace

TDay_sheets_panel::TDay_sheets_panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_day_sheets"));
    auto* layout = new QVBoxLayout(this);

    // The patient by name: handwriting when a recogniser is installed, else the keyboard.
    const bool handwriting = ink::Recognizers::system().count() > 0;
    auto* names = new QHBoxLayout();
    Ink_Input_Panel_last_name = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_last_name->setObjectName(QStringLiteral("Ink_Input_Panel_last_name"));
    Ink_Input_Panel_first_name = new ink::TInk_Input_Panel(this);
    Ink_Input_Panel_first_name->setObjectName(QStringLiteral("Ink_Input_Panel_first_name"));
    Button_clear_last_name = ink::make_clear_button(
        Ink_Input_Panel_last_name, QStringLiteral("Button_clear_last_name"), this, 28);
    Button_clear_first_name = ink::make_clear_button(
        Ink_Input_Panel_first_name, QStringLiteral("Button_clear_first_name"), this, 28);
    Button_progress_notes = command_button(this, "Button_progress_notes", "Progress Notes");
    Button_write_rx = command_button(this, "Button_write_rx", "Write Rx");
    Button_refresh = command_button(this, "Button_refresh", "Refresh");
    // The prescription pad is not part of this program yet.
    Button_write_rx->setEnabled(false);
    Button_write_rx->setToolTip(QStringLiteral("Prescriptions are not available yet."));
    for (ink::TInk_Input_Panel* field : {Ink_Input_Panel_last_name, Ink_Input_Panel_first_name}) {
        // Fields are 40 px high for handwriting and 30 px for the keyboard.
        field->setFixedSize(200, handwriting ? 40 : 30);
        field->setFrameShape(QFrame::StyledPanel);
        field->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false, name_length);
    }
    // A written surname is read against those of the patients the doctor may see (loaded with
    // the connection).
    if (ink::InkEdit* pen = Ink_Input_Panel_last_name->recognition_control())
        pen->set_word_list(QString::fromLatin1(ink::word_list::surname));
    // After recognition, focus moves from last name to first name and then to Progress Notes.
    Ink_Input_Panel_last_name->set_next_control(Ink_Input_Panel_first_name);
    Ink_Input_Panel_first_name->set_next_control(Button_progress_notes);
    // The tab order is set only when both fields have a keyboard control.
    if (Ink_Input_Panel_last_name->keyboard_control() &&
        Ink_Input_Panel_first_name->keyboard_control())
        setTabOrder(Ink_Input_Panel_last_name->keyboard_control(),
                    Ink_Input_Panel_first_name->keyboard_control());
    // Tab from the first name opens the chart; the typing control sees the key first.
    first_name_control_ = Ink_Input_Panel_first_name->inner_control();
    // Key events reach the widget that takes focus, so the filter goes on the focus proxy when
    // there is one.
    if (first_name_control_ && first_name_control_->focusProxy())
        first_name_control_ = first_name_control_->focusProxy();
    if (first_name_control_)
        first_name_control_->installEventFilter(this);
    // Clear buttons are shown only with handwriting.
    Button_clear_last_name->setVisible(handwriting);
    Button_clear_first_name->setVisible(handwriting);
    names->addWidget(new QLabel(QStringLiteral("Last Name"), this));
    names->addWidget(Ink_Input_Panel_last_name);
    names->addWidget(Button_clear_last_name);
    names->addSpacing(12);
    names->addWidget(new QLabel(QStringLiteral("First Name"), this));
    names->addWidget(Ink_Input_Panel_first_name);
    names->addWidget(Button_clear_first_name);
    names->addSpacing(12);
    names->addWidget(Button_progress_notes);
    names->addWidget(Button_write_rx);
    names->addStretch();
    names->addWidget(Button_refresh);
    layout->addLayout(names);

    auto* bar = new QHBoxLayout();
    CheckBox_open_ = new QCheckBox(QStringLiteral("Open"), this);
    CheckBox_open_->setObjectName(QStringLiteral("CheckBox_open"));
    // The picker starts on today. The dateChanged connection is made later in the constructor, so
    // this first date lists nothing.
    DateTimePicker_day_ = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker_day_->setObjectName(QStringLiteral("DateTimePicker_day_sheets"));
    DateTimePicker_day_->setCalendarPopup(true);
    DateTimePicker_day_->setMinimumWidth(130);
    apply_picker_format(*DateTimePicker_day_);
    CheckBox_all_permisible_ = new QCheckBox(QStringLiteral("All Permisible Patients"), this);
    CheckBox_all_permisible_->setObjectName(QStringLiteral("CheckBox_all_permisible"));
    bar->addWidget(CheckBox_open_);
    bar->addWidget(DateTimePicker_day_);
    bar->addSpacing(12);
    bar->addWidget(CheckBox_all_permisible_);
    bar->addStretch();
    layout->addLayout(bar);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("Splitter_day_sheets"));
    splitter_->setChildrenCollapsible(false);
    open_model_ = new day_sheet_model(true, this);
    closed_model_ = new day_sheet_model(false, this);
    // Both grids are built the same way. The open grid becomes splitter child 0 and the closed
    // grid child 1, which the stretch factors and setSizes rely on.
    for (auto [grid, model, name] : {std::tuple{&DBGrid_open_, open_model_, "DBGrid_open"},
                                     std::tuple{&DBGrid_closed_, closed_model_, "DBGrid_closed"}}) {
        *grid = new QTableView(splitter_);
        (*grid)->setObjectName(QLatin1String(name));
        (*grid)->setModel(model);
        (*grid)->setSelectionBehavior(QAbstractItemView::SelectRows);
        (*grid)->setSelectionMode(QAbstractItemView::SingleSelection);
        (*grid)->setEditTriggers(QAbstractItemView::NoEditTriggers);
        (*grid)->verticalHeader()->hide();
        (*grid)->setWordWrap(false);
        (*grid)->setItemDelegate(new day_sheet_delegate(*grid));
        (*grid)->viewport()->installEventFilter(this);
        // Rows are the 13-point font height plus 8 px, and each grid keeps at least three font
        // heights.
        QFont font = (*grid)->font();
        font.setPointSize(13);
        (*grid)->setFont(font);
        const QFontMetrics metrics(font);
        (*grid)->verticalHeader()->setDefaultSectionSize(metrics.height() + 8);
        (*grid)->setMinimumHeight(metrics.height() * 3);
        // Copied to a plain variable for the lambda, since structured bindings cannot be captured
        // before C++20.
        day_sheet_model* const chosen = model;
        connect(*grid, &QTableView::doubleClicked, this,
                [this, chosen](const QModelIndex& index) { row_activated(chosen, index); });
    }
    // With empty models, this first fit uses only the least widths and the captions.
    fit_columns(DBGrid_open_);
    fit_columns(DBGrid_closed_);
    // The open list takes what the closed one, kept at its own height, leaves.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    layout->addWidget(splitter_, 1);

    // Each of the three controls reloads both lists, so set_open and set_day list the day through
    // these connections.
    connect(CheckBox_open_, &QCheckBox::toggled, this, [this] { list_day(); });
    connect(CheckBox_all_permisible_, &QCheckBox::toggled, this, [this] { list_day(); });
    connect(DateTimePicker_day_, &QDateEdit::dateChanged, this, [this] { list_day(); });
    connect(Button_refresh, &QPushButton::clicked, this, &TDay_sheets_panel::refresh);
    connect(Button_progress_notes, &QPushButton::clicked, this,
            &TDay_sheets_panel::progress_notes_by_name);
}

bool TDay_sheets_panel::eventFilter(QObject* watched, QEvent* event) {
    // A grid's viewport resize refits its columns so the complaint column fills the new width. The
    // event is not consumed.
    if (event->type() == QEvent::Resize) {
        for (QTableView* grid : {DBGrid_open_, DBGrid_closed_})
            if (watched == grid->viewport())
                fit_columns(grid);
    }
    if (watched == first_name_control_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab without Shift moves focus to Progress Notes and asks for the named patient's chart.
        // The key is consumed so the default focus change does not follow.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
            Button_progress_notes->setFocus(Qt::TabFocusReason);
            emit progress_notes_by_name();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDay_sheets_panel::resizeEvent(QResizeEvent* event) {
    // Applies any closed-grid height still pending now that the panel may have a height.
    QWidget::resizeEvent(event);
    apply_closed_grid_height();
}

int TDay_sheets_panel::closed_grid_height() const {
    // Reports a pending requested height until it has been applied, then the grid's real height.
    if (wanted_closed_grid_height_ > 0)
        return wanted_closed_grid_height_;
    return DBGrid_closed_->height();
}

void TDay_sheets_panel::set_closed_grid_height(int height) {
    // Raised to at least 1, so any call counts as a request: 0 means none is pending.
    wanted_closed_grid_height_ = std::max(height, 1);
    apply_closed_grid_height();
}

void TDay_sheets_panel::apply_closed_grid_height() {
    // Before the first layout the splitter has no height to share out.
    const int available = splitter_->height() - splitter_->handleWidth();
    // Nothing pending, a hidden panel or a splitter with no height leaves the request pending, to
    // be retried on the next resize.
    if (wanted_closed_grid_height_ <= 0 || !isVisible() || available <= 0)
        return;
    // The closed height is kept between its own minimum and what the open grid's minimum leaves.
    // Example: available 600, both minimums 60. A request of 700 becomes 540, giving sizes {60,
    // 540}; a request of 20 becomes 60, giving {540, 60}.
    const int closed_height = std::clamp(
        wanted_closed_grid_height_, DBGrid_closed_->minimumHeight(),
        std::max(DBGrid_closed_->minimumHeight(), available - DBGrid_open_->minimumHeight()));
    splitter_->setSizes({available - closed_height, closed_height});
    // Cleared once applied, so later resizes leave the splitter's sizes to the user and the
    // stretch factors.
    wanted_closed_grid_height_ = 0;
}

void TDay_sheets_panel::fit_columns(QTableView* grid) {
    // The given widths are the least; a longer time, name or date widens its column, and the
    // complaint takes the width the others leave.
    const auto* model = static_cast<const day_sheet_model*>(grid->model());
    const QFontMetrics metrics(grid->font());
    QFont bold = grid->font();
    bold.setBold(true);
    // Cell text is measured in the bold grid font plus 12 px so a bold selected row still fits;
    // captions get 24 px.
    const QFontMetrics bold_metrics(bold);
    int others = 0;
    for (int column = 0; column < day_sheet_column_count; ++column) {
        if (column == comments_column)
            continue;
        int width = day_sheet_columns[column].width;
        if (grid == DBGrid_closed_ && column == dob_column)
            width = closed_dob_width;
        width = std::max(
            width,
            metrics.horizontalAdvance(QLatin1String(day_sheet_columns[column].caption)) + 24);
        // Every row is measured, so the cost grows with the list.
        for (int row = 0; row < model->rowCount(); ++row)
            width = std::max(
                width, bold_metrics.horizontalAdvance(
                           model->data(model->index(row, column), Qt::DisplayRole).toString()) +
                           12);
        grid->setColumnWidth(column, width);
        others += width;
    }
    // Example: a 900 px viewport with least widths 70+87+87+94+94 = 432 leaves 468 for comments. A
    // 600 px viewport would leave 168, so comments keeps 320 and the grid scrolls sideways.
    grid->setColumnWidth(comments_column, std::max(day_sheet_columns[comments_column].width,
                                                   grid->viewport()->width() - others));
}

void TDay_sheets_panel::set_database(gateway_connection& database, int doctor_id, Tlogs* logs) {
    // Only a pointer is kept; the connection must outlive the panel's use of it. No list is loaded
    // here; that waits for Open.
    database_ = &database;
    doctor_id_ = doctor_id;
    logs_ = logs;
    QString reason;
    // The surname word list for the last-name field is loaded here. A failure is only logged, and
    // the panel works on without it.
    if (!load_surname_word_list(database, reason))
        log_failure(reason);
}

void TDay_sheets_panel::log_failure(const QString& reason) const {
    if (logs_)
        logs_->write_log(reason, log_type::error);
}

bool TDay_sheets_panel::read_patient_name() {
    // Pending ink in both fields is recognised and awaited before reading. The trimmed text is
    // written back so later reads see it.
    Ink_Input_Panel_last_name->recognise_now();
    Ink_Input_Panel_first_name->recognise_now();
    Ink_Input_Panel_last_name->wait_for_recognition();
    Ink_Input_Panel_first_name->wait_for_recognition();
    Ink_Input_Panel_last_name->set_text(Ink_Input_Panel_last_name->get_text().trimmed());
    Ink_Input_Panel_first_name->set_text(Ink_Input_Panel_first_name->get_text().trimmed());
    // One name is enough; only both empty is refused.
    if (Ink_Input_Panel_last_name->get_text().isEmpty() &&
        Ink_Input_Panel_first_name->get_text().isEmpty()) {
        show_information(QStringLiteral("Please enter a patient name."));
        return false;
    }
    return true;
}

void TDay_sheets_panel::set_open(bool open) {
    CheckBox_open_->setChecked(open);
}

void TDay_sheets_panel::set_day(const QDate& day) {
    DateTimePicker_day_->setDate(day);
}

bool TDay_sheets_panel::is_open() const {
    return CheckBox_open_->isChecked();
}

void TDay_sheets_panel::apply_formats() {
    apply_picker_format(*DateTimePicker_day_);
    for (QTableView* grid : {DBGrid_open_, DBGrid_closed_}) {
        static_cast<day_sheet_model*>(grid->model())->formats_changed();
        fit_columns(grid);
    }
}

void TDay_sheets_panel::refresh() {
    // When Open is clear the grids are already empty, so there is nothing to refresh.
    if (!CheckBox_open_->isChecked())
        return;
    // Two toggles mean two list_day calls: the first empties the grids and returns, and the second
    // reloads them.
    CheckBox_open_->setChecked(false);
    CheckBox_open_->setChecked(true);
}

void TDay_sheets_panel::list_day() {
    // Emptied first, so a cleared Open box or a missing database leaves both grids empty.
    open_model_->set_rows({});
    closed_model_->set_rows({});
    if (!CheckBox_open_->isChecked() || !database_)
        return;
    const QDate day = DateTimePicker_day_->date();
    const bool all = CheckBox_all_permisible_->isChecked();
    result_set rows;
    QString reason;
    // load_day_sheet resets rows and reason itself, so both are reused for the second list.
    if (!load_day_sheet(*database_, doctor_id_, day, appointment_status_open_list, all, rows,
                        reason)) {
        // Open is cleared with its signals blocked so list_day is not re-entered. A permission
        // refusal stops here; any other failure is shown and the closed list is still tried.
        const QSignalBlocker quiet(CheckBox_open_);
        CheckBox_open_->setChecked(false);
        log_failure(reason);
        if (is_permission_refusal(reason)) {
            show_warning(QStringLiteral("You do not have permission for this option."));
            return;
        }
        show_warning(reason);
    } else {
        open_model_->set_rows(std::move(rows));
        fit_columns(DBGrid_open_);
        // Each grid selects its first row when it has any.
        if (open_model_->rowCount() > 0)
            DBGrid_open_->selectRow(0);
    }
    if (!load_day_sheet(*database_, doctor_id_, day, appointment_status_closed, all, rows,
                        reason)) {
        log_failure(reason);
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("You do not have permission for this option.")
                         : reason);
        return;
    }
    closed_model_->set_rows(std::move(rows));
    fit_columns(DBGrid_closed_);
    if (closed_model_->rowCount() > 0)
        DBGrid_closed_->selectRow(0);
}

void TDay_sheets_panel::row_activated(day_sheet_model* model, const QModelIndex& index) {
    // An empty list or no valid index only prompts. Otherwise the grid's own model gives the
    // appointment and comments of that row.
    if (model->rowCount() == 0 || !index.isValid()) {
        show_information(QStringLiteral("Please select an Appointment."));
        return;
    }
    emit appointment_chosen(model->appointment_at(index.row()), model->comments_at(index.row()));
}

} // namespace quillchart
