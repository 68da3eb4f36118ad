/*
 * Lists a user's open bills in a table, shows the selected bill's detail text and handwritten
 * note, and runs the commands on that bill. open_billing_list reads the rows from a stored
 * procedure into the model, hides every column except the three named ones and selects the first
 * row. Each change of the current row calls show_billing_detail, which reads the bill into
 * work_bill_ and emits detail_shown. The billing-process window follows that signal and moves the
 * panel's own selection, so the panel alone holds the current bill. The printing, billing-process
 * and billing-form steps go through std::function members set in the constructor, which tests can
 * replace.
 */
#include "billing/billing_panel_unit.h"

#include "billing/billing_print_unit.h"
#include "billing/billing_windows_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "common/result_table_model_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// The list's three columns under the captions users read; the other columns stay hidden.
class billing_list_model : public result_table_model {
public:
    using result_table_model::result_table_model;

    // Only the horizontal display captions of the three shown columns are renamed, matched by
    // result column name regardless of case: a column named "START_TIME" gets "Date Time". Any
    // other section or role falls through to the base model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString column = result().column_names().value(section).toLower();
            if (column == QLatin1String("last_name"))
                return QStringLiteral("Last Name");
            if (column == QLatin1String("first_name"))
                return QStringLiteral("First Name");
            if (column == QLatin1String("start_time"))
                return QStringLiteral("Date Time");
        }
        return result_table_model::headerData(section, orientation, role);
    }

    // For start_time, the display text joins the short date and short time texts with a space.
    // Other roles of that column, and every other column, keep the base model's value.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && result().column_names().value(index.column()).toLower() ==
                                           QLatin1String("start_time")) {
            const QDateTime start = result().value(index.row(), index.column()).toDateTime();
            return short_date_text(start.date()) + QLatin1Char(' ') + short_time_text(start.time());
        }
        return result_table_model::data(index, role);
    }
};

// The message given when Delete, Set as Billed or Billing Process is used without a selected row;
// Edit Info words its own message differently.
const QString select_a_bill = QStringLiteral("Please select the Billing Information.");

} // namespace

TBilling_panel::TBilling_panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_billing"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CheckBox_open_refresh = new QCheckBox(QStringLiteral("Open/Refresh"), this);
    CheckBox_open_refresh->setObjectName(QStringLiteral("CheckBox_open_refresh"));
    CheckBox_include_date = new QCheckBox(this);
    CheckBox_include_date->setObjectName(QStringLiteral("CheckBox_include_date"));
    CheckBox_include_date->setToolTip(QStringLiteral("Only the bills of this day"));
    DateTimePicker_billing = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker_billing->setObjectName(QStringLiteral("DateTimePicker_billing"));
    DateTimePicker_billing->setDisplayFormat(short_date_format());
    DateTimePicker_billing->setCalendarPopup(true);
    Button_set_as_billed = new QPushButton(QStringLiteral("&Set as Billed"), this);
    Button_set_as_billed->setObjectName(QStringLiteral("Button_set_as_billed"));
    Button_edit_info = new QPushButton(QStringLiteral("&Edit Info"), this);
    Button_edit_info->setObjectName(QStringLiteral("Button_edit_info"));
    Button_delete = new QPushButton(QStringLiteral("&Delete"), this);
    Button_delete->setObjectName(QStringLiteral("Button_delete"));
    for (QWidget* control : std::initializer_list<QWidget*>{
             CheckBox_open_refresh, CheckBox_include_date, DateTimePicker_billing})
        top->addWidget(control);
    top->addStretch(1);
    Button_print_billing_info = new QPushButton(QStringLiteral("&Print Billing Info"), this);
    Button_print_billing_info->setObjectName(QStringLiteral("Button_print_billing_info"));
    Button_billing_process = new QPushButton(QStringLiteral("&Billing Process"), this);
    Button_billing_process->setObjectName(QStringLiteral("Button_billing_process"));
    for (QWidget* control : std::initializer_list<QWidget*>{
             Button_set_as_billed, Button_billing_process, Button_edit_info, Button_delete,
             Button_print_billing_info})
        top->addWidget(control);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    Grid_billing = new QTableView(splitter);
    Grid_billing->setObjectName(QStringLiteral("Grid_billing"));
    model_ = new billing_list_model(this);
    Grid_billing->setModel(model_);
    Grid_billing->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_billing->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_billing->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_billing->verticalHeader()->hide();
    // Every change of the current row, including the select_row(0) done after a load, reads that
    // bill's detail again.
    connect(Grid_billing->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_billing_detail(); });
    auto* detail = new QSplitter(Qt::Vertical, splitter);
    detail_splitter_ = detail;
    Memo_detail = new QPlainTextEdit(detail);
    Memo_detail->setObjectName(QStringLiteral("Memo_detail"));
    Memo_detail->setReadOnly(true);
    Ink_view_billing = new ink::TInk_view_panel(detail);
    Ink_view_billing->setObjectName(QStringLiteral("Ink_view_billing"));
    Ink_view_billing->setMinimumHeight(40);
    detail->setStretchFactor(0, 1);
    detail->setStretchFactor(1, 0);
    // The splitter is not laid out yet at this point, so set_ink_view_height sizes it to at least
    // the note height plus 200.
    set_ink_view_height(ink_view_height_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    // The default printing asks for a printer first; a cancelled dialog prints nothing, and a
    // failed print is reported.
    print_text = [this](const QString& text) {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (!print_billing_info(printer, text))
            report_billing_failure(QStringLiteral("Unable to print the billing information."));
    };
    connect(Button_print_billing_info, &QPushButton::clicked, this,
            [this] { Button_print_billing_infoClick(); });
    connect(Button_billing_process, &QPushButton::clicked, this,
            [this] { Button_billing_processClick(); });
    // The default runs the billing-process window modally.
    run_billing_process = [](TForm_small_billing_window& window) { window.exec(); };
    // The default dereferences database_ only when called, so set_database must have run before
    // the form is opened.
    run_billing_form = [this](billing_form_request& request) {
        return open_billing_form(this, *database_, user_, request);
    };
    // Connected to clicked rather than toggled, so the setChecked calls inside open_billing_list
    // do not reopen or close the list again.
    connect(CheckBox_open_refresh, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            open_billing_list();
        else
            close_billing_list();
    });
    // A new date reloads only when the list is open and narrowed to a day; otherwise the date has
    // no effect on the rows.
    connect(DateTimePicker_billing, &QDateEdit::dateChanged, this, [this] {
        if (CheckBox_include_date->isChecked() && list_open_)
            open_billing_list();
    });
    // Ticking or unticking the day filter reloads an open list with the new filter.
    connect(CheckBox_include_date, &QCheckBox::toggled, this, [this] {
        if (list_open_)
            open_billing_list();
    });
    connect(Button_set_as_billed, &QPushButton::clicked, this, [this] { finish_billing(); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { delete_billing(); });
    connect(Button_edit_info, &QPushButton::clicked, this, [this] { Button_edit_infoClick(); });
}

// The connection is kept by pointer, so it must outlive the panel's use of it. Delete is hidden in
// claimbridge, and Billing Process is shown only in frontdesk.
void TBilling_panel::set_database(gateway_connection& database, const TUser& user,
                                  billing_program program) {
    database_ = &database;
    user_ = user;
    program_ = program;
    Button_delete->setVisible(program != billing_program::claimbridge);
    Button_billing_process->setVisible(program == billing_program::frontdesk);
}

// The height is clamped to the view's minimum of 40, and the memo gets the rest of the splitter.
// Example: a height of 30 becomes 40; with a splitter 150 tall the total is max(150, 240) = 240,
// giving sizes {200, 40}.
void TBilling_panel::set_ink_view_height(int height) {
    ink_view_height_ = std::max(40, height);
    const int total = std::max(detail_splitter_->height(), ink_view_height_ + 200);
    detail_splitter_->setSizes({total - ink_view_height_, ink_view_height_});
}

int TBilling_panel::ink_view_height() const {
    // While the panel is shown, the height is read from the splitter, so a height the user dragged
    // is what gets stored; while hidden, the last value set is returned.
    return isVisible() ? detail_splitter_->sizes().value(1) : ink_view_height_;
}

int TBilling_panel::row_count() const {
    // A closed list counts as empty.
    return list_open_ ? model_->rowCount() : 0;
}

const result_set& TBilling_panel::rows() const {
    return model_->result();
}

int TBilling_panel::current_row() const {
    return Grid_billing->currentIndex().row();
}

bool TBilling_panel::has_row() const {
    // A row is usable only when the list is open, has rows and has a current index; with no
    // current index current_row gives -1.
    return list_open_ && model_->rowCount() > 0 && current_row() >= 0;
}

void TBilling_panel::select_row(int row) {
    // The current cell must be a shown one: the key columns are hidden.
    const int shown = std::max(0, rows().column_index(QStringLiteral("last_name")));
    Grid_billing->setCurrentIndex(model_->index(row, shown));
}

// The list is always closed first, so a failed read leaves it empty. Without a database the call
// returns false and shows nothing.
bool TBilling_panel::open_billing_list() {
    close_billing_list();
    if (!database_)
        return false;
    result_set found;
    QString reason;
    if (!database_->open_query(
            sp_bill_select_list_to_show_in_desktop_call(user_.user_id, user_.user_type,
                                                        CheckBox_include_date->isChecked(),
                                                        DateTimePicker_billing->date()),
            found, QStringLiteral("Unable to show billing information.\r\nReason: "), reason)) {
        // The box is unticked here so that it does not claim an open list after a failed read.
        CheckBox_open_refresh->setChecked(false);
        report_billing_failure(reason);
        return false;
    }
    model_->set_result(std::move(found));
    // The column hiding is done again on every load, because the columns come from each result.
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString name = rows().column_names().value(column).toLower();
        Grid_billing->setColumnHidden(column, name != QLatin1String("last_name") &&
                                                  name != QLatin1String("first_name") &&
                                                  name != QLatin1String("start_time"));
    }
    // The flag must be set before select_row: the detail read triggered by the selection checks
    // has_row, which needs an open list.
    list_open_ = true;
    // This keeps the box ticked when the list is opened by code, as by reopen or a change of date;
    // setChecked does not send clicked.
    CheckBox_open_refresh->setChecked(true);
    if (model_->rowCount() > 0)
        select_row(0);
    return true;
}

void TBilling_panel::close_billing_list() {
    // Clears the rows and both detail views; the rows stay empty until the next open.
    list_open_ = false;
    model_->set_result(result_set());
    Memo_detail->clear();
    Ink_view_billing->clear_view();
}

void TBilling_panel::show_billing_detail() {
    // The views are cleared first, so a failed read never leaves the previous bill on screen.
    Memo_detail->clear();
    Ink_view_billing->clear_view();
    if (!has_row() || !database_) {
        // The signal is still sent with no row, so the billing-process window clears its copy too.
        emit detail_shown();
        return;
    }
    const int row = current_row();
    // Both keys come from hidden columns of the current row.
    const int bill_id = rows().value(row, QStringLiteral("bill_id")).toInt();
    const int patient_id = rows().value(row, QStringLiteral("patient_id")).toInt();
    billing_detail detail;
    QString reason;
    // Fills work_bill_ with the bill as well as the detail text. Every later command on the bill
    // (edit, note drawing, the billing-process window) reads work_bill_.
    if (!read_billing_detail(*database_, bill_id, patient_id, detail_mode::billing_list, work_bill_,
                             detail, reason)) {
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        // A refused permission gets a fixed sentence; any other failure shows the reason itself in
        // the memo.
        Memo_detail->setPlainText(
            is_permission_refusal(reason)
                ? QStringLiteral("You do not have permission for this option.")
                : reason);
        return;
    }
    Memo_detail->setPlainText(detail.text);
    Memo_detail->moveCursor(QTextCursor::Start);
    // The signal goes out once the memo holds the text and work_bill_ holds the bill, but before
    // the note is drawn. The follower draws the note itself.
    emit detail_shown();
    // A note is drawn only when the bill was found, is marked _ink and has a stored note.
    // note_is_ink chooses between ink strokes and a picture; if it cannot be drawn, the view's
    // message is shown.
    if (detail.found && work_bill_._ink && !work_bill_.note_stream.isEmpty()) {
        QString message;
        const bool shown =
            work_bill_.note_is_ink
                ? Ink_view_billing->show_ink(ink::bytes_of(work_bill_.note_stream), message)
                : Ink_view_billing->show_picture(work_bill_.note_picture, false, message);
        if (!shown)
            show_information(message);
    } else if (!detail.picture_failure.isEmpty()) {
        show_information(detail.picture_failure);
    }
}

void TBilling_panel::reopen() {
    // Reading the list again puts the selection back on the first row.
    open_billing_list();
}

bool TBilling_panel::delete_billing() {
    // Deletion needs a row and a yes answer. Only the patient and bill ids of the current row are
    // given to the delete.
    if (!has_row()) {
        show_information(select_a_bill);
        return false;
    }
    if (messages().ask(QStringLiteral("You will delete the selected Billing information,\r\n"
                                      "Do you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return false;
    TBill bill;
    bill.patient_id = rows().value(current_row(), QStringLiteral("patient_id")).toInt();
    bill.bill_id = rows().value(current_row(), QStringLiteral("bill_id")).toInt();
    QString reason;
    if (!bill.delete_bill(*database_, reason)) {
        report_billing_failure(reason);
        return false;
    }
    reopen();
    return true;
}

bool TBilling_panel::finish_billing() {
    if (!has_row()) {
        show_information(select_a_bill);
        return false;
    }
    if (messages().ask(QStringLiteral("Are you sure you want finish with this billing?"),
                       Question::yes_no) != Answer::yes)
        return false;
    // work_bill_ is cleared first, so only the two keys set next go into set_as_billed, and none
    // of the fields left by the detail read.
    work_bill_.clear();
    work_bill_.patient_id = rows().value(current_row(), QStringLiteral("patient_id")).toInt();
    work_bill_.bill_id = rows().value(current_row(), QStringLiteral("bill_id")).toInt();
    QString reason;
    // On success the list is read again, and the first row's detail replaces work_bill_.
    if (!work_bill_.set_as_billed(*database_, reason)) {
        report_billing_failure(reason);
        return false;
    }
    reopen();
    return true;
}

void TBilling_panel::Button_billing_processClick() {
    if (!has_row()) {
        show_information(select_a_bill);
        return;
    }
    // The top-level window is hidden while the small window runs, unless the panel is itself
    // top-level: hiding it then would hide the list the small window navigates.
    QWidget* main_window = window();
    // The window lives on the stack with no parent. Its destructor writes the note height back to
    // the panel when this method returns.
    TForm_small_billing_window small(*this);
    if (main_window != this)
        main_window->hide();
    run_billing_process(small);
    if (main_window != this)
        main_window->show();
}

TForm_small_billing_window::TForm_small_billing_window(TBilling_panel& panel, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), panel_(panel) {
    setObjectName(QStringLiteral("Form_small_billing_window"));
    setWindowTitle(QStringLiteral("Quillchart - Billing Process"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    auto* navigator = new QHBoxLayout;
    const std::pair<const char*, void (TForm_small_billing_window::*)()> moves[] = {
        {"|<", &TForm_small_billing_window::go_first},
        {"<", &TForm_small_billing_window::go_prior},
        {">", &TForm_small_billing_window::go_next},
        {">|", &TForm_small_billing_window::go_last}};
    // Each navigator button calls the member paired with its caption. autoDefault is off so that
    // Enter does not press a focused arrow.
    for (const auto& [caption, move] : moves) {
        auto* button = new QPushButton(QLatin1String(caption), this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, move);
        navigator->addWidget(button);
    }
    navigator->addStretch(1);
    layout->addLayout(navigator);
    Memo_detail = new QPlainTextEdit(this);
    Memo_detail->setObjectName(QStringLiteral("Memo_detail"));
    Memo_detail->setReadOnly(true);
    layout->addWidget(Memo_detail, 1);
    Ink_view = new ink::TInk_view_panel(this);
    Ink_view->setObjectName(QStringLiteral("Ink_view"));
    // The note view starts at the height kept on the panel from the last opening.
    Ink_view->setFixedHeight(panel.billing_process_ink_height);
    layout->addWidget(Ink_view);
    auto* buttons = new QHBoxLayout;
    Button_set_as_billed = new QPushButton(QStringLiteral("&Set as Billed"), this);
    Button_set_as_billed->setObjectName(QStringLiteral("Button_set_as_billed"));
    buttons->addWidget(Button_set_as_billed);
    buttons->addWidget(new QLabel(QStringLiteral("Opacity"), this));
    TrackBar_opacity = new QSlider(Qt::Horizontal, this);
    TrackBar_opacity->setObjectName(QStringLiteral("TrackBar_opacity"));
    // The lowest setting, 150, still leaves the window about 59% opaque.
    TrackBar_opacity->setRange(150, 255);
    buttons->addWidget(TrackBar_opacity, 1);
    Button_close = new QPushButton(QStringLiteral("&Close"), this);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);
    resize(520, 560);

    connect(TrackBar_opacity, &QSlider::valueChanged, this,
            &TForm_small_billing_window::set_opacity);
    // setValue sends valueChanged when it moves the slider; the direct call applies 240 either
    // way.
    TrackBar_opacity->setValue(240);
    set_opacity(240);
    connect(Button_set_as_billed, &QPushButton::clicked, this,
            &TForm_small_billing_window::Button_set_as_billedClick);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    // A move made through the panel, whether by the navigator or after Set as Billed, updates this
    // window through detail_shown.
    connect(&panel_, &TBilling_panel::detail_shown, this, &TForm_small_billing_window::follow);
    follow();
}

TForm_small_billing_window::~TForm_small_billing_window() {
    // Stored on the panel, so the next opening starts with the same height.
    panel_.billing_process_ink_height = Ink_view->height();
}

void TForm_small_billing_window::follow() {
    // The panel's memo text is copied as it stands, whether it holds a bill, a failure reason or
    // nothing.
    Memo_detail->setPlainText(panel_.Memo_detail->toPlainText());
    Memo_detail->moveCursor(QTextCursor::Start);
    Ink_view->clear_view();
    const TBill& bill = panel_.work_bill();
    // An empty panel memo means no bill is shown, so no note is drawn even if work_bill_ still
    // holds one.
    if (panel_.Memo_detail->toPlainText().isEmpty() || !bill._ink || bill.note_stream.isEmpty())
        return;
    QString message;
    if (bill.note_is_ink)
        Ink_view->show_ink(ink::bytes_of(bill.note_stream), message);
    else
        Ink_view->show_picture(bill.note_picture, false, message);
}

void TForm_small_billing_window::go_first() {
    if (panel_.row_count() > 0)
        panel_.select_row(0);
}

void TForm_small_billing_window::go_prior() {
    if (panel_.current_row() > 0)
        panel_.select_row(panel_.current_row() - 1);
}

void TForm_small_billing_window::go_next() {
    // A current row of -1 selects row 0, since 0 < row_count. With 5 rows and row 4 current, 5 < 5
    // fails and the selection stays.
    if (panel_.current_row() + 1 < panel_.row_count())
        panel_.select_row(panel_.current_row() + 1);
}

void TForm_small_billing_window::go_last() {
    if (panel_.row_count() > 0)
        panel_.select_row(panel_.row_count() - 1);
}

// The window stays shown: hiding a modal window would end it, and the question comes on top.
void TForm_small_billing_window::Button_set_as_billedClick() {
    // finish_billing asks and, on success, reads the list again. follow then refreshes this window
    // from the panel whatever the answer or outcome.
    panel_.finish_billing();
    follow();
}

void TForm_small_billing_window::set_opacity(int value) {
    // The slider's 150–255 maps to window opacity: 240 gives 240 / 255 ≈ 0.94.
    setWindowOpacity(value / 255.0);
}

void TBilling_panel::Button_print_billing_infoClick() {
    const QString text = Memo_detail->toPlainText();
    // A memo holding only whitespace prints nothing.
    if (!text.trimmed().isEmpty())
        print_text(text);
}

void TBilling_panel::Button_edit_infoClick() {
    if (!has_row()) {
        show_information(QStringLiteral("Please select a Billing information"));
        return;
    }
    const int row = current_row();
    // work_bill_ can be left from another bill, for example after a failed read. It is read again
    // when its id differs from the selected row's, so the form opens on the selected bill.
    if (work_bill_.bill_id != rows().value(row, QStringLiteral("bill_id")).toInt())
        show_billing_detail();
    billing_form_request request;
    request.patient_id = rows().value(row, QStringLiteral("patient_id")).toInt();
    request.first_name = rows().value(row, QStringLiteral("first_name")).toString();
    request.middle_name = rows().value(row, QStringLiteral("middle_name")).toString();
    request.last_name = rows().value(row, QStringLiteral("last_name")).toString();
    request.edit = true;
    // With read_only set, only "&Save && Exit" saves in the form. request.bill points at
    // work_bill_, so the form writes the new closed_at into it.
    request.read_only = true;
    request.bill = &work_bill_;
    request.comments = work_bill_.comments;
    request.program = program_;
    // After a save, the detail is read again, so the memo and note show the corrected bill.
    if (run_billing_form(request))
        show_billing_detail();
}

} // namespace quillchart
