#pragma once

// The "Scanned Doc." page: the JPEG files of the scan folder, a preview, a quarter turn of a
// page scanned sideways, and the import of the selected files into the documents of the
// patient chosen on the Patients tab. It also starts the configured scanning program.

#include "common/configuration_unit.h"
#include "common/gateway_unit.h"
#include "common/user_unit.h"
#include "frontdesk/intake_print_unit.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillchart {

class TDocument_preview;

// Turns a picture a quarter turn: clockwise (x, y) goes to (H - 1 - y, x), counter-clockwise
// to (y, W - 1 - x).
QImage quarter_turn(const QImage& picture, bool clockwise);
// Reads a regular file of the folder whole (no links followed, at most max_bytes); false
// with the reason.
bool read_folder_file(const QString& folder, const QString& file_name, qint64 max_bytes,
                      QByteArray& content, QString& reason);
// Whether a process whose program file name equals the name (without regard to case) runs.
bool program_running(const QString& program_file_name);

class TScanned_doc_panel : public QWidget {
    Q_OBJECT
public:
    // chosen_patient gives the patient chosen on the Patients tab, 0 for none.
    TScanned_doc_panel(gateway_connection& connection, TCFG& cfg, const TUser& user,
                       std::function<int()> chosen_patient, QWidget* parent = nullptr);

    // The configured folder, or the program's "import_doc" folder (created) when it is
    // missing, with a warning; then the file list.
    void open_page(const QString& program_path);
    void refresh();
    void preview_file(const QString& file_name);
    void turn(bool clockwise);
    void import_files(bool flag);
    void delete_file();
    void launch_scanner();
    // With a file selected: the printer dialog, then the preview.
    void print();

    QString folder() const { return cfg_.scanned_doc_path; }

    QLineEdit* Edit_scanned_doc_folder;
    QPushButton* Button_browse_folder;
    QLineEdit* Edit_scanned_doc_application;
    QPushButton* Button_browse_application;
    QPushButton* Button_refresh;
    QListWidget* FileListBox_scanned_doc;
    QComboBox* ComboBox_import_scanned_doc_category;
    QDateEdit* DateTimePicker_scanned_doc;
    QCheckBox* CheckBox_delete_after_import;
    QPushButton* Button_import;
    QPushButton* Button_import_flag;
    QPushButton* Button_delete;
    QPushButton* Button_rotate_90;
    QPushButton* Button_rotate_270;
    QPushButton* Button_launch_scanner;
    QPushButton* Button_print;
    QLabel* Label_notice;
    QComboBox* ComboBox_zoom;
    TDocument_preview* PV_scanned_doc;

    // Chooses the printer; the printer dialog unless replaced.
    printer_chooser choose_printer;

protected:
    // The page opens (open_page with the program's path) the first time it comes into view.
    void showEvent(QShowEvent* event) override;

private:
    QStringList selected_files() const;
    // The scan's picture; a null one, with the warning shown, when it cannot be read.
    QImage load_scan(const QString& file_name);
    // Writes the configuration file; a failure is shown once until it changes.
    void store_configuration();
    // The folder and program of the configuration in their edit boxes, without storing them.
    void show_places();
    QString last_store_error_;
    bool opened_ = false;

    gateway_connection& connection_;
    TCFG& cfg_;
    const TUser& user_;
    std::function<int()> chosen_patient_;
};

} // namespace quillchart
