#pragma once

// claimimport's window: the connection and the doctors of the new patients, the text-file
// import with its column mapping, and the EZClaim import, each with "Test Import".

#include "claimbridge/ezclaim_dialogs_unit.h"
#include "claimimport/patient_import_unit.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace quillchart {

class TForm_patient_importer : public QWidget {
    Q_OBJECT
public:
    // argument: the first command-line argument ("TEXT", "EZCLAIM", another or none);
    // folder: where "quillin.ini" and "destination_fields.txt" are kept.
    TForm_patient_importer(const QString& argument, QString folder, QString odbc_ini,
                           QWidget* parent = nullptr);
    ~TForm_patient_importer() override;

    bool Button_connectClick();
    void load_source_text(const QString& text, const QString& name);
    void Button_checkClick();
    void import_text(bool test_only);
    void import_ezclaim(bool test_only);
    void add_field(const QString& name);
    QStringList chosen_fields() const;

    gateway_connection database;
    QTabWidget* PageControl;
    QWidget *TabSheet_information, *TabSheet_text, *TabSheet_ezclaim;
    QLineEdit *Edit_user, *Edit_password, *Edit_database_file;
    QPushButton *Button_connect, *Button_stop_text, *Button_stop_ezclaim;
    TDoctor_picker* Doctor_picker;
    QPlainTextEdit *Memo_source, *Memo_text_result, *Memo_ezclaim_result;
    QLabel *Label_file_name, *Label_lines;
    QComboBox* ComboBox_date_format;
    QListWidget *ListBox_fields, *ListBox_file_fields;
    QTableWidget* Grid_result;
    QProgressBar *ProgressBar_text, *ProgressBar_ezclaim;

private:
    void build(const QString& argument);
    void save();
    QString folder_;
    QString odbc_ini_;
    patient_list_tool_settings settings_;
    bool stop_ = false;
};

} // namespace quillchart
