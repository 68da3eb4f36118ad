#pragma once

// claimexport's window: the connection and the doctors whose patients go out, the text-file
// export with its chosen columns, and the EZClaim export with "Test Export".

#include "claimbridge/ezclaim_dialogs_unit.h"
#include "claimexport/patient_export_unit.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace quillchart {

class TForm_patient_exporter : public QWidget {
    Q_OBJECT
public:
    // argument: the first command-line argument; folder: where "quillout.ini" and
    // "destination_fields.txt" are kept.
    TForm_patient_exporter(const QString& argument, QString folder, QString odbc_ini,
                           QWidget* parent = nullptr);
    ~TForm_patient_exporter() override;

    bool Button_connectClick();
    void export_text();
    void export_ezclaim(bool test_only);
    QStringList chosen_fields() const;

    gateway_connection database;
    QTabWidget* PageControl;
    QLineEdit *Edit_user, *Edit_password, *Edit_destination, *Edit_database_file;
    QPushButton* Button_connect;
    QCheckBox *CheckBox_export_all, *CheckBox_open_file;
    TDoctor_picker* Doctor_picker;
    QComboBox *ComboBox_date_format, *ComboBox_delimiter;
    QListWidget *ListBox_file_fields, *ListBox_fields;
    QPlainTextEdit *Memo_text_result, *Memo_ezclaim_result;
    QProgressBar *ProgressBar_text, *ProgressBar_ezclaim;

private:
    void build(const QString& argument);
    bool selected_patients(QList<int>& ids, const std::function<void(const QString&)>& memo);
    QString folder_;
    QString odbc_ini_;
    patient_list_tool_settings settings_;
    bool stop_ = false;
};

} // namespace quillchart
