#include "doctor/day_sheets_panel_unit.h"

#include "common/messages_unit.h"

#include <QCheckBox>
#include <QColor>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace quillchart {

namespace {

struct day_sheet_column {
    const char* field;
    const char* caption;
    int width;
};
const day_sheet_column day_sheet_columns[] = {
    {"a_time", "Time", 70},
    {"last_name", "Last Name", 87},
    {"first_name", "First Name", 87},
    {"dob", "DOB", 94},
    {"comments", "Comments/Complaint", 320},
    {"last_name_1", "Doctor", 94},
};
constexpr int day_sheet_column_count = int(std::size(day_sheet_columns));

// Colour values of the old grids are blue-green-red; these are the same colours.
const QColor shared_row_background(0xBA, 0xC7, 0xC9);
const QColor checked_in_text(0x0D, 0x92, 0x12);

} // namespace

day_sheet_model::day_sheet_model(bool open_list, QObject* parent)
    : QAbstractTableModel(parent), open_list_(open_list) {}

void day_sheet_model::set_rows(result_set rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int day_sheet_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.row_count();
}

int day_sheet_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : day_sheet_column_count;
}

QVariant day_sheet_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.row_count())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        const QString field = QLatin1String(day_sheet_columns[index.column()].field);
        const QVariant value = rows_.value(row, field);
        if (field == QLatin1String("a_time"))
            return value.toDateTime().time().toString(QStringLiteral("hh:mm AP"));
        if (field == QLatin1String("dob"))
            return value.toDateTime().date().toString(QStringLiteral("MM/dd/yyyy"));
        return value.toString();
    }
    case Qt::BackgroundRole:
        return rows_.value(row, QStringLiteral("second_color")).toInt() == 1 ? shared_row_background
                                                                             : QColor(Qt::white);
    case Qt::ForegroundRole:
        if (open_list_ && rows_.value(row, QStringLiteral("status")).toInt() == 2)
            return checked_in_text;
        return QColor(Qt::black);
    default:
        return {};
    }
}

QVariant day_sheet_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < day_sheet_column_count)
        return QLatin1String(day_sheet_columns[section].caption);
    return {};
}

TDoctor_appointment day_sheet_model::appointment_at(int row) const {
    TDoctor_appointment appointment;
    appointment.patient_id = rows_.value(row, QStringLiteral("patient_id")).toInt();
    appointment.doctor_id = rows_.value(row, QStringLiteral("doctor_id")).toInt();
    appointment.a_date = rows_.value(row, QStringLiteral("a_date")).toDateTime().date();
    appointment.a_time = rows_.value(row, QStringLiteral("a_time")).toDateTime().time();
    return appointment;
}

QString day_sheet_model::comments_at(int row) const {
    return rows_.value(row, QStringLiteral("comments")).toString();
}

TDay_sheets_panel::TDay_sheets_panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_day_sheets"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    CheckBox_open_ = new QCheckBox(QStringLiteral("Open"), this);
    CheckBox_open_->setObjectName(QStringLiteral("CheckBox_open"));
    DateTimePicker_day_ = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker_day_->setObjectName(QStringLiteral("DateTimePicker_day_sheets"));
    DateTimePicker_day_->setCalendarPopup(true);
    CheckBox_all_permisible_ = new QCheckBox(QStringLiteral("All Permisible Patients"), this);
    CheckBox_all_permisible_->setObjectName(QStringLiteral("CheckBox_all_permisible"));
    auto* refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_button->setObjectName(QStringLiteral("Button_refresh"));
    bar->addWidget(CheckBox_open_);
    bar->addWidget(DateTimePicker_day_);
    bar->addWidget(CheckBox_all_permisible_);
    bar->addStretch();
    bar->addWidget(refresh_button);
    layout->addLayout(bar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    open_model_ = new day_sheet_model(true, this);
    closed_model_ = new day_sheet_model(false, this);
    for (auto [grid, model, name] : {std::tuple{&DBGrid_open_, open_model_, "DBGrid_open"},
                                     std::tuple{&DBGrid_closed_, closed_model_, "DBGrid_closed"}}) {
        *grid = new QTableView(splitter);
        (*grid)->setObjectName(QLatin1String(name));
        (*grid)->setModel(model);
        (*grid)->setSelectionBehavior(QAbstractItemView::SelectRows);
        (*grid)->setSelectionMode(QAbstractItemView::SingleSelection);
        (*grid)->setEditTriggers(QAbstractItemView::NoEditTriggers);
        (*grid)->verticalHeader()->hide();
        QFont font = (*grid)->font();
        font.setPointSize(13);
        (*grid)->setFont(font);
        for (int column = 0; column < day_sheet_column_count; ++column)
            (*grid)->setColumnWidth(column, day_sheet_columns[column].width);
        day_sheet_model* const chosen = model;
        connect(*grid, &QTableView::doubleClicked, this,
                [this, chosen](const QModelIndex& index) { row_activated(chosen, index); });
    }
    DBGrid_closed_->setColumnWidth(3, 96);
    layout->addWidget(splitter, 1);

    connect(CheckBox_open_, &QCheckBox::toggled, this, [this] { list_day(); });
    connect(CheckBox_all_permisible_, &QCheckBox::toggled, this, [this] { list_day(); });
    connect(DateTimePicker_day_, &QDateEdit::dateChanged, this, [this] { list_day(); });
    connect(refresh_button, &QPushButton::clicked, this, &TDay_sheets_panel::refresh);
}

void TDay_sheets_panel::set_database(gateway_connection& database, int doctor_id) {
    database_ = &database;
    doctor_id_ = doctor_id;
}

void TDay_sheets_panel::set_open(bool open) {
    CheckBox_open_->setChecked(open);
}

void TDay_sheets_panel::set_day(const QDate& day) {
    DateTimePicker_day_->setDate(day);
}

void TDay_sheets_panel::refresh() {
    if (!CheckBox_open_->isChecked())
        return;
    CheckBox_open_->setChecked(false);
    CheckBox_open_->setChecked(true);
}

void TDay_sheets_panel::list_day() {
    open_model_->set_rows({});
    closed_model_->set_rows({});
    if (!CheckBox_open_->isChecked() || !database_)
        return;
    const QDate day = DateTimePicker_day_->date();
    const bool all = CheckBox_all_permisible_->isChecked();
    result_set rows;
    QString reason;
    if (!load_day_sheet(*database_, doctor_id_, day, appointment_status_open_list, all, rows,
                        reason)) {
        const QSignalBlocker quiet(CheckBox_open_);
        CheckBox_open_->setChecked(false);
        qWarning("%s", qPrintable(reason));
        if (is_permission_refusal(reason)) {
            show_warning(QStringLiteral("You do not have permission for this option."));
            return;
        }
        show_warning(reason);
    } else {
        open_model_->set_rows(std::move(rows));
        if (open_model_->rowCount() > 0)
            DBGrid_open_->selectRow(0);
    }
    if (!load_day_sheet(*database_, doctor_id_, day, appointment_status_closed, all, rows,
                        reason)) {
        qWarning("%s", qPrintable(reason));
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("You do not have permission for this option.")
                         : reason);
        return;
    }
    closed_model_->set_rows(std::move(rows));
    if (closed_model_->rowCount() > 0)
        DBGrid_closed_->selectRow(0);
}

void TDay_sheets_panel::row_activated(day_sheet_model* model, const QModelIndex& index) {
    if (model->rowCount() == 0 || !index.isValid()) {
        show_information(QStringLiteral("Please select an Appointment."));
        return;
    }
    emit appointment_chosen(model->appointment_at(index.row()), model->comments_at(index.row()));
}

} // namespace quillchart
