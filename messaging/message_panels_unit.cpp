/*
 * Builds and drives the floating messaging panels on a host window: a send panel that takes pen or
 * keyboard input, an inbox panel with a grid and a viewer, the inbox indicator buttons and the
 * Send Message label. start_thread connects the check thread's check_done, queued, to
 * check_finished, which updates the indicators and shows high-priority alerts. Panel places are
 * stored in the data module's configuration when a panel is dragged or collapsed, and read back
 * through expanded_panel_position. One event filter, installed on the window, label, titles and
 * panels, handles resizing, title clicks and dragging.
 */
#include "messaging/message_panels_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "ink/ink_panel_unit.h"
#include "ink/ink_payload.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

namespace quillchart {

namespace {

// Shown in place of the server's text whenever is_permission_refusal matches a reason.
const QString permission_text = QStringLiteral("You do not have permission for this option.");

// The inbox indicator: a tray, with a letter in it when full.
QIcon tray_icon(bool full) {
    // Drawn at 32×24, the icon size the indicators use; the full variant adds a letter shape above
    // the tray and colours the tray orange.
    QPixmap pixmap(32, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    if (full) {
        painter.setBrush(QColor(0xFF, 0xF4, 0xC0));
        painter.drawRect(QRectF(8, 2, 16, 12));
        painter.drawLine(QPointF(8, 2), QPointF(16, 9));
        painter.drawLine(QPointF(24, 2), QPointF(16, 9));
    }
    painter.setBrush(full ? QColor(0xF2, 0x80, 0x30) : QColor(0xB0, 0xB0, 0xB0));
    painter.drawPolygon(
        QPolygonF({QPointF(2, 12), QPointF(30, 12), QPointF(28, 22), QPointF(4, 22)}));
    return QIcon(pixmap);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    auto* made = new QLabel(caption, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

bool row_shows_unread(int msg_status, const QDateTime& msg_date_time,
                      const QList<QDateTime>& viewed_sent_times,
                      const QList<QDateTime>& viewed_at_times, const QDateTime& now) {
    // Only new and alerted messages can show as unread; viewed messages and any other status never
    // do.
    if (msg_status != msg_state::is_new && msg_status != msg_state::alerted)
        return false;
    // A message viewed in this session stays highlighted for 5 s after viewing: viewed 3000 ms ago
    // gives true, 6000 ms ago gives false. Messages are matched by sent date-time, and one missing
    // from the lists keeps its row unread.
    const qsizetype index = viewed_sent_times.indexOf(msg_date_time);
    if (index < 0 || index >= viewed_at_times.size())
        return true;
    return viewed_at_times.at(index).msecsTo(now) <= 5000;
}

QPoint dragged_panel_position(const QPoint& wanted, const QSize& window) {
    // Keeps the panel reachable: the top stays between 35 and 100 above the window's bottom, and
    // the left between -400 and 100 short of the right edge. In an 800×600 window a wanted (900,
    // 10) becomes (700, 35); in a window under 135 high, max wins and the top is 35.
    const int top = std::max(35, std::min(wanted.y(), window.height() - 100));
    const int left = std::max(-400, std::min(wanted.x(), window.width() - 100));
    return {left, top};
}

QPoint expanded_panel_position(const QPoint& stored, const QSize& panel, const QSize& window) {
    QPoint place = stored;
    // A stored place that puts the panel below or right of the window, or that leaves less than 10
    // pixels of it past the top or left edge, is reset to 100 on that axis; e.g. y 700 in a
    // 600-high window becomes 100 while x stays.
    if (place.y() > window.height() || place.y() + panel.height() < 10)
        place.setY(100);
    if (place.x() > window.width() || place.x() + panel.width() < 10)
        place.setX(100);
    return place;
}

TMessage_panels::TMessage_panels(QWidget* window, TDataModule1& data_module, message_input input,
                                 Tlogs* logs)
    : QObject(window), window_(window), data_module_(data_module), input_(input), logs_(logs) {
    inbox.user_id = data_module.user.user_id;
    // Order matters: the indicators, label and panels must exist before place_strip moves them and
    // before the filter can see a resize; recipients load last and may show a warning.
    build_indicators();
    build_message_panel(input);
    build_inbox_panel();
    place_strip();
    window_->installEventFilter(this);
    load_recipients();
}

void TMessage_panels::place_strip() {
    // The strip sits at the window's top right, left of the corner buttons, so that it never
    // covers the page control's tabs whatever the window's width.
    const int label_left = std::max(scaled(654), window_->width() - scaled(96) - scaled(140));
    Label_send_message->move(label_left, scaled(5));
    for (QToolButton* indicator : {Image_inbox_empty, Image_inbox_full})
        indicator->move(label_left - indicator->width() - scaled(8), scaled(3));
    // Raising puts the strip above its sibling widgets on the window.
    Label_send_message->raise();
    Image_inbox_empty->raise();
    Image_inbox_full->raise();
}

TMessage_panels::~TMessage_panels() = default;

int TMessage_panels::scaled(int pixels) const {
    const QScreen* screen = window_->screen();
    // Sizes are written for 96 dpi, so at 144 dpi scaled(100) is 150; 96 is assumed when the
    // window has no screen.
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return int(pixels * dpi / 96.0);
}

void TMessage_panels::log_error(const QString& text) const {
    // Without a log the text is dropped; the callers still show their message boxes.
    if (logs_)
        logs_->write_log(text, log_type::error);
}

void TMessage_panels::report_failure(const QString& reason, bool show_when_not_permission,
                                     const QString& permission_message) {
    log_error(reason);
    // A permission refusal is always shown, with the given text or the default one; any other
    // reason is logged and shown only when show_when_not_permission is set.
    if (is_permission_refusal(reason))
        show_warning(permission_message.isEmpty() ? permission_text : permission_message);
    else if (show_when_not_permission)
        show_warning(reason);
}

void TMessage_panels::build_indicators() {
    Image_inbox_empty = new QToolButton(window_);
    Image_inbox_empty->setObjectName(QStringLiteral("Image_inbox_empty"));
    Image_inbox_empty->setIcon(tray_icon(false));
    Image_inbox_empty->setToolTip(QStringLiteral("Inbox"));
    Image_inbox_full = new QToolButton(window_);
    Image_inbox_full->setObjectName(QStringLiteral("Image_inbox_full"));
    Image_inbox_full->setIcon(tray_icon(true));
    Image_inbox_full->setToolTip(QStringLiteral("Inbox: new messages"));
    // Both indicators start hidden and appear only after a successful check for a user kind that
    // shows them.
    for (QToolButton* indicator : {Image_inbox_empty, Image_inbox_full}) {
        indicator->setIconSize(QSize(32, 24));
        indicator->setAutoRaise(true);
        indicator->setGeometry(scaled(550), scaled(5), scaled(40), scaled(28));
        indicator->hide();
        connect(indicator, &QToolButton::clicked, this, &TMessage_panels::toggle_inbox_panel);
    }
}

void TMessage_panels::build_message_panel(message_input input) {
    Label_send_message = label(window_, "Label_send_message", QStringLiteral("Send Message"));
    Label_send_message->setFrameShape(QFrame::Panel);
    Label_send_message->setAlignment(Qt::AlignCenter);
    Label_send_message->setCursor(Qt::PointingHandCursor);
    Label_send_message->setGeometry(scaled(654), scaled(5), scaled(96), scaled(22));
    // The filter turns a mouse release on this label into toggle_message_panel.
    Label_send_message->installEventFilter(this);

    Panel_msg = new QFrame(window_);
    Panel_msg->setObjectName(QStringLiteral("Panel_msg"));
    // The tag tells the drag handler which pair of configuration fields stores this panel's place:
    // 1 for send, 0 for inbox.
    Panel_msg->setProperty("tag", 1);
    Panel_msg->setFrameShape(QFrame::Panel);
    Panel_msg->setFrameShadow(QFrame::Raised);
    Panel_msg->setAutoFillBackground(true);
    Panel_msg->resize(scaled(475), scaled(382));
    Panel_msg->installEventFilter(this);
    Panel_msg->hide();

    // The child geometries below are unscaled pixels measured from this width, so only the panel's
    // outer size follows the dpi.
    const int w = Panel_msg->width();
    auto* title = label(Panel_msg, "Label_msg_title", QStringLiteral("Send Message"));
    title->setGeometry(8, 4, w - 48, 22);
    title->setCursor(Qt::PointingHandCursor);
    title->installEventFilter(this);
    auto* close = button(Panel_msg, "Button_close_msg", QStringLiteral("X"));
    close->setGeometry(w - 32, 4, 24, 22);
    connect(close, &QPushButton::clicked, this, &TMessage_panels::Button_cancelClick);

    label(Panel_msg, "Label_send_to", QStringLiteral("Send To"))->setGeometry(8, 32, 70, 22);
    ComboBox_send_to = new QComboBox(Panel_msg);
    ComboBox_send_to->setObjectName(QStringLiteral("ComboBox_send_to"));
    ComboBox_send_to->setGeometry(80, 32, 220, 24);
    label(Panel_msg, "Label_priority", QStringLiteral("Prority"))->setGeometry(310, 32, 50, 22);
    ComboBox_priority = new QComboBox(Panel_msg);
    ComboBox_priority->setObjectName(QStringLiteral("ComboBox_priority"));
    ComboBox_priority->addItems({QStringLiteral("Normal"), QStringLiteral("High")});
    ComboBox_priority->setGeometry(362, 32, w - 370, 24);

    label(Panel_msg, "Label_subject_caption", QStringLiteral("Subject"))
        ->setGeometry(8, 62, 70, 22);
    Ink_Input_Panel_subject = new ink::TInk_Input_Panel(Panel_msg);
    Ink_Input_Panel_subject->setObjectName(QStringLiteral("Ink_Input_Panel_subject"));
    Ink_Input_Panel_subject->setGeometry(80, 60, w - 120, 30);
    auto* clear_subject = ink::make_clear_button(
        Ink_Input_Panel_subject, QStringLiteral("Button_clear_subject"), Panel_msg, 24);
    clear_subject->setGeometry(w - 34, 63, 24, 24);
    clear_subject->show();

    Ink_Input_Panel_body = new ink::TInk_Input_Panel(Panel_msg);
    Ink_Input_Panel_body->setObjectName(QStringLiteral("Ink_Input_Panel_body"));
    // The body runs from y 96 to 44 above the bottom, leaving room for the button row at height −
    // 38.
    Ink_Input_Panel_body->setGeometry(8, 96, w - 16, Panel_msg->height() - 96 - 44);

    CheckBox_ink = new QCheckBox(QStringLiteral("Ink"), Panel_msg);
    CheckBox_ink->setObjectName(QStringLiteral("CheckBox_ink"));
    const int bottom = Panel_msg->height() - 38;
    CheckBox_ink->setGeometry(8, bottom, 50, 28);
    Button_pen = button(Panel_msg, "Button_pen", QStringLiteral("Pen"));
    Button_pen->setCheckable(true);
    Button_pen->setGeometry(60, bottom, 50, 28);
    Button_eraser = button(Panel_msg, "Button_eraser", QStringLiteral("Eraser"));
    Button_eraser->setCheckable(true);
    Button_eraser->setGeometry(112, bottom, 60, 28);
    Button_clear = button(Panel_msg, "Button_clear", QStringLiteral("Clear"));
    Button_clear->setGeometry(174, bottom, 60, 28);
    Button_send = button(Panel_msg, "Button_send", QStringLiteral("Send"));
    Button_send->setGeometry(w - 168, bottom, 76, 28);
    Button_cancel = button(Panel_msg, "Button_cancel", QStringLiteral("Cancel"));
    Button_cancel->setGeometry(w - 86, bottom, 76, 28);

    connect(Button_send, &QPushButton::clicked, this, &TMessage_panels::Button_sendClick);
    connect(Button_cancel, &QPushButton::clicked, this, &TMessage_panels::Button_cancelClick);
    connect(Button_clear, &QPushButton::clicked, this, &TMessage_panels::Button_clearClick);
    connect(CheckBox_ink, &QCheckBox::clicked, this, &TMessage_panels::CheckBox_inkClick);
    // The pen and eraser buttons act only when the body currently has an ink canvas; they switch
    // its editing mode and keep the two buttons exclusive.
    connect(Button_pen, &QPushButton::clicked, this, [this] {
        if (auto* canvas = Ink_Input_Panel_body->ink_control()) {
            canvas->set_editing_mode(ink::EditingMode::ink);
            Button_pen->setChecked(true);
            Button_eraser->setChecked(false);
        }
    });
    connect(Button_eraser, &QPushButton::clicked, this, [this] {
        if (auto* canvas = Ink_Input_Panel_body->ink_control()) {
            canvas->set_editing_mode(ink::EditingMode::erase);
            // The eraser removes whole strokes.
            canvas->set_eraser_mode(ink::EraserMode::by_stroke);
            Button_eraser->setChecked(true);
            Button_pen->setChecked(false);
        }
    });

    // Keyboard-only input hides every pen control, so Button_sendClick always sends a text body.
    if (input == message_input::keyboard_only) {
        Ink_Input_Panel_subject->make_keyboard_field(false, 200);
        Ink_Input_Panel_body->make_multi_line_keyboard_field(false, 0, true);
        for (QWidget* pen_only :
             {static_cast<QWidget*>(CheckBox_ink), static_cast<QWidget*>(Button_pen),
              static_cast<QWidget*>(Button_eraser), static_cast<QWidget*>(Button_clear)})
            pen_only->hide();
    } else {
        // Pen input starts with a recognised subject and, through set_ink_body(false), a
        // recognised text body.
        Ink_Input_Panel_subject->make_recognition_field(0, 1000, QStringLiteral("DEFAULT"), false,
                                                        false, 200);
        set_ink_body(false);
    }
}

void TMessage_panels::build_inbox_panel() {
    Panel_inbox = new QFrame(window_);
    Panel_inbox->setObjectName(QStringLiteral("Panel_inbox"));
    Panel_inbox->setProperty("tag", 0);
    Panel_inbox->setFrameShape(QFrame::Panel);
    Panel_inbox->setFrameShadow(QFrame::Raised);
    Panel_inbox->setAutoFillBackground(true);
    // This collapsed geometry is replaced when the panel opens: expand resizes it to 473×467,
    // scaled.
    Panel_inbox->setGeometry(scaled(550), scaled(5), scaled(96), scaled(22));
    Panel_inbox->installEventFilter(this);
    Panel_inbox->hide();

    const QSize size(scaled(473), scaled(467));
    const int w = size.width();
    auto* title = label(Panel_inbox, "Label_inbox_title", QStringLiteral("Inbox"));
    title->setGeometry(8, 4, w - 48, 22);
    title->installEventFilter(this);
    auto* close = button(Panel_inbox, "Button_close_inbox_x", QStringLiteral("X"));
    close->setGeometry(w - 32, 4, 24, 22);
    connect(close, &QPushButton::clicked, this, &TMessage_panels::toggle_inbox_panel);

    // The model holds three display columns; the full rows, including msg_id and msg_status, are
    // kept in inbox_rows at the same indexes.
    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Sent")});
    Grid_inbox = new QTableView(Panel_inbox);
    Grid_inbox->setObjectName(QStringLiteral("Grid_inbox"));
    Grid_inbox->setModel(model_);
    Grid_inbox->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_inbox->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_inbox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_inbox->verticalHeader()->hide();
    Grid_inbox->setColumnWidth(0, 131);
    Grid_inbox->setColumnWidth(1, 200);
    Grid_inbox->horizontalHeader()->setStretchLastSection(true);
    Grid_inbox->setGeometry(8, 30, w - 16, 170);
    // Any change of the current row, whether by click, keyboard or selectRow, loads that message
    // and may mark it viewed.
    connect(Grid_inbox->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    read_row(current.row());
            });

    Label_from = label(Panel_inbox, "Label_from", QStringLiteral("From:"));
    Label_from->setGeometry(8, 204, w - 16, 20);
    Label_subject = label(Panel_inbox, "Label_subject", QStringLiteral("Subject:"));
    Label_subject->setGeometry(8, 224, w - 16, 20);
    Ink_view_msg = new ink::TInk_view_panel(Panel_inbox);
    Ink_view_msg->setObjectName(QStringLiteral("Ink_view_msg"));
    Ink_view_msg->setGeometry(8, 248, w - 16, size.height() - 248 - 44);

    const int bottom = size.height() - 38;
    Button_delete = button(Panel_inbox, "Button_delete", QStringLiteral("Delete"));
    Button_delete->setGeometry(8, bottom, 80, 28);
    Button_close_inbox = button(Panel_inbox, "Button_close_inbox", QStringLiteral("Close"));
    Button_close_inbox->setGeometry(94, bottom, 80, 28);
    Button_reply = button(Panel_inbox, "Button_reply", QStringLiteral("Reply"));
    Button_reply->setGeometry(w - 174, bottom, 80, 28);
    Button_refresh = button(Panel_inbox, "Button_refresh", QStringLiteral("Refresh"));
    Button_refresh->setGeometry(w - 88, bottom, 80, 28);
    connect(Button_delete, &QPushButton::clicked, this, &TMessage_panels::Button_deleteClick);
    connect(Button_close_inbox, &QPushButton::clicked, this, &TMessage_panels::toggle_inbox_panel);
    connect(Button_reply, &QPushButton::clicked, this, &TMessage_panels::Button_replyClick);
    connect(Button_refresh, &QPushButton::clicked, this, &TMessage_panels::refresh_inbox);
}

void TMessage_panels::load_recipients() {
    QString reason;
    ComboBox_send_to->clear();
    // On failure the recipient box stays empty, so a send is refused with "Please select a
    // recipient.".
    if (!load_recipient_list(data_module_.Database1, recipients, reason)) {
        log_error(reason);
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("Unable to read the users list to send message.\r\n"
                                          "Reason: ") +
                               permission_text
                         : reason);
        return;
    }
    ComboBox_send_to->addItems(recipients.names);
    // No recipient is preselected; index -1 is the value Button_sendClick refuses.
    ComboBox_send_to->setCurrentIndex(-1);
}

void TMessage_panels::start_thread(TCheck_Inbox& thread) {
    if (!thread.has_connection() || thread.isRunning())
        return;
    // The queued connection runs check_finished on the window thread, where the widgets live,
    // while the check itself runs on the worker.
    connect(&thread, &TCheck_Inbox::check_done, this, &TMessage_panels::check_finished,
            Qt::QueuedConnection);
    thread.start();
}

void TMessage_panels::check_finished(const inbox_check_outcome& outcome) {
    const int kind = data_module_.user.user_type;
    // Only user kinds 2 and 4 get the indicators; alerts are shown for every kind.
    const bool shows_indicator = kind == 2 || kind == 4;
    if (!outcome.success) {
        // A failed check hides both indicators because neither state is known; the error is logged
        // but not shown.
        if (shows_indicator) {
            Image_inbox_empty->hide();
            Image_inbox_full->hide();
        }
        log_error(outcome.error_text);
        return;
    }
    if (shows_indicator) {
        Image_inbox_full->setVisible(outcome.new_messages);
        Image_inbox_empty->setVisible(!outcome.new_messages);
    }
    if (outcome.high_priority_found) {
        ++alerts_shown;
        QApplication::beep();
        show_warning(outcome.alert_text);
    }
}

bool TMessage_panels::message_panel_expanded() const {
    return Panel_msg->isVisible();
}

bool TMessage_panels::inbox_panel_expanded() const {
    return Panel_inbox->isVisible();
}

void TMessage_panels::expand(QFrame* panel, const QPoint& stored, const QSize& size) {
    // The size is set before the position so that expanded_panel_position tests the panel's real
    // extent.
    panel->resize(size);
    panel->move(expanded_panel_position(stored, size, window_->size()));
    panel->show();
    panel->raise();
}

void TMessage_panels::toggle_message_panel() {
    if (message_panel_expanded()) {
        collapse_message_panel();
        return;
    }
    Label_send_message->hide();
    expand(Panel_msg, {data_module_.cfg.panel_send_msg_x, data_module_.cfg.panel_send_msg_y},
           QSize(scaled(475), scaled(382)));
}

void TMessage_panels::collapse_message_panel() {
    // The place is saved when the panel collapses, so the next expand reopens it where the user
    // left it.
    data_module_.cfg.panel_send_msg_x = Panel_msg->x();
    data_module_.cfg.panel_send_msg_y = Panel_msg->y();
    Panel_msg->hide();
    Label_send_message->show();
}

void TMessage_panels::toggle_inbox_panel() {
    if (inbox_panel_expanded()) {
        data_module_.cfg.panel_inbox_msg_x = Panel_inbox->x();
        data_module_.cfg.panel_inbox_msg_y = Panel_inbox->y();
        Panel_inbox->hide();
        return;
    }
    expand(Panel_inbox, {data_module_.cfg.panel_inbox_msg_x, data_module_.cfg.panel_inbox_msg_y},
           QSize(scaled(473), scaled(467)));
    // Opening the inbox always reloads the list from the server.
    refresh_inbox();
}

void TMessage_panels::tick() {
    // The highlights are recomputed every sixth tick, so a row viewed in this session loses its
    // colour at the first repaint after its 5 s window; refresh_inbox resets the count.
    if (++ticks_ >= 6) {
        ticks_ = 0;
        repaint_inbox();
    }
}

void TMessage_panels::refresh_inbox() {
    ticks_ = 0;
    // A reload clears the session's viewed lists, since the rows now carry the server's current
    // status.
    viewed_this_session.clear();
    viewed_this_session_time.clear();
    // The optional callback runs before the query, so it fires even when the load then fails.
    if (inbox_refreshed)
        inbox_refreshed();
    QString reason;
    result_set rows;
    if (!inbox.load_list(data_module_.Database1, rows, reason)) {
        report_failure(reason);
        return;
    }
    // inbox_rows is replaced only after a successful load, and its row indexes match the model's.
    inbox_rows = rows;
    model_->removeRows(0, model_->rowCount());
    for (int row = 0; row < rows.row_count(); ++row) {
        const QDateTime sent = rows.value(row, QStringLiteral("msg_date_time")).toDateTime();
        QList<QStandardItem*> items{
            new QStandardItem(rows.value(row, QStringLiteral("name_sender")).toString()),
            new QStandardItem(rows.value(row, QStringLiteral("msg_subject")).toString()),
            new QStandardItem(QLocale().toString(sent, QLocale::ShortFormat))};
        model_->appendRow(items);
    }
    repaint_inbox();
    // Selecting the first row makes it current, and currentRowChanged loads it through read_row.
    if (!rows.empty())
        Grid_inbox->selectRow(0);
}

void TMessage_panels::repaint_inbox() {
    const QDateTime now = QDateTime::currentDateTime();
    for (int row = 0; row < model_->rowCount() && row < inbox_rows.row_count(); ++row) {
        const bool unread =
            row_shows_unread(inbox_rows.value(row, QStringLiteral("msg_status")).toInt(),
                             inbox_rows.value(row, QStringLiteral("msg_date_time")).toDateTime(),
                             viewed_this_session, viewed_this_session_time, now);
        // Unread rows get unread_row_colour, taken as an RGB value; every other row gets the
        // default brush.
        for (int column = 0; column < model_->columnCount(); ++column)
            model_->item(row, column)
                ->setBackground(unread ? QBrush(QColor::fromRgb(unread_row_colour)) : QBrush());
    }
}

void TMessage_panels::read_row(int row) {
    // The labels and viewer are reset first, so a row out of range or a failed load leaves the
    // detail area empty.
    Label_from->setText(QStringLiteral("From:"));
    Label_subject->setText(QStringLiteral("Subject:"));
    Ink_view_msg->clear_view();
    if (row < 0 || row >= inbox_rows.row_count())
        return;
    TInternal_Msg& message = inbox.current_message;
    QString reason;
    if (!message.load_message(data_module_.Database1,
                              inbox_rows.value(row, QStringLiteral("msg_id")).toInt(), reason)) {
        log_error(reason);
        if (!is_permission_refusal(reason))
            show_information(reason);
        return;
    }
    QLocale locale;
    Label_from->setText(
        QStringLiteral("From: ") + message.name_sender + QStringLiteral("  Sent: ") +
        locale.toString(message.msg_date_time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
        locale.toString(message.msg_date_time.time(), QLocale::ShortFormat));
    Label_subject->setText(QStringLiteral("Subject: ") + message.msg_subject);
    QString message_text;
    bool shown = true;
    try {
        // A viewer call returns false, with its reason in message_text, when it cannot show the
        // body; an unknown body kind gets a caption instead of a failure.
        switch (message.ink) {
        case msg_body::text:
            shown = Ink_view_msg->show_text(message.msg_text, message_text);
            break;
        case msg_body::isf:
            shown = Ink_view_msg->show_ink(ink::bytes_of(message.msg_image), message_text);
            break;
        case msg_body::jpeg:
            shown = Ink_view_msg->show_picture(
                ink::jpeg_to_bitmap(ink::bytes_of(message.msg_image)), true, message_text);
            break;
        default:
            Ink_view_msg->clear_view();
            Ink_view_msg->set_caption(QStringLiteral("No type of information specified."));
        }
    } catch (const std::exception& error) {
        // An error thrown while decoding the payload is shown the same way as a viewer failure.
        shown = false;
        message_text = exception_text(error);
    }
    if (!shown)
        show_information(message_text);
    // Messages without a sender id and messages already viewed are not marked. Marking adds the
    // sent time and the current time to the session lists, so repaint_inbox keeps the row
    // highlighted for 5 s more.
    if (message.user_id_sender != 0 && message.msg_status != msg_state::viewed) {
        if (!message.set_as_viewed(data_module_.Database1, reason)) {
            report_failure(reason);
            return;
        }
        viewed_this_session << message.msg_date_time;
        viewed_this_session_time << QDateTime::currentDateTime();
        repaint_inbox();
    }
}

bool TMessage_panels::delete_selected_message() {
    // Deletes inbox.current_message, the message read_row last loaded; false means nothing was
    // deleted, so the caller skips the reload.
    if (inbox_rows.empty() || !Grid_inbox->currentIndex().isValid())
        return false;
    if (messages().ask(QStringLiteral("Do you want to delete the selected message?"),
                       Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    if (!inbox.current_message.delete_message(data_module_.Database1, reason)) {
        log_error(reason);
        if (is_permission_refusal(reason))
            show_warning(permission_text);
        else
            show_information(reason);
        return false;
    }
    return true;
}

void TMessage_panels::Button_deleteClick() {
    if (delete_selected_message())
        refresh_inbox();
}

bool TMessage_panels::message_panel_has_content() {
    return Ink_Input_Panel_subject->has_content() || Ink_Input_Panel_body->has_content();
}

void TMessage_panels::clear_message_panel() {
    Ink_Input_Panel_body->clear_content(false);
    Ink_Input_Panel_subject->clear_content(false);
    ComboBox_send_to->setCurrentIndex(-1);
}

void TMessage_panels::set_ink_body(bool ink_body) {
    if (ink_body) {
        // Changing mode rebuilds the body field and loses its content, which is why
        // CheckBox_inkClick asks before calling this.
        Ink_Input_Panel_body->make_ink_field(false, 100);
        if (auto* canvas = Ink_Input_Panel_body->ink_control())
            canvas->set_editing_mode(ink::EditingMode::ink);
        Button_pen->setChecked(true);
        Button_eraser->setChecked(false);
    } else {
        Ink_Input_Panel_body->make_recognition_field(2, 1000, QStringLiteral("DEFAULT"), false,
                                                     true, 0);
        Button_pen->setChecked(false);
        Button_eraser->setChecked(false);
    }
    // The next-control link is set after each mode change so that focus moves on to Send.
    Ink_Input_Panel_body->set_next_control(Button_send);
    Button_pen->setEnabled(ink_body);
    Button_eraser->setEnabled(ink_body);
}

void TMessage_panels::CheckBox_inkClick() {
    // The guard drops a second click handled while the question box is open.
    if (ink_click_running_)
        return;
    ink_click_running_ = true;
    const bool checked = CheckBox_ink->isChecked();
    if (Ink_Input_Panel_body->has_content() &&
        messages().ask(
            QStringLiteral("You will lost the current information in the Message Body.\r\n"
                           "Do you want to continue?"),
            Question::yes_no) != Answer::yes) {
        // Declining restores the earlier check state, so the body keeps its mode and content.
        CheckBox_ink->setChecked(!checked);
    } else {
        set_ink_body(checked);
    }
    ink_click_running_ = false;
}

void TMessage_panels::Button_clearClick() {
    if (!Ink_Input_Panel_body->has_content() ||
        messages().ask(
            QStringLiteral("Do you want to delete all the information from the message body?"),
            Question::yes_no) == Answer::yes)
        Ink_Input_Panel_body->clear_content(false);
}

void TMessage_panels::Button_cancelClick() {
    // Pending recognition is awaited first so that has_content sees the final text.
    Ink_Input_Panel_subject->wait_for_recognition();
    Ink_Input_Panel_body->wait_for_recognition();
    if (message_panel_has_content() &&
        messages().ask(QStringLiteral("Do you want to keep the current information to finish the "
                                      "message latter?"),
                       Question::yes_no) != Answer::yes)
        clear_message_panel();
    // Answering yes keeps the content for later; the panel collapses either way.
    collapse_message_panel();
}

void TMessage_panels::Button_sendClick() {
    Ink_Input_Panel_subject->wait_for_recognition();
    Ink_Input_Panel_body->wait_for_recognition();
    if (ComboBox_send_to->currentIndex() < 0) {
        show_information(QStringLiteral("Please select a recipient."));
        return;
    }
    // The body is ink only with pen input and the box checked; text bodies are trimmed, so blank
    // space alone counts as no content.
    const bool ink_body = input_ == message_input::pen_and_keyboard && CheckBox_ink->isChecked();
    if (!ink_body)
        Ink_Input_Panel_body->set_text(Ink_Input_Panel_body->get_text().trimmed());
    if (!message_panel_has_content()) {
        show_information(
            input_ == message_input::keyboard_only
                ? QStringLiteral("The message must have Subject or Text.")
                : QStringLiteral("The message must have Subject or Body information."));
        return;
    }
    outgoing_.clear_message();
    // The recipient id comes from the list at the combo index, which is valid because -1 was
    // refused above.
    outgoing_.user_id = recipients.user_id_at(ComboBox_send_to->currentIndex());
    outgoing_.user_id_sender = data_module_.user.user_id;
    outgoing_.name_sender =
        data_module_.user.last_name + QLatin1Char(' ') + data_module_.user.first_name;
    outgoing_.msg_subject = Ink_Input_Panel_subject->get_text();
    // The priority index is stored as it is, matching msg_priority_normal 0 and msg_priority_high
    // 1.
    outgoing_.msg_priority = ComboBox_priority->currentIndex();
    outgoing_.msg_status = msg_state::is_new;
    QString reason;
    if (ink_body) {
        try {
            const ink::Ink& strokes = Ink_Input_Panel_body->get_ink();
            // A save_ink_as of 0 stores the strokes as a JPEG at maximum compression; any other
            // value stores an ISF stream.
            if (data_module_.cfg.save_ink_as == 0) {
                outgoing_.ink = msg_body::jpeg;
                outgoing_.msg_image =
                    ink::byte_array_of(ink::ink_to_jpeg(strokes, ink::CompressionCode::maximum));
            } else {
                outgoing_.ink = msg_body::isf;
                outgoing_.msg_image = ink::byte_array_of(ink::ink_to_stream(strokes));
            }
        } catch (const std::exception& error) {
            reason = QStringLiteral("Unable to send the new message.\r\nReason:\r\n") +
                     exception_text(error);
            report_failure(reason);
            return;
        }
    } else {
        outgoing_.ink = msg_body::text;
        outgoing_.msg_text = Ink_Input_Panel_body->get_text();
    }
    if (!outgoing_.send_message(data_module_.Database1, reason)) {
        report_failure(reason);
        return;
    }
    // The fields are cleared only after a successful send, so a failure keeps the user's content
    // for another try; the panel stays open either way.
    Ink_Input_Panel_body->clear_content(false);
    Ink_Input_Panel_subject->clear_content(false);
    ComboBox_send_to->setCurrentIndex(-1);
    ComboBox_priority->setCurrentIndex(msg_priority_normal);
}

void TMessage_panels::Button_replyClick() {
    // A reply needs a current row whose message has loaded; msg_id 0 means no message has been
    // read.
    if (!Grid_inbox->currentIndex().isValid() || inbox.current_message.msg_id == 0)
        return;
    if (message_panel_has_content() &&
        messages().ask(QStringLiteral("Do you want to delete the current information you have in "
                                      "New Message?"),
                       Question::yes_no) != Answer::yes)
        return;
    const TInternal_Msg& message = inbox.current_message;
    // The sender is looked up by display name; when nothing matches, the index is -1 and no
    // recipient is selected.
    ComboBox_send_to->setCurrentIndex(recipients.index_of_name(message.name_sender));
    Ink_Input_Panel_subject->set_text(reply_subject(message.msg_subject));
    Ink_Input_Panel_body->clear_content(false);
    const bool pen = input_ == message_input::pen_and_keyboard;
    // A text message, or any message under keyboard-only input, is answered with a text body, and
    // its text is copied only when it was a text message.
    if (message.ink == msg_body::text || !pen) {
        if (pen && CheckBox_ink->isChecked()) {
            CheckBox_ink->setChecked(false);
            set_ink_body(false);
        }
        if (message.ink == msg_body::text)
            Ink_Input_Panel_body->set_text(message.msg_text);
    } else {
        if (!CheckBox_ink->isChecked()) {
            CheckBox_ink->setChecked(true);
            set_ink_body(true);
        }
        // Only ISF ink is copied into the canvas; a JPEG body leaves the canvas empty.
        if (message.ink == msg_body::isf && !message.msg_image.isEmpty()) {
            try {
                auto* canvas = Ink_Input_Panel_body->ink_control();
                canvas->set_ink_enabled(false);
                canvas->set_ink(ink::stream_to_ink(ink::bytes_of(message.msg_image)));
                canvas->set_ink_enabled(true);
            } catch (const std::exception& error) {
                show_warning(QStringLiteral("Unable to copy Ink information.\r\nReason: ") +
                             exception_text(error));
            }
        }
    }
    // An open panel is only raised; a closed one opens at its stored place.
    if (!message_panel_expanded())
        toggle_message_panel();
    Panel_msg->raise();
}

bool TMessage_panels::eventFilter(QObject* watched, QEvent* event) {
    QWidget* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // A window resize moves the strip, and the event still goes on to the window.
    if (widget == window_) {
        if (event->type() == QEvent::Resize)
            place_strip();
        return false;
    }
    // A click on a title toggles its panel.
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = widget->objectName();
        if (name == QLatin1String("Label_send_message") ||
            name == QLatin1String("Label_msg_title")) {
            // A release that ends a drag of the send panel by its title does not toggle it.
            if (!dragging_ || drag_start_.isNull())
                toggle_message_panel();
            dragging_ = false;
            return true;
        }
        dragging_ = false;
        return false;
    }
    // An event belongs to a panel when it comes from the panel itself or a direct child such as a
    // title; deeper children are ignored.
    QFrame* panel = widget == Panel_msg || widget->parentWidget() == Panel_msg       ? Panel_msg
                    : widget == Panel_inbox || widget->parentWidget() == Panel_inbox ? Panel_inbox
                                                                                     : nullptr;
    if (!panel)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        panel->raise();
        dragging_ = false;
        // A panel whose top is at scaled(5), the strip's height, cannot be dragged: its start
        // point is left null.
        drag_start_ = panel->y() == scaled(5)
                          ? QPoint()
                          : static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }
    if (event->type() == QEvent::MouseMove && !drag_start_.isNull() &&
        (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
        const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Each move adds the mouse's travel since the last event and then clamps the result; e.g.
        // a panel at (200, 100) moved 30 right and 10 up lands at (230, 90). The place is saved
        // straight away.
        const QPoint place =
            dragged_panel_position(panel->pos() + now - drag_start_, window_->size());
        drag_start_ = now;
        dragging_ = true;
        panel->move(place);
        if (panel->property("tag").toInt() == 1) {
            data_module_.cfg.panel_send_msg_x = place.x();
            data_module_.cfg.panel_send_msg_y = place.y();
        } else {
            data_module_.cfg.panel_inbox_msg_x = place.x();
            data_module_.cfg.panel_inbox_msg_y = place.y();
        }
        // Moves are consumed so the child under the mouse does not also react to them.
        return true;
    }
    return false;
}

} // namespace quillchart
