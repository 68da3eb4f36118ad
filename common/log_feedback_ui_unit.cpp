/*
 * Builds the log's feedback for windowed programs by starting from default_log_feedback() and
 * assigning widget-based beep and connecting-notice hooks.
 */
#include "common/log_feedback_ui_unit.h"

#include "common/Form_connecting_unit.h"

#include <QApplication>

namespace quillchart {

log_feedback widget_log_feedback() {
    log_feedback feedback = default_log_feedback();
    feedback.beep = [] { QApplication::beep(); };
    feedback.show_connecting = [](const QString& text) { show_connecting(text); };
    feedback.hide_connecting = [] { hide_connecting(); };
    return feedback;
}

} // namespace quillchart
