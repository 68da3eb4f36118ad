/*
 * A modal dialog for one doctor's weekly day-sheet template and out-of-office periods. set_doctors
 * fills the doctor list, and choosing a doctor loads the chosen week day's template and then the
 * periods into two grids. Each add, delete or copy calls a schedule-unit write and reloads its
 * grid. After an add, the new row is selected when it can be found. Failures are logged when a log
 * is given, and permission refusals show the common permission message instead of the reason.
 * open_own_day_sheets_templates opens it for one user alone.
 */
#include "frontdesk/day_sheets_templates_form_unit.h"

#include "common/messages_unit.h"
#include "common/user_unit.h"
#include "frontdesk/frontdesk_widgets_unit.h"
#include "patients/patient_workspace_unit.h"
#include "patients/short_formats_unit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Read-only grids that select one whole row at a time. The current row is what the delete buttons
// act on.
QTableView* grid(QWidget* parent, const char* name, QAbstractItemModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->hide();
    return view;
}

// Times in the short time format, moments in the short date and time formats.
class times_grid_model : public result_grid_model {
public:
    // names_ keeps the display columns' result names in order, so data can find each value by name
    // whatever the result's column order.
    times_grid_model(std::vector<grid_column> columns, QObject* parent)
        : result_grid_model(columns, parent) {
        for (const grid_column& column : columns)
            names_ << column.column;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Other roles, invalid indexes and rows past the result are left to the base model.
        if (!index.isValid() || role != Qt::DisplayRole || index.row() >= result().row_count())
            return result_grid_model::data(index, role);
        // The column is looked up by name on every call. A name the result lacks gives an empty
        // cell.
        const int column = result().column_index(names_.value(index.column()));
        if (column < 0)
            return {};
        const QVariant& value = result().value(index.row(), column);
        // A time is shown in the short time format. A moment is shown as date, blank, time, for
        // example "12/13/2026 9:05" under M/d/yyyy and H:mm.
        if (value.typeId() == QMetaType::QTime)
            return short_time_text(value.toTime());
        if (value.typeId() == QMetaType::QDateTime)
            return short_date_text(value.toDateTime().date()) + QLatin1Char(' ') +
                   short_time_text(value.toDateTime().time());
        // Numbers and text are shown as the base model shows them.
        return result_grid_model::data(index, role);
    }

private:
    QStringList names_;
};

// Falls back to "HH:mm" when no short time format has been set.
QString time_picker_format() {
    const QString format = short_time_format();
    return format.isEmpty() ? QStringLiteral("HH:mm") : format;
}

} // namespace

Tday_sheets_templates_form::Tday_sheets_templates_form(gateway_connection& database, Tlogs* logs,
                                                       QWidget* parent)
    : QDialog(parent), database_(database), logs_(logs) {
    setObjectName(QStringLiteral("day_sheets_templates_form"));
    setWindowTitle(QStringLiteral("Day Sheets' Template and Out Period"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Doctor"), this), 0, 0);
    ComboBox_doctor = new QComboBox(this);
    ComboBox_doctor->setObjectName(QStringLiteral("ComboBox_doctor"));
    ComboBox_doctor->setMinimumWidth(200);
    top->addWidget(ComboBox_doctor, 0, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Time"), this), 1, 0);
    // A new slot's time starts at 8:00.
    DateTimePicker_time = new QTimeEdit(QTime(8, 0), this);
    DateTimePicker_time->setObjectName(QStringLiteral("DateTimePicker_time"));
    DateTimePicker_time->setDisplayFormat(time_picker_format());
    top->addWidget(DateTimePicker_time, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Number of appointments"), this), 1, 2);
    Edit_amount = new QLineEdit(QStringLiteral("1"), this);
    Edit_amount->setObjectName(QStringLiteral("Edit_amount"));
    // At most two characters, digits or blanks, so the amount can be 0 to 99. Blanks are trimmed
    // on Add, and an empty or blank field counts as 0 and is refused.
    Edit_amount->setMaxLength(2);
    Edit_amount->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9 ]{0,2}")), Edit_amount));
    Edit_amount->setMaximumWidth(50);
    top->addWidget(Edit_amount, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Week Day"), this), 2, 0);
    ComboBox_week_day = new QComboBox(this);
    ComboBox_week_day->setObjectName(QStringLiteral("ComboBox_week_day"));
    ComboBox_week_day->addItems(template_week_day_entries());
    // Position 1 is Monday, week day 2, which is also TDay_Sheets_Schedule's default week day.
    ComboBox_week_day->setCurrentIndex(1);
    top->addWidget(ComboBox_week_day, 2, 1);
    Button_add = named_button(this, "Button_add", "&Add");
    Button_delete = named_button(this, "Button_delete", "&Delete");
    top->addWidget(Button_add, 2, 2);
    top->addWidget(Button_delete, 2, 3);
    layout->addLayout(top);

    Label_template_on = new QLabel(this);
    Label_template_on->setObjectName(QStringLiteral("Label_template_on"));
    layout->addWidget(Label_template_on);
    template_model_ = new times_grid_model(
        {{QStringLiteral("a_time"), QStringLiteral("Time")},
         {QStringLiteral("patient_amount"), QStringLiteral("Number of appointments")}},
        this);
    Grid_template = grid(this, "Grid_template", template_model_);
    layout->addWidget(Grid_template, 1);

    auto* copy_row = new QHBoxLayout;
    Label_set_like = new QLabel(this);
    Label_set_like->setObjectName(QStringLiteral("Label_set_like"));
    copy_row->addWidget(Label_set_like);
    ComboBox_like_day = new QComboBox(this);
    ComboBox_like_day->setObjectName(QStringLiteral("ComboBox_like_day"));
    ComboBox_like_day->addItems(week_day_names());
    // Also starts on Monday, so Copy is refused until one of the two days is changed.
    ComboBox_like_day->setCurrentIndex(1);
    copy_row->addWidget(ComboBox_like_day);
    Button_copy = named_button(this, "Button_copy", "Copy");
    copy_row->addWidget(Button_copy);
    copy_row->addStretch();
    layout->addLayout(copy_row);

    auto* period_box = new QGroupBox(QStringLiteral("Out Office Period"), this);
    auto* period = new QGridLayout(period_box);
    period->addWidget(new QLabel(QStringLiteral("From"), period_box), 0, 0);
    // From and To both start at the current moment, so Add refuses the period until one of them is
    // moved.
    DateTimePicker_from_date = new QDateEdit(QDate::currentDate(), period_box);
    DateTimePicker_from_date->setObjectName(QStringLiteral("DateTimePicker_from_date"));
    DateTimePicker_from_time = new QTimeEdit(QTime::currentTime(), period_box);
    DateTimePicker_from_time->setObjectName(QStringLiteral("DateTimePicker_from_time"));
    period->addWidget(DateTimePicker_from_date, 0, 1);
    period->addWidget(DateTimePicker_from_time, 0, 2);
    period->addWidget(new QLabel(QStringLiteral("To"), period_box), 1, 0);
    DateTimePicker_to_date = new QDateEdit(QDate::currentDate(), period_box);
    DateTimePicker_to_date->setObjectName(QStringLiteral("DateTimePicker_to_date"));
    DateTimePicker_to_time = new QTimeEdit(QTime::currentTime(), period_box);
    DateTimePicker_to_time->setObjectName(QStringLiteral("DateTimePicker_to_time"));
    period->addWidget(DateTimePicker_to_date, 1, 1);
    period->addWidget(DateTimePicker_to_time, 1, 2);
    // Both date pickers get a calendar popup and the program's date format.
    for (QDateEdit* picker : {DateTimePicker_from_date, DateTimePicker_to_date}) {
        picker->setCalendarPopup(true);
        apply_picker_format(*picker);
    }
    for (QTimeEdit* picker : {DateTimePicker_from_time, DateTimePicker_to_time})
        picker->setDisplayFormat(time_picker_format());
    period->addWidget(new QLabel(QStringLiteral("Comments"), period_box), 2, 0);
    ComboBox_comments = new QComboBox(period_box);
    ComboBox_comments->setObjectName(QStringLiteral("ComboBox_comments"));
    ComboBox_comments->setEditable(true);
    // Editable, with preset reasons and a blank entry. The text becomes the period's code, up to
    // 100 characters.
    ComboBox_comments->addItems({QStringLiteral("Hospital"), QStringLiteral("Vacation"),
                                 QStringLiteral("CME"), QStringLiteral("Personal time"),
                                 QString()});
    ComboBox_comments->lineEdit()->setMaxLength(100);
    period->addWidget(ComboBox_comments, 2, 1, 1, 2);
    Button_add_period = named_button(period_box, "Button_add_period", "Add");
    Button_delete_period = named_button(period_box, "Button_delete_period", "Delete selected");
    period->addWidget(Button_add_period, 0, 3);
    period->addWidget(Button_delete_period, 1, 3);
    period_model_ =
        new times_grid_model({{QStringLiteral("date_time_begin"), QStringLiteral("From")},
                              {QStringLiteral("date_time_end"), QStringLiteral("To")},
                              {QStringLiteral("code"), QStringLiteral("Comments")}},
                             this);
    Grid_periods = grid(period_box, "Grid_periods", period_model_);
    period->addWidget(Grid_periods, 3, 0, 1, 4);
    layout->addWidget(period_box, 1);

    Button_close = named_button(this, "Button_close", "&Close");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button_close);
    layout->addLayout(bottom);

    // Fires on every selection change. set_doctors blocks it while it refills the list.
    connect(ComboBox_doctor, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_doctorChange(); });
    connect(ComboBox_week_day, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_week_dayChange(); });
    connect(ComboBox_like_day, &QComboBox::currentIndexChanged, this,
            [this] { update_captions(); });
    connect(Button_add, &QPushButton::clicked, this, [this] { Button_addClick(); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { Button_deleteClick(); });
    connect(Button_copy, &QPushButton::clicked, this, [this] { Button_copyClick(); });
    connect(Button_add_period, &QPushButton::clicked, this, [this] { Button_add_periodClick(); });
    connect(Button_delete_period, &QPushButton::clicked, this,
            [this] { Button_delete_periodClick(); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // Fills the captions once for the initial Monday, since setting the index above happened
    // before any connection.
    update_captions();
    resize(640, 720);
}

// Logs the full reason. A reason containing "command denied", or one that is_permission_refusal
// accepts, shows the permission warning. Any other reason is shown as it is.
void Tday_sheets_templates_form::show_failure(const QString& reason) {
    if (logs_)
        logs_->write_log(reason, log_type::error);
    if (reason.contains(QLatin1String("command denied")) || is_permission_refusal(reason))
        show_warning(permission_message);
    else
        show_information(reason);
}

// The blocker keeps the clear, the refill and the move to index -1 from calling
// ComboBox_doctorChange. Without it, the empty list would show "Please select a doctor first."
// Names and ids pair by position.
void Tday_sheets_templates_form::set_doctors(const QStringList& names, const QVector<int>& ids) {
    {
        const QSignalBlocker quiet(ComboBox_doctor);
        ComboBox_doctor->clear();
        ComboBox_doctor->addItems(names);
        ComboBox_doctor->setCurrentIndex(-1);
    }
    doctor_ids_ = ids;
    // With exactly one doctor the selection is made outside the blocker, so it fires the change
    // and loads that doctor's template and periods.
    if (ids.size() == 1)
        ComboBox_doctor->setCurrentIndex(0);
}

int Tday_sheets_templates_form::chosen_doctor_id() const {
    const int position = ComboBox_doctor->currentIndex();
    // Gives 0 when nothing is selected or the position has no id. Every handler treats 0 as no
    // doctor chosen.
    return position >= 0 && position < doctor_ids_.size() ? doctor_ids_[position] : 0;
}

int Tday_sheets_templates_form::chosen_week_day() const {
    // Position 0 (Sunday) becomes week day 1.
    return ComboBox_week_day->currentIndex() + 1;
}

const result_set& Tday_sheets_templates_form::template_rows() const {
    return template_model_->result();
}

const result_set& Tday_sheets_templates_form::period_rows() const {
    return period_model_->result();
}

void Tday_sheets_templates_form::update_captions() {
    const QString day = week_day_names().value(ComboBox_week_day->currentIndex());
    Label_template_on->setText(QStringLiteral("Template on ") + day);
    Label_set_like->setText(QStringLiteral("Set ") + day + QStringLiteral(" like"));
}

// On failure the grid is emptied so no stale slots stay selectable. The false result keeps
// ComboBox_doctorChange from loading the periods.
bool Tday_sheets_templates_form::load_template() {
    result_set rows;
    QString reason;
    if (!database_.open_query(
            sp_schedule_select_template_call(chosen_doctor_id(), chosen_week_day()), rows, {},
            reason)) {
        template_model_->set_result(result_set());
        show_failure(
            QStringLiteral("Unable to show information about day-sheets-template.\r\nReason: ") +
            reason);
        return false;
    }
    template_model_->set_result(std::move(rows));
    return true;
}

// Unlike show_failure, only is_permission_refusal chooses the warning here. The log and the
// message each carry their own text.
bool Tday_sheets_templates_form::load_periods() {
    result_set rows;
    QString reason;
    if (!database_.open_query(sp_schedule_select_doctor_out_information_call(chosen_doctor_id()),
                              rows, {}, reason)) {
        period_model_->set_result(result_set());
        if (logs_)
            logs_->write_log(
                QStringLiteral("Unable to show information about Out perod.\r\nReason: ") + reason,
                log_type::error);
        if (is_permission_refusal(reason))
            show_warning(permission_message);
        else
            show_information(
                QStringLiteral("Unable to show information about Out period.\r\nReason: ") +
                reason);
        return false;
    }
    period_model_->set_result(std::move(rows));
    return true;
}

// Periods load only after the template has loaded.
void Tday_sheets_templates_form::ComboBox_doctorChange() {
    if (chosen_doctor_id() == 0) {
        show_information(QStringLiteral("Please select a doctor first."));
        return;
    }
    if (load_template())
        load_periods();
}

// A week-day change reloads the template only, since the periods do not depend on the week day.
void Tday_sheets_templates_form::ComboBox_week_dayChange() {
    update_captions();
    if (chosen_doctor_id() != 0)
        load_template();
}

void Tday_sheets_templates_form::Button_addClick() {
    if (chosen_doctor_id() == 0) {
        show_information(QStringLiteral("Please select a doctor"));
        return;
    }
    // Non-numeric or empty text converts to 0, which the next check refuses.
    const int amount = Edit_amount->text().trimmed().toInt();
    if (amount <= 0) {
        show_information(QStringLiteral("Please enter a number bigger than 0"));
        return;
    }
    TDay_Sheets_Schedule slot;
    slot.user_id = chosen_doctor_id();
    const QTime at = DateTimePicker_time->time();
    // Seconds and milliseconds are dropped, so the slot is stored to the minute and can be matched
    // after reloading.
    slot.a_time = QTime(at.hour(), at.minute());
    slot.patient_amount = amount;
    slot.week_day = chosen_week_day();
    QString reason;
    if (!add_template_slot(database_, slot, reason)) {
        show_failure(reason);
        return;
    }
    // Selects the row whose time and amount match the new slot, and the last match wins. If the
    // reload fails, the grid is empty and nothing is selected.
    load_template();
    const result_set& rows = template_model_->result();
    for (int row = 0; row < rows.row_count(); ++row)
        if (rows.value(row, QStringLiteral("a_time")).toTime() == slot.a_time &&
            rows.value(row, QStringLiteral("patient_amount")).toInt() == amount)
            Grid_template->setCurrentIndex(template_model_->index(row, 0));
}

void Tday_sheets_templates_form::Button_deleteClick() {
    const QModelIndex current = Grid_template->currentIndex();
    if (!current.isValid()) {
        show_information(QStringLiteral("Please select a record to delete"));
        return;
    }
    TDay_Sheets_Schedule slot;
    slot.user_id = chosen_doctor_id();
    // The slot's time comes from the selected row. patient_amount keeps its default, since the
    // delete call does not send it.
    slot.a_time = template_model_->result().value(current.row(), QStringLiteral("a_time")).toTime();
    slot.week_day = chosen_week_day();
    QString reason;
    if (!delete_template_slot(database_, slot, reason)) {
        show_failure(reason);
        return;
    }
    load_template();
}

void Tday_sheets_templates_form::Button_copyClick() {
    if (chosen_doctor_id() == 0) {
        show_information(QStringLiteral("Please select a doctor first."));
        return;
    }
    // Converted to a week day so it compares with chosen_week_day.
    const int like_day = ComboBox_like_day->currentIndex() + 1;
    if (like_day == chosen_week_day()) {
        show_information(QStringLiteral("You cannot duplicate the same Day to the same Day"));
        return;
    }
    const QStringList names = week_day_names();
    // Week day 2 copied from 4 asks "Do you want to set Monday the same as Wednesday?". Any answer
    // but yes cancels.
    if (messages().ask(QStringLiteral("Do you want to set ") + names.value(chosen_week_day() - 1) +
                           QStringLiteral(" the same as ") + names.value(like_day - 1) +
                           QLatin1Char('?'),
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    if (!copy_template_day(database_, chosen_doctor_id(), chosen_week_day(), like_day, reason)) {
        show_failure(reason);
        return;
    }
    load_template();
}

void Tday_sheets_templates_form::Button_add_periodClick() {
    if (chosen_doctor_id() == 0) {
        show_information(QStringLiteral("Please select a doctor"));
        return;
    }
    // Both ends are cut to the minute before they are compared and sent.
    const auto minute = [](const QTime& t) { return QTime(t.hour(), t.minute()); };
    const QDateTime begin(DateTimePicker_from_date->date(),
                          minute(DateTimePicker_from_time->time()));
    const QDateTime end(DateTimePicker_to_date->date(), minute(DateTimePicker_to_time->time()));
    // The end must be strictly after the begin, so a zero-length period is refused.
    if (end <= begin) {
        show_information(QStringLiteral("Invalid Period."));
        return;
    }
    int count = 0;
    QString message;
    // True with a message means the check failed, and the period is not added. True without a
    // message means appointments exist, and the user decides. False means there are none.
    if (check_period(database_, chosen_doctor_id(), begin, end, count, message)) {
        if (!message.isEmpty()) {
            show_failure(message);
            return;
        }
        // A count of 3 reads "Exists 3 appointments in this period." followed by a new line and
        // the question.
        if (messages().ask(QStringLiteral("Exists ") + QString::number(count) +
                               QStringLiteral(" appointments in this period.") +
                               QStringLiteral("\r\n") +
                               QStringLiteral("Do you want to create the period anyway?"),
                           Question::yes_no) != Answer::yes)
            return;
    }
    QString reason;
    // The comment text, possibly blank, is sent as the period's code.
    if (!add_out_period(database_, chosen_doctor_id(), begin, end, ComboBox_comments->currentText(),
                        reason)) {
        show_failure(reason);
        return;
    }
    result_set rows;
    // Reloads with its own failure texts instead of load_periods. On failure the grid keeps its
    // previous rows.
    if (!database_.open_query(sp_schedule_select_doctor_out_information_call(chosen_doctor_id()),
                              rows, {}, reason)) {
        if (logs_)
            logs_->write_log(
                QStringLiteral("Unable to show information about pot period.\r\nReason: ") + reason,
                log_type::error);
        show_information(
            QStringLiteral("Unable to show information about out period.\r\nReason: ") + reason);
        return;
    }
    period_model_->set_result(std::move(rows));
    // Both sides are compared as text to the second, so the row is found by the same begin and end
    // that were sent.
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const result_set& periods = period_model_->result();
    for (int row = 0; row < periods.row_count(); ++row)
        if (periods.value(row, QStringLiteral("date_time_begin")).toDateTime().toString(format) ==
                begin.toString(format) &&
            periods.value(row, QStringLiteral("date_time_end")).toDateTime().toString(format) ==
                end.toString(format))
            Grid_periods->setCurrentIndex(period_model_->index(row, 0));
}

void Tday_sheets_templates_form::Button_delete_periodClick() {
    const QModelIndex current = Grid_periods->currentIndex();
    if (!current.isValid()) {
        show_information(QStringLiteral("Please select a record to delete"));
        return;
    }
    // The period is named by its doctor and the begin and end read from the selected row.
    const result_set& periods = period_model_->result();
    QString reason;
    if (!delete_out_period(
            database_, chosen_doctor_id(),
            periods.value(current.row(), QStringLiteral("date_time_begin")).toDateTime(),
            periods.value(current.row(), QStringLiteral("date_time_end")).toDateTime(), reason)) {
        show_failure(reason);
        return;
    }
    load_periods();
}

void open_own_day_sheets_templates(gateway_connection& database, const TUser& user, Tlogs* logs,
                                   QWidget* parent) {
    Tday_sheets_templates_form form(database, logs, parent);
    // Trimming drops the blank when one part of the name is empty. The single id makes set_doctors
    // select it, which loads the template and periods before the dialog shows.
    form.set_doctors({(user.last_name + QLatin1Char(' ') + user.first_name).trimmed()},
                     {user.user_id});
    // Runs modally, and the dialog is destroyed when exec returns.
    form.exec();
}

} // namespace quillchart
