#pragma once

// The foreground form of the file import service: its log in a list, Ctrl+P pauses the
// scans and Ctrl+S resumes them.

#include "fileimportsvc/impo_files_thread_unit.h"

#include <QWidget>

class QPlainTextEdit;

namespace quillchart {

class TForm_main_service_debug : public QWidget {
    Q_OBJECT
public:
    static inline const QString caption_running = QStringLiteral(
        "Quillchart 2. File Importer Service. Debug Option (press Ctrl + P to Pause)");
    static inline const QString caption_paused = QStringLiteral(
        "Quillchart 2. File Importer Service. Debug Option. PAUSED. (press Ctrl + S to Resume)");
    static inline const QString caption_resumed = QStringLiteral(
        "Quillchart 2. File Importer Service. Debug Option. (press Ctrl + P to Pause)");

    TForm_main_service_debug(Timpo_files_thread& thread, const impo_files_log& log);

    void add_lines(const QStringList& lines);
    void pause();
    void resume();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Timpo_files_thread& thread_;
    const impo_files_log& log_;
    QPlainTextEdit* Memo_logs;
};

} // namespace quillchart
