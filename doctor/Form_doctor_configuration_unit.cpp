/*
 * Dialog in which a doctor views and edits their own phone, fax, e-mail, address, DEA number and
 * handwritten signature, then saves them to the database through the TUser record. The constructor
 * builds the fields and fills them from the record; the names are shown read-only. Edits to the
 * editable fields and clearing the signature mark the form as changed, and closing or rejecting
 * first asks through may_close_unsaved, which can run the save. A save copies the fields into the
 * record, puts the old record back if the server refuses, and otherwise reloads the fields from
 * the record.
 */
#include "doctor/Form_doctor_configuration_unit.h"

#include "common/close_question_unit.h"
#include "common/messages_unit.h"
#include "doctor/doctor_info_unit.h"
#include "ink/ink_panel_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// A max_length of 0 leaves Qt's default length, which the read-only name fields use.
QLineEdit* edit(QWidget* parent, const char* name, int max_length, bool read_only = false) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    if (max_length > 0)
        field->setMaxLength(max_length);
    field->setReadOnly(read_only);
    return field;
}

QLineEdit* masked(QWidget* parent, const char* name, const QString& mask) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setInputMask(mask);
    return field;
}

} // namespace

TForm_doctor_configuration::TForm_doctor_configuration(gateway_connection& database, TUser& user,
                                                       const TCFG& cfg, QWidget* parent)
    : QDialog(parent), database_(database), user_(user), cfg_(cfg) {
    setObjectName(QStringLiteral("Form_doctor_configuration"));
    setWindowTitle(QStringLiteral("Doctor Information"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit_last_name = edit(this, "Edit_last_name", 0, true);
    Edit_first_name = edit(this, "Edit_first_name", 0, true);
    Edit_middle_name = edit(this, "Edit_middle_name", 0, true);
    // The phone field's mask allows an extension while the fax field's doesn't; save converts both
    // through the doctor_..._to_save helpers.
    MaskEdit_phone = masked(this, "MaskEdit_phone", phone_with_extension_mask);
    MaskEdit_fax = masked(this, "MaskEdit_fax", phone_mask);
    Edit_e_mail = edit(this, "Edit_e_mail", 50);
    Edit_street = edit(this, "Edit_street", 50);
    Edit_apt = edit(this, "Edit_apt", 5);
    Edit_city = edit(this, "Edit_city", 50);
    Edit_state = edit(this, "Edit_state", 50);
    Edit_postal_code = edit(this, "Edit_postal_code", 10);
    Edit_dea = edit(this, "Edit_dea", 15);
    form->addRow(QStringLiteral("Last Name"), Edit_last_name);
    form->addRow(QStringLiteral("First Name"), Edit_first_name);
    form->addRow(QStringLiteral("Middle Name"), Edit_middle_name);
    form->addRow(QStringLiteral("Phone"), MaskEdit_phone);
    form->addRow(QStringLiteral("Fax"), MaskEdit_fax);
    form->addRow(QStringLiteral("E-mail"), Edit_e_mail);
    form->addRow(QStringLiteral("No. Street."), Edit_street);
    form->addRow(QStringLiteral("Apt."), Edit_apt);
    form->addRow(QStringLiteral("City/Town"), Edit_city);
    form->addRow(QStringLiteral("State/Prov."), Edit_state);
    form->addRow(QStringLiteral("ZIP/PC"), Edit_postal_code);
    form->addRow(QStringLiteral("DEA No."), Edit_dea);
    layout->addLayout(form);

    auto* signature_box = new QGroupBox(QStringLiteral("Signature"), this);
    auto* signature_layout = new QGridLayout(signature_box);
    Ink_view_signature = new ink::TInk_view_panel(signature_box);
    Ink_view_signature->setObjectName(QStringLiteral("Ink_view_signature"));
    Ink_view_signature->setMinimumSize(360, 110);
    Button_clear_signature = new QToolButton(signature_box);
    Button_clear_signature->setObjectName(QStringLiteral("Button_clear_signature"));
    Button_clear_signature->setText(QStringLiteral("X"));
    // The view and the clear button share grid cell 0,0; the button's top-right alignment puts the
    // "X" over the signature's corner, as the information message describes.
    signature_layout->addWidget(Ink_view_signature, 0, 0);
    signature_layout->addWidget(Button_clear_signature, 0, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(signature_box);

    auto* buttons = new QHBoxLayout;
    Button_save = new QPushButton(QStringLiteral("&Save information"), this);
    Button_save->setObjectName(QStringLiteral("Button_save"));
    Button_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    Button_refresh->setObjectName(QStringLiteral("Button_refresh"));
    Button_close = new QPushButton(QStringLiteral("&Close"), this);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_refresh);
    buttons->addStretch();
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);

    // The name fields are left out because they are read-only; textEdited fires only for typing,
    // not for setText, so loading the fields doesn't mark the form changed.
    for (QLineEdit* field : {MaskEdit_phone, MaskEdit_fax, Edit_e_mail, Edit_street, Edit_apt,
                             Edit_city, Edit_state, Edit_postal_code, Edit_dea})
        connect(field, &QLineEdit::textEdited, this, [this] { set_changed(); });
    connect(Button_save, &QPushButton::clicked, this, [this] { Button_saveClick(); });
    connect(Button_refresh, &QPushButton::clicked, this, [this] { load_information(); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::close);
    connect(Button_clear_signature, &QToolButton::clicked, this,
            &TForm_doctor_configuration::Button_clear_signatureClick);
    connect(Ink_view_signature, &ink::TInk_view_panel::clicked, this,
            &TForm_doctor_configuration::Ink_view_signatureClick);
    // The fields are filled once here; Refresh calls the same method, discarding unsaved edits
    // without asking.
    load_information();
}

void TForm_doctor_configuration::load_information() {
    // loading_ is raised while the fields are filled and lowered at the end, even when a warning
    // was shown.
    loading_ = true;
    try {
        Edit_last_name->setText(user_.last_name);
        Edit_first_name->setText(user_.first_name);
        Edit_middle_name->setText(user_.middle_name);
        MaskEdit_phone->setText(user_.phone);
        MaskEdit_fax->setText(user_.fax);
        Edit_e_mail->setText(user_.e_mail);
        Edit_street->setText(user_.addr_street_number);
        Edit_apt->setText(user_.addr_apt);
        Edit_city->setText(user_.addr_city);
        Edit_state->setText(user_.addr_state);
        Edit_postal_code->setText(user_.addr_postal_code);
        Edit_dea->setText(user_.dea);
        // The view is cleared first so an earlier signature doesn't stay on screen when the record
        // has none or it fails to load.
        Ink_view_signature->clear_view();
        if (!user_.signature.isEmpty()) {
            QString message;
            bool shown = false;
            try {
                // The stored bytes are classified as ink or as a picture, with
                // cfg_.application_ink_pure passed to the reader; ink is shown from the raw bytes,
                // a picture from the decoded image.
                const ink::StoredHandwriting stored = ink::read_stored_handwriting(
                    ink::bytes_of(user_.signature), cfg_.application_ink_pure);
                shown = stored.kind == ink::StoredHandwriting::Kind::ink
                            ? Ink_view_signature->show_ink(ink::bytes_of(user_.signature),
                                                           message)
                            : Ink_view_signature->show_picture(stored.picture, false, message);
            } catch (const std::exception& error) {
                message = QString::fromUtf8(error.what());
            }
            // A false return and an exception both end here, in one warning with whatever message
            // was gathered.
            if (!shown)
                show_warning(QStringLiteral("Unable to load user signature.\r\n") + message);
        }
    } catch (const std::exception& error) {
        show_warning(QStringLiteral("Unable to load user information.\r\nError: ") +
                     QString::fromUtf8(error.what()));
    }
    loading_ = false;
    // A load always leaves the form unchanged, so closing right after a refresh asks nothing.
    changed_ = false;
}

// Clicking the view only explains how to replace a signature that is shown; while new ink is being
// collected it does nothing.
void TForm_doctor_configuration::Ink_view_signatureClick() {
    const ink::ViewState state = Ink_view_signature->state();
    if (state == ink::ViewState::stored_ink || state == ink::ViewState::picture)
        show_information(QStringLiteral(
            "To change the current signature you must clear the old signature clicking on "
            "buttom \"X\" at the signature's corner."));
}

// The view is prepared for new ink with the configured pen width and pressure setting, and the
// form is marked changed even if nothing is drawn yet.
void TForm_doctor_configuration::Button_clear_signatureClick() {
    Ink_view_signature->clear_view();
    Ink_view_signature->set_view_ignore_pressure(cfg_.pen_ignore_presure);
    Ink_view_signature->set_view_pen_width(cfg_.pen_size);
    Ink_view_signature->prepare_input();
    Ink_view_signature->setFocus();
    changed_ = true;
}

bool TForm_doctor_configuration::Button_saveClick() {
    // A full copy of the record is kept so a refused save can restore every field, the signature
    // included.
    const TUser before = user_;
    user_.phone = doctor_phone_to_save(masked_text(*MaskEdit_phone));
    user_.fax = doctor_fax_to_save(masked_text(*MaskEdit_fax));
    user_.e_mail = Edit_e_mail->text().trimmed();
    user_.dea = Edit_dea->text().trimmed();
    user_.addr_street_number = Edit_street->text();
    user_.addr_apt = Edit_apt->text();
    user_.addr_city = Edit_city->text();
    user_.addr_state = Edit_state->text();
    user_.addr_postal_code = Edit_postal_code->text();
    // Only ink drawn here replaces the signature; a stored one is kept otherwise.
    if (Ink_view_signature->state() == ink::ViewState::collecting &&
        Ink_view_signature->has_ink())
        user_.signature = ink::byte_array_of(ink::ink_to_stream(
            Ink_view_signature->view_ink(), ink::PersistenceFormat::ink_serialized_format,
            ink::CompressionCode::maximum));
    else
        user_.signature.clear();
    QString reason;
    if (!user_.save_self_information(database_, reason)) {
        // On refusal the record goes back to its state before the save; a permission refusal shows
        // the fixed permission message instead of the server's reason.
        user_ = before;
        show_warning(is_permission_refusal(reason) ? permission_message : reason);
        return false;
    }
    // No image was sent, so the server keeps the stored signature; so does the record.
    if (user_.signature.isEmpty())
        user_.signature = before.signature;
    show_information(QStringLiteral("User information saved."));
    // Reloading shows the saved values, including the stored signature put back just above, and
    // resets the changed flag.
    load_information();
    return true;
}

bool TForm_doctor_configuration::may_close() {
    // Save is passed as the callback, so its success decides whether an unsaved form may close.
    return may_close_unsaved(changed_, [this] { return Button_saveClick(); });
}

// The Close button calls close(), so it passes through this check as well.
void TForm_doctor_configuration::closeEvent(QCloseEvent* event) {
    if (may_close())
        event->accept();
    else
        event->ignore();
}

// Overriding reject puts Escape through the same check; the dialog is done only when closing is
// allowed.
void TForm_doctor_configuration::reject() {
    if (may_close())
        QDialog::done(QDialog::Rejected);
}

} // namespace quillchart
