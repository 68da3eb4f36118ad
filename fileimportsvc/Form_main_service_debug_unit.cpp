/*
 * Provides a debug window for the file import thread that shows its messages and lets the user
 * pause and resume it. Each batch from the worker's messages_ready arrives with its time, which is
 * added as the first line, and the log view is trimmed so it does not grow without limit. Ctrl+P
 * and Ctrl+S pause and resume the thread and change the title to match. Closing the window writes
 * to the service log and stops the thread before the close is accepted.
 */
#include "fileimportsvc/Form_main_service_debug_unit.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quillchart {

TForm_main_service_debug::TForm_main_service_debug(Timpo_files_thread& thread,
                                                   const impo_files_log& log)
    : thread_(thread), log_(log), Memo_logs(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Form_main_service_debug"));
    setWindowTitle(caption_running);
    Memo_logs->setObjectName(QStringLiteral("Memo_logs"));
    Memo_logs->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo_logs);
    resize(760, 480);
    auto* pause_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(pause_key, &QShortcut::activated, this, &TForm_main_service_debug::pause);
    auto* resume_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(resume_key, &QShortcut::activated, this, &TForm_main_service_debug::resume);
    // The lambda is owned by this form, so the connection ends when the form is destroyed.
    connect(thread_.worker(), &impo_files_worker::messages_ready, this,
            [this](const QString& time, const QStringList& lines) {
                add_lines(QStringList{time} + lines);
            });
}

void TForm_main_service_debug::add_lines(const QStringList& lines) {
    for (const QString& line : lines)
        Memo_logs->appendPlainText(line);
    // The check runs once per batch: at 201 lines the first 100 are removed, leaving 101. A batch
    // of more than 100 lines can leave over 200, because each call removes only 100.
    if (Memo_logs->document()->blockCount() > 200) {
        QTextCursor cursor(Memo_logs->document()->firstBlock());
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 100);
        cursor.removeSelectedText();
    }
}

void TForm_main_service_debug::pause() {
    thread_.set_paused(true);
    setWindowTitle(caption_paused);
}

void TForm_main_service_debug::resume() {
    thread_.set_paused(false);
    setWindowTitle(caption_resumed);
}

void TForm_main_service_debug::closeEvent(QCloseEvent* event) {
    add_lines({QStringLiteral("Application Closing ...")});
    log_.write(QStringLiteral("Quillchart 2. File Importer Service in DEBUG mode. Stopping Thread ..."));
    // A false return from stop is logged as a forced stop; the close is accepted either way.
    if (!thread_.stop())
        log_.write(QStringLiteral(
            "Quillchart 2. File Importer Service in DEBUG mode. Thread forced to stop."));
    event->accept();
}

} // namespace quillchart
