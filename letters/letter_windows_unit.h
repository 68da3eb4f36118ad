#pragma once

#include "common/datamodule_unit.h"
#include "letters/contact_unit.h"
#include "letters/mail_unit.h"

#include <QDialog>
#include <QMainWindow>

class QActionGroup;
class QTabWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class QWidget;

namespace quillchart {

class result_table_model;
namespace text {
class TRich_edit;
}

inline const QString no_permission_text = QStringLiteral("You do not have permission for this option.");

// "Transcription Details": date-time, author, status and the text of a note's transcription.
class TForm_transcription_details : public QDialog {
    Q_OBJECT
public:
    explicit TForm_transcription_details(QWidget* parent = nullptr);
    // Failures are written into the text box.
    bool load(gateway_connection& database, int pn_id);

    QLabel* Label_date_time = nullptr;
    QLabel* Label_author = nullptr;
    QLabel* Label_status = nullptr;
    QTextEdit* RichEdit_transcription = nullptr;
    QPushButton* Button_close = nullptr;
};

// doctordesk's "Transcriptions" page: the transcriptions waiting for approval, the selected
// one's text, and approve, send back and save.
class TTranscriptions_panel : public QWidget {
    Q_OBJECT
public:
    TTranscriptions_panel(TDataModule1& data_module, QWidget* parent = nullptr);
    bool refresh();
    int selected_pn_id() const;
    // Each asks first; true when the transcription was stored.
    bool approve();
    bool send_back();
    bool save_text();

    QTableView* Grid_transcriptions = nullptr;
    result_table_model* Query_transcriptions = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_approve = nullptr;
    QPushButton* Button_send_back = nullptr;
    QPushButton* Button_save = nullptr;
    text::TRich_edit* Editor = nullptr;

private:
    void show_selected();
    bool store(int status, const QString& question);
    TDataModule1& data_module_;
    int loaded_pn_id_ = 0;
    int loaded_status_ = 0;
};

// "Add Contact" / "Edit Contact".
class TForm_contact : public QDialog {
    Q_OBJECT
public:
    enum class mode { add, edit };
    TForm_contact(mode kind, QWidget* parent = nullptr);
    void fill(const TContact& contact);
    // The fields, trimmed, with the categories as letters.
    TContact contact() const;
    void clear_fields();
    void accept() override;

    QLineEdit* Edit_name = nullptr;
    QLineEdit* Edit_e_mail = nullptr;
    QLineEdit* Edit_phone = nullptr;
    QLineEdit* Edit_fax = nullptr;
    QPlainTextEdit* Memo_address = nullptr;
    QLineEdit* Edit_description = nullptr;
    QCheckBox* CheckBox_consult = nullptr;
    QCheckBox* CheckBox_pharmacy = nullptr;
    QCheckBox* CheckBox_physiotherapist = nullptr;
    QCheckBox* CheckBox_lab = nullptr;
    QCheckBox* CheckBox_clinical_group = nullptr;
    QPushButton* Button_ok = nullptr;
    QPushButton* Button_clear = nullptr;
};

// The "Contacts" tab of the configuration page.
class TContacts_panel : public QWidget {
    Q_OBJECT
public:
    TContacts_panel(TDataModule1& data_module, QWidget* parent = nullptr);
    // The letters of the checked categories in the order C, A, Y, L, G.
    QString checked_letters() const;
    bool reload();
    // Edit and delete work on the selected row; add and edit open the contact window unless
    // a prepared one is given (tests).
    bool add_contact(TForm_contact* prepared = nullptr);
    bool edit_contact(TForm_contact* prepared = nullptr);
    bool delete_contact();
    void select_contact(const QString& name);

    QCheckBox* CheckBox_open = nullptr;
    QCheckBox* CheckBox_consult = nullptr;
    QCheckBox* CheckBox_pharmacy = nullptr;
    QCheckBox* CheckBox_physiotherapist = nullptr;
    QCheckBox* CheckBox_lab = nullptr;
    QCheckBox* CheckBox_clinical_group = nullptr;
    QTableView* Grid_contacts = nullptr;
    result_table_model* Query_contacts = nullptr;
    QPushButton* Button_add = nullptr;
    QPushButton* Button_edit = nullptr;
    QPushButton* Button_delete = nullptr;

private:
    QString selected_name() const;
    TDataModule1& data_module_;
};

// The contact picker: one row for "Insert contact info", several for To and Cc.
class TForm_contact_list : public QDialog {
    Q_OBJECT
public:
    enum class use { contact_info, addresses };
    TForm_contact_list(gateway_connection& database, use purpose, QWidget* parent = nullptr);
    // Loads the list; false (the picker does not open) with the failure shown.
    bool load();
    // The rows picked, as the editor inserts them.
    QStringList contact_info() const;
    QString addresses() const;

    QTableView* Grid_contacts = nullptr;
    result_table_model* Query_contacts = nullptr;
    QPlainTextEdit* Memo_details = nullptr;
    QPushButton* Button_insert = nullptr;

private:
    void show_details();
    gateway_connection& database_;
};

// "E-mail Configuration": the SMTP server and port, the personal signature.
class TForm_mail_setup : public QDialog {
    Q_OBJECT
public:
    TForm_mail_setup(TCFG& cfg, QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* Edit_smtp_server = nullptr;
    QLineEdit* Edit_port = nullptr;
    QPlainTextEdit* Memo_signature = nullptr;

private:
    TCFG& cfg_;
};

// The patient a letter is written for.
struct letter_patient {
    int patient_id = 0;
    QString file_id;
    QString last_name;
    QString first_name;
};

// The SMTP settings of the configuration; the POP account's user name and password log in
// when a password is kept.
smtp_settings smtp_settings_of(const TCFG& cfg);

// doctordesk's rich-text editor for letters: templates, contacts, printing, filing as an RTF
// document of the patient, and e-mail.
class TForm_rich_editor : public QMainWindow {
    Q_OBJECT
public:
    TForm_rich_editor(TDataModule1& data_module, std::optional<letter_patient> patient,
                      QWidget* parent = nullptr);

    // The document category codes of the "Category" menu; -1 when none is chosen.
    int category() const;
    void set_category(int code);
    QString patient_information() const;
    bool save_to_patient_file(int* doc_id = nullptr);
    bool send_e_mail();
    // Inserts a template's text at the caret; false with the failure shown.
    bool insert_template(int template_id);
    void insert_contact_lines(const QStringList& lines);
    // "Save &As...": false when cancelled or failed.
    bool save_as();

    text::TRich_edit* Editor = nullptr;
    QActionGroup* Category_menu = nullptr;
    QWidget* Panel_e_mail = nullptr;
    QLineEdit* Edit_to = nullptr;
    QLineEdit* Edit_cc = nullptr;
    QLineEdit* Edit_subject = nullptr;
    QPushButton* Button_send = nullptr;
    QLabel* Label_status = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString document_name() const;
    TDataModule1& data_module_;
    std::optional<letter_patient> patient_;
    QString file_path_;
};

// Fills doctordesk's "Transcriptions" and "Contacts" pages; the transcriptions reload each
// time their page comes forward.
void add_letter_pages(QTabWidget* pages, QWidget* transcriptions_page, QWidget* contacts_page,
                      TDataModule1& data_module);

// The "Transcription" link of a note: its "Transcription Details" window.
void show_transcription_details(gateway_connection& database, int pn_id, QWidget* parent);

} // namespace quillchart
