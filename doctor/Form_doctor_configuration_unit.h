#pragma once

#include "common/configuration_unit.h"
#include "common/gateway_unit.h"
#include "common/user_unit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillchart {

namespace ink {
class TInk_view_panel;
}

// "Doctor Information": the logged-in doctor's details printed on letters and prescriptions,
// and the signature drawn with the pen.
class TForm_doctor_configuration : public QDialog {
    Q_OBJECT
public:
    TForm_doctor_configuration(gateway_connection& database, TUser& user, const TCFG& cfg,
                               QWidget* parent = nullptr);

    // The fields from the user record; the changed flag is cleared.
    void load_information();
    // "&Save information"; true when the server took it.
    bool Button_saveClick();
    // "X": clears the signature and makes it a drawing surface.
    void Button_clear_signatureClick();
    bool changed() const { return changed_; }

    QLineEdit* Edit_last_name = nullptr;
    QLineEdit* Edit_first_name = nullptr;
    QLineEdit* Edit_middle_name = nullptr;
    QLineEdit* MaskEdit_phone = nullptr;
    QLineEdit* MaskEdit_fax = nullptr;
    QLineEdit* Edit_e_mail = nullptr;
    QLineEdit* Edit_street = nullptr;
    QLineEdit* Edit_apt = nullptr;
    QLineEdit* Edit_city = nullptr;
    QLineEdit* Edit_state = nullptr;
    QLineEdit* Edit_postal_code = nullptr;
    QLineEdit* Edit_dea = nullptr;
    ink::TInk_view_panel* Ink_view_signature = nullptr;
    QToolButton* Button_clear_signature = nullptr;
    QPushButton* Button_save = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_close = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Ink_view_signatureClick();
    void set_changed() { changed_ = true; }
    bool may_close();

    gateway_connection& database_;
    TUser& user_;
    const TCFG& cfg_;
    bool changed_ = false;
    bool loading_ = false;
};

} // namespace quillchart
