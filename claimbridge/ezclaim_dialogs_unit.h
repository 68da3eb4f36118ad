#pragma once

// The small windows of the EZClaim programs: a claim and an item of EZClaim by hand, the
// comparison of a patient on both sides, the choice of a new patient's doctors, claimbridge's
// configuration, and the grid model the lists are shown with.

#include "claimbridge/ezclaim_patient_exchange_unit.h"
#include "claimbridge/ezclaim_records_unit.h"
#include "claimbridge/ezclaim_settings_unit.h"
#include "common/result_table_model_unit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace quillchart {

// A fetched list shown with captions: the chosen result columns in order, dates in the short
// date format. Colours: odd data columns money green and even ones cream when striped; a row
// whose "status" is 10 blue and underlined when asked; the current row bold at 10 points.
class ezclaim_grid_model : public result_table_model {
public:
    ezclaim_grid_model(QStringList columns, QStringList captions, QObject* parent = nullptr);
    bool striped = false;
    bool waiting_rows_blue = false;
    int current_row = -1;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList columns_, captions_;
};
// A read-only grid of whole rows for the model.
QTableView* make_ezclaim_grid(QWidget* parent, const char* name, ezclaim_grid_model* model);

// "Add EZClaim Claim" / "Edit EZClaim Claim".
class TForm_claim : public QDialog {
    Q_OBJECT
public:
    TForm_claim(bool edit, const QStringList& physicians, QWidget* parent = nullptr);
    void load(const TEZClaim_Claim& claim);
    // Trims the diagnoses (shown trimmed) and copies the values into claim.
    void take(TEZClaim_Claim& claim);
    std::function<bool()> on_save; // false keeps the window open
    QLineEdit *Edit_diag1, *Edit_diag2, *Edit_diag3, *Edit_diag4;
    QComboBox* ComboBox_physician;
    QDateEdit* DateTimePicker_claim_date;
};

// "Add EZClaim Item" / "Edit EZClaim Item".
class TForm_item : public QDialog {
    Q_OBJECT
public:
    TForm_item(bool edit, QWidget* parent = nullptr);
    void load(const TEZClaim_Item& item);
    // False with "Invalid Charges." when the charges are no amount (empty is 0).
    bool take(TEZClaim_Item& item, QString& message);
    std::function<bool()> on_save;
    QDateEdit *DateTimePicker_from, *DateTimePicker_to;
    QLineEdit *Edit_place, *Edit_type, *Edit_cpt, *Edit_modifiers, *Edit_charges, *Edit_epsdt,
        *Edit_emg, *Edit_cob;
    QComboBox* ComboBox_diag_line;
};

// "Patient Comparison": both sides' records one beside the other.
class TForm_patient_comparison : public QDialog {
    Q_OBJECT
public:
    TForm_patient_comparison(const QString& quillchart_side, const QString& ezclaim_side,
                             QWidget* parent = nullptr);
    QPlainTextEdit *Memo_quillchart, *Memo_ezclaim;
};
// The memo texts of the comparison.
QString quillchart_comparison_text(const Tpatient& patient);
QString ezclaim_comparison_text(const result_set& row);

// Asks for an EZClaim database file, starting at `current`; empty when cancelled.
QString choose_ezclaim_database(QWidget* parent, const QString& current);

class TDoctor_picker;

// The "Database Connection" box of the patient-list tools: the user (default_user to begin
// with), the password and "Connect", handed back through user, password and connect_button.
QGroupBox* register_connection_box(QWidget* parent, const QString& default_user, QLineEdit*& user,
                                   QLineEdit*& password, QPushButton*& connect_button);

// "Connect" / "Disconnect" of the patient-list tools: opens the register as the login and
// lists its doctors in the picker, or closes it again. True when now connected; a failed
// connection is shown and leaves the register closed.
bool toggle_register_connection(gateway_connection& database, QPushButton* button,
                                TDoctor_picker* picker, const QString& login,
                                const QString& password);

// The doctors of a new patient: double-click the primary one, highlight sharing ones.
class TDoctor_picker : public QWidget {
    Q_OBJECT
public:
    explicit TDoctor_picker(QWidget* parent = nullptr);
    // The doctor list (user_id, first_name, middle_name, last_name, description).
    void set_doctors(const result_set& doctors);
    patient_doctors doctors() const;
    // As a double-click on the row does.
    void choose_primary(int row);
    // Only highlighting: no primary doctor, no box for all doctors.
    void set_selection_only();
    QTableView* Grid_doctors;
    QLineEdit* Edit_primary_doctor;
    QCheckBox* CheckBox_all_doctors;

private:
    ezclaim_grid_model* model_;
    QWidget* primary_row_;
    QWidget* note_;
    int primary_id_ = 0;
};

// "Select Primary Doctor and others Doctors with access to this patient ".
class TForm_doctor_information : public QDialog {
    Q_OBJECT
public:
    explicit TForm_doctor_information(const result_set& doctors, QWidget* parent = nullptr);
    TDoctor_picker* picker;
    void Button_okClick();
};

// "Configuration" of claimbridge.
class TForm_configuration : public QDialog {
    Q_OBJECT
public:
    TForm_configuration(const claimbridge_settings& settings, QWidget* parent = nullptr);
    void take(claimbridge_settings& settings) const;
    QLineEdit* Edit_file_name;
    QCheckBox* CheckBox_use_local;
    QComboBox* ComboBox_patient_list;
};

} // namespace quillchart
