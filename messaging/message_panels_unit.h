#pragma once

// The floating "Send Message" and inbox panels of doctordesk's and frontdesk's main windows,
// the inbox indicator, and the window thread's side of the inbox-check thread.

#include "common/datamodule_unit.h"
#include "messaging/check_inbox_unit.h"
#include "messaging/internal_msg_unit.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace quillchart {

namespace ink {
class TInk_Input_Panel;
class TInk_view_panel;
} // namespace ink

// How a program's message panel takes its body.
enum class message_input { pen_and_keyboard, keyboard_only };

// The background of an unread row: blue 0x77, green 0xC9, red 0xF2.
inline constexpr unsigned unread_row_colour = 0xF2C977; // as 0xRRGGBB

// True when a row of the given status, sent at msg_date_time, keeps the unread colour: status
// 1 or 10, unless it was viewed this session more than five seconds before `now`.
bool row_shows_unread(int msg_status, const QDateTime& msg_date_time,
                      const QList<QDateTime>& viewed_sent_times,
                      const QList<QDateTime>& viewed_at_times, const QDateTime& now);

// A panel's top-left kept inside the window while dragging: top between 35 and height - 100,
// left between -400 and width - 100.
QPoint dragged_panel_position(const QPoint& wanted, const QSize& window);
// An expanded panel's stored position corrected for the window: a top below the window's
// height or a bottom above 10 becomes 100; a left beyond the width or a right edge left of
// 10 becomes 100.
QPoint expanded_panel_position(const QPoint& stored, const QSize& panel, const QSize& window);

class TMessage_panels : public QObject {
    Q_OBJECT
public:
    // Builds the panels and indicators on the window; the thread is started by start_thread.
    TMessage_panels(QWidget* window, TDataModule1& data_module, message_input input,
                    Tlogs* logs = nullptr);
    ~TMessage_panels() override;

    // Hands the thread's outcomes to this window thread and starts it; a thread whose
    // connection never opened (no login behind the window) is not started.
    void start_thread(TCheck_Inbox& thread);
    // The main window's one-second tick: every sixth tick since the inbox was last refreshed
    // the list is repainted. For windows that keep no tick count of their own.
    void tick();
    // The thread's outcome, on the window thread.
    void check_finished(const inbox_check_outcome& outcome);

    // The inbox list repainted (the main window's tick); the colours follow what was viewed.
    void repaint_inbox();
    void refresh_inbox();
    bool delete_selected_message();
    // Fills the recipient box; on failure it stays empty and the failure is shown.
    void load_recipients();

    // Panel states and actions, as their buttons run them.
    void toggle_message_panel();
    void toggle_inbox_panel();
    bool message_panel_expanded() const;
    bool inbox_panel_expanded() const;
    void Button_sendClick();
    void Button_cancelClick();
    void Button_replyClick();
    void Button_deleteClick();
    void CheckBox_inkClick();
    void Button_clearClick();
    void read_row(int row);

    // Called when the inbox list was refreshed (the main window's tick counter restarts).
    std::function<void()> inbox_refreshed;

    QFrame* Panel_msg = nullptr;
    QLabel* Label_send_message = nullptr;
    QComboBox* ComboBox_send_to = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_subject = nullptr;
    ink::TInk_Input_Panel* Ink_Input_Panel_body = nullptr;
    QComboBox* ComboBox_priority = nullptr;
    QCheckBox* CheckBox_ink = nullptr;
    QPushButton* Button_pen = nullptr;
    QPushButton* Button_eraser = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_send = nullptr;
    QPushButton* Button_cancel = nullptr;

    QFrame* Panel_inbox = nullptr;
    QTableView* Grid_inbox = nullptr;
    QLabel* Label_from = nullptr;
    QLabel* Label_subject = nullptr;
    ink::TInk_view_panel* Ink_view_msg = nullptr;
    QPushButton* Button_delete = nullptr;
    QPushButton* Button_close_inbox = nullptr;
    QPushButton* Button_reply = nullptr;
    QPushButton* Button_refresh = nullptr;

    QToolButton* Image_inbox_empty = nullptr;
    QToolButton* Image_inbox_full = nullptr;

    TInbox inbox;
    recipient_list recipients;
    result_set inbox_rows;
    // msg_date_time of each message viewed since the last refresh, and when it was viewed.
    QList<QDateTime> viewed_this_session;
    QList<QDateTime> viewed_this_session_time;
    int alerts_shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_message_panel(message_input input);
    void build_inbox_panel();
    void build_indicators();
    void place_strip();
    void collapse_message_panel();
    void expand(QFrame* panel, const QPoint& stored, const QSize& size);
    void set_ink_body(bool ink);
    void clear_message_panel();
    bool message_panel_has_content();
    void report_failure(const QString& reason, bool show_when_not_permission = true,
                        const QString& permission_text = {});
    void log_error(const QString& text) const;
    int scaled(int pixels) const;

    QWidget* window_;
    TDataModule1& data_module_;
    message_input input_;
    Tlogs* logs_;
    QStandardItemModel* model_ = nullptr;
    TInternal_Msg outgoing_;
    QPoint drag_start_;
    bool dragging_ = false;
    bool ink_click_running_ = false;
    int ticks_ = 0;
};

} // namespace quillchart
