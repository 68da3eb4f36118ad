/*
 * Builds the three-page patient demographics dialog and the add and edit flows that use it.
 * add_patient and edit_patient construct the dialog and call load_lists before prepare_for_add or
 * prepare_for_edit, since the prepare steps select items in the lists load_lists fills. They then
 * install a save_action closure that runs save_new_patient or save_edited_patient. Save first runs
 * check_entries, which trims fields and requires a doctor, last name and first name. The dialog
 * closes only when save_action returns true, so a declined confirmation or failed database write
 * keeps the user's entries. Both save paths ask for confirmation when a doctor-user assigns the
 * patient to a different doctor.
 */
#include "patients/Form_patient_unit.h"

#include "common/messages_unit.h"
#include "ink/ink_input_panel_unit.h"
#include "patients/input_panel_unit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Index of the empty seventh item in the salutation list built by build_page_1. check_entries
// selects it when no salutation was chosen, so copy_to never stores -1.
constexpr int empty_salutation = 6;

// Creates a named line edit whose length is capped at max_length.
QLineEdit* line_edit(QWidget* parent, const char* name, int max_length) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_length);
    return edit;
}

// No length cap is set; the input mask bounds what can be typed, and copy_to reads such fields
// through masked_text.
QLineEdit* masked_edit(QWidget* parent, const char* name, const QString& mask) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setInputMask(mask);
    return edit;
}

// items defaults to empty for lists that load_lists fills from the database.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items = {}) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// Tab moves focus to the next field instead of inserting a tab character into the note.
QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setTabChangesFocus(true);
    return edit;
}

// The fixed 28-pixel height keeps the ink panel one text line tall beside the ordinary edits in
// the form.
ink::TInk_Input_Panel* name_field(QWidget* parent, const char* name) {
    auto* panel = new ink::TInk_Input_Panel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFixedHeight(28);
    panel->setFrameShape(QFrame::StyledPanel);
    // Written by hand when a recogniser is installed, typed otherwise.
    panel->make_recognition_field(0, 1000, QStringLiteral("NONE"), false, false, 20);
    return panel;
}

// Used by check_entries to compare a memo with its trimmed text.
QString trimmed_text(const QPlainTextEdit* memo) {
    return memo->toPlainText().trimmed();
}

} // namespace

// workspace is held by reference and must outlive the dialog. The pages are created first and then
// built in order, because the sex handler connected below uses a widget from page 2.
TForm_patient::TForm_patient(patient_workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("Form_patient"));
    setWindowTitle(QStringLiteral("Add Patient"));
    resize(880, 560);
    auto* layout = new QVBoxLayout(this);
    PageControl_patient = new QTabWidget(this);
    PageControl_patient->setObjectName(QStringLiteral("PageControl_patient"));
    layout->addWidget(PageControl_patient);
    for (const char* caption : {"Page 1", "Page 2", "Page 3"}) {
        auto* page = new QWidget(PageControl_patient);
        PageControl_patient->addTab(page, QLatin1String(caption));
    }
    build_page_1(PageControl_patient->widget(0));
    build_page_2(PageControl_patient->widget(1));
    build_page_3(PageControl_patient->widget(2));

    auto* buttons = new QHBoxLayout;
    Button_input_panel = new QPushButton(QStringLiteral("Input Panel"), this);
    Button_input_panel->setObjectName(QStringLiteral("Button_input_panel"));
    // The ampersand makes Alt+L a shortcut for the button.
    Button_clear_all = new QPushButton(QStringLiteral("C&lear All"), this);
    Button_clear_all->setObjectName(QStringLiteral("Button_clear_all"));
    Button_save = new QPushButton(QStringLiteral("Save"), this);
    Button_save->setObjectName(QStringLiteral("Button_save"));
    // Save and Cancel are not auto-default, so Enter in a field does not trigger a save or close
    // the dialog.
    Button_save->setAutoDefault(false);
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    Button_cancel->setAutoDefault(false);
    buttons->addWidget(Button_input_panel);
    buttons->addStretch();
    buttons->addWidget(Button_clear_all);
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_cancel);
    layout->addLayout(buttons);

    connect(Button_save, &QPushButton::clicked, this, [this] { Button_saveClick(); });
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_clear_all, &QPushButton::clicked, this, [this] { Button_clear_allClick(); });
    connect(Button_input_panel, &QPushButton::clicked, this, [this] { Button_input_panelClick(); });
    // Connected only after all pages exist, since the handler enables or disables
    // GroupBox_obstetrical on page 2.
    connect(ComboBox_sex, &QComboBox::currentIndexChanged, this, [this] { ComboBox_sexChange(); });
    // Called once so the obstetrical box starts in the state that matches the initial sex
    // selection.
    ComboBox_sexChange();
}

void TForm_patient::build_page_1(QWidget* page) {
    auto* grid = new QGridLayout(page);
    auto* left = new QFormLayout;
    left->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    ComboBox_primary_doctor = combo(page, "ComboBox_primary_doctor");
    ComboBox_salutation =
        combo(page, "ComboBox_salutation", {"Mr.", "Mrs.", "Ms.", "Miss.", "Rev.", "Dr.", ""});
    // -1 shows no salutation; check_entries later substitutes the empty item.
    ComboBox_salutation->setCurrentIndex(-1);
    Ink_Input_Panel_last_name = name_field(page, "Ink_Input_Panel_last_name");
    Ink_Input_Panel_first_name = name_field(page, "Ink_Input_Panel_first_name");
    Edit_middle_name = line_edit(page, "Edit_middle_name", 5);
    // Named after the picker's own format, which writes the year in full.
    Label_dob = new QLabel(QStringLiteral("DOB (") + picker_date_format() + QLatin1Char(')'), page);
    Label_dob->setObjectName(QStringLiteral("Label_dob"));
    // Starts at today; prepare_for_add and prepare_for_edit replace the date.
    DateTimePicker_dob = new QDateEdit(QDate::currentDate(), page);
    DateTimePicker_dob->setObjectName(QStringLiteral("DateTimePicker_dob"));
    DateTimePicker_dob->setCalendarPopup(true);
    DateTimePicker_dob->setMinimumDate(QDate(1800, 1, 1));
    apply_picker_format(*DateTimePicker_dob);
    // The item order is the sex code. copy_to stores the index directly, and prepare_for_edit
    // accepts only 0 to 3, falling back to 0.
    ComboBox_sex = combo(page, "ComboBox_sex", {"M", "F", "NM", "NF"});
    Edit_ssn = line_edit(page, "Edit_ssn", 15);
    ComboBox_ethnicity = combo(page, "ComboBox_ethnicity");
    // Like sex, the index is the stored code; prepare_for_edit accepts 0 to 5, and copy_to clamps
    // -1 to 0.
    ComboBox_marital_status =
        combo(page, "ComboBox_marital_status", {"S", "M", "CL", "Sep", "D", "W"});
    left->addRow(QStringLiteral("Primary Doctor"), ComboBox_primary_doctor);
    left->addRow(QStringLiteral("Salutation"), ComboBox_salutation);
    left->addRow(QStringLiteral("Last Name"), Ink_Input_Panel_last_name);
    left->addRow(QStringLiteral("First Name"), Ink_Input_Panel_first_name);
    left->addRow(QStringLiteral("Middle Name"), Edit_middle_name);
    left->addRow(Label_dob, DateTimePicker_dob);
    left->addRow(QStringLiteral("Sex"), ComboBox_sex);
    left->addRow(QStringLiteral("Social Sec. No."), Edit_ssn);
    left->addRow(QStringLiteral("Ethnicity"), ComboBox_ethnicity);
    left->addRow(QStringLiteral("Marital Status"), ComboBox_marital_status);

    auto* address = new QGroupBox(QStringLiteral("Address"), page);
    address->setObjectName(QStringLiteral("GroupBox_address"));
    auto* address_form = new QFormLayout(address);
    address_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    Edit_street = line_edit(address, "Edit_street", 50);
    Edit_apt = line_edit(address, "Edit_apt", 5);
    Edit_city = line_edit(address, "Edit_city", 50);
    Edit_state = line_edit(address, "Edit_state", 50);
    Edit_postal_code = line_edit(address, "Edit_postal_code", 10);
    address_form->addRow(QStringLiteral("Street No."), Edit_street);
    address_form->addRow(QStringLiteral("Apt."), Edit_apt);
    address_form->addRow(QStringLiteral("City/Town"), Edit_city);
    address_form->addRow(QStringLiteral("State/Prov."), Edit_state);
    address_form->addRow(QStringLiteral("ZIP/PC"), Edit_postal_code);

    auto* right = new QFormLayout;
    right->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    MaskEdit_home_phone = masked_edit(page, "MaskEdit_home_phone", phone_mask);
    MaskEdit_work_phone = masked_edit(page, "MaskEdit_work_phone", phone_with_extension_mask);
    Edit_e_mail = line_edit(page, "Edit_e_mail", 50);
    ComboBox_pharmacy = combo(page, "ComboBox_pharmacy");
    Edit_spouse_name = line_edit(page, "Edit_spouse_name", 50);
    Edit_contact_name = line_edit(page, "Edit_contact_name", 50);
    MaskEdit_contact_phone = masked_edit(page, "MaskEdit_contact_phone", phone_with_extension_mask);
    // The address group spans the whole row above the phone fields.
    right->addRow(address);
    right->addRow(QStringLiteral("Home Phone"), MaskEdit_home_phone);
    right->addRow(QStringLiteral("Work Phone"), MaskEdit_work_phone);
    right->addRow(QStringLiteral("e-mail"), Edit_e_mail);
    right->addRow(QStringLiteral("Preferred Pharmacy"), ComboBox_pharmacy);
    right->addRow(QStringLiteral("Spouse's (S.O.) Name"), Edit_spouse_name);
    right->addRow(QStringLiteral("Emergency contact name"), Edit_contact_name);
    right->addRow(QStringLiteral("Emergency contact phone"), MaskEdit_contact_phone);

    grid->addLayout(left, 0, 0, Qt::AlignTop);
    grid->addLayout(right, 0, 1, Qt::AlignTop);
    // The right column gets three parts of the extra width and the left column two.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setHorizontalSpacing(18);
}

void TForm_patient::build_page_2(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* kin = new QFormLayout;
    Edit_next_of_kin = line_edit(page, "Edit_next_of_kin", 50);
    kin->addRow(QStringLiteral("Next of kin"), Edit_next_of_kin);
    layout->addLayout(kin);
    Memo_allergies = memo(page, "Memo_allergies");
    Memo_past_medical_history = memo(page, "Memo_past_medical_history");
    Memo_family_history = memo(page, "Memo_family_history");
    layout->addWidget(new QLabel(QStringLiteral("Allergies and Adverse Reactions"), page));
    layout->addWidget(Memo_allergies);
    layout->addWidget(new QLabel(QStringLiteral("Past medical History"), page));
    layout->addWidget(Memo_past_medical_history);
    layout->addWidget(new QLabel(QStringLiteral("Family History"), page));
    layout->addWidget(Memo_family_history);

    GroupBox_obstetrical = new QGroupBox(QStringLiteral("Obstetrical History"), page);
    GroupBox_obstetrical->setObjectName(QStringLiteral("GroupBox_obstetrical"));
    auto* obstetrical = new QHBoxLayout(GroupBox_obstetrical);
    MaskEdit_obs_g = masked_edit(GroupBox_obstetrical, "MaskEdit_obs_g", two_digit_mask);
    MaskEdit_obs_p = masked_edit(GroupBox_obstetrical, "MaskEdit_obs_p", two_digit_mask);
    MaskEdit_obs_a = masked_edit(GroupBox_obstetrical, "MaskEdit_obs_a", two_digit_mask);
    // 32767 is QLineEdit's default maximum length, so the note keeps the widest limit a line edit
    // allows.
    Edit_obs_note = line_edit(GroupBox_obstetrical, "Edit_obs_note", 32767);
    // Each of the three counts gets a caption label followed by a narrow field; the note then
    // takes the remaining width.
    for (auto [caption, field] :
         {std::pair{"G", MaskEdit_obs_g}, {"P", MaskEdit_obs_p}, {"A", MaskEdit_obs_a}}) {
        field->setMaximumWidth(48);
        obstetrical->addWidget(new QLabel(QLatin1String(caption), GroupBox_obstetrical));
        obstetrical->addWidget(field);
    }
    obstetrical->addWidget(new QLabel(QStringLiteral("Note"), GroupBox_obstetrical));
    obstetrical->addWidget(Edit_obs_note, 1);
    layout->addWidget(GroupBox_obstetrical);
}

void TForm_patient::build_page_3(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    Memo_substance_used = memo(page, "Memo_substance_used");
    Edit_risk_factors = line_edit(page, "Edit_risk_factors", 70);
    Edit_height = line_edit(page, "Edit_height", 10);
    Memo_notes = memo(page, "Memo_notes");
    layout->addWidget(new QLabel(QStringLiteral("Substance Use"), page));
    layout->addWidget(Memo_substance_used);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Risk Factors"), Edit_risk_factors);
    form->addRow(QStringLiteral("Height"), Edit_height);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Notes"), page));
    layout->addWidget(Memo_notes);
}

// Must run before prepare_for_add or prepare_for_edit, which select items in these lists. doctors_
// keeps names and ids in the same order, so a combo index maps to an id by position.
void TForm_patient::load_lists() {
    ComboBox_ethnicity->clear();
    ComboBox_ethnicity->addItems(workspace_.ethnicities());

    QString reason;
    ComboBox_primary_doctor->clear();
    if (load_doctor_list(workspace_.database(), doctors_, reason))
        ComboBox_primary_doctor->addItems(doctors_.names);
    else
        report_failure(workspace_, reason);
    // A single doctor is preselected (one name gives index 0). With zero or several doctors
    // nothing is chosen, so check_entries asks for one.
    ComboBox_primary_doctor->setCurrentIndex(doctors_.names.size() == 1 ? 0 : -1);

    QStringList pharmacies;
    ComboBox_pharmacy->clear();
    if (load_pharmacy_names(workspace_.database(), pharmacies, reason))
        ComboBox_pharmacy->addItems(pharmacies);
    else
        report_failure(workspace_, reason);
    // No pharmacy is chosen by default; copy_to then stores an empty pharmacy name.
    ComboBox_pharmacy->setCurrentIndex(-1);
}

// An invalid dob, such as a default-constructed QDate, falls back to today. The first ethnicity is
// preselected when the list has any entries.
void TForm_patient::prepare_for_add(const QString& last_name, const QString& first_name,
                                    const QDate& dob) {
    Ink_Input_Panel_last_name->set_text(last_name);
    Ink_Input_Panel_first_name->set_text(first_name);
    DateTimePicker_dob->setDate(dob.isValid() ? dob : QDate::currentDate());
    if (ComboBox_ethnicity->count() > 0)
        ComboBox_ethnicity->setCurrentIndex(0);
}

// Each stored code is range-checked before use. An out-of-range salutation leaves none selected,
// sex and marital status fall back to index 0, and an out-of-range ethnicity keeps the index
// load_lists left.
void TForm_patient::prepare_for_edit(const Tpatient& patient) {
    setWindowTitle(QStringLiteral("Edit Patient: ") + patient.file_id);
    // The ampersand gives Save an Alt+S shortcut in the edit form.
    Button_save->setText(QStringLiteral("&Save"));
    // indexOf gives -1 when the owner is not in the loaded doctor list. That leaves no doctor
    // chosen, and check_entries then refuses to save until one is picked.
    ComboBox_primary_doctor->setCurrentIndex(int(doctors_.ids.indexOf(patient.owner_user_id)));
    ComboBox_salutation->setCurrentIndex(patient.salutation >= 0 &&
                                                 patient.salutation < ComboBox_salutation->count()
                                             ? patient.salutation
                                             : -1);
    Ink_Input_Panel_last_name->set_text(patient.last_name);
    Ink_Input_Panel_first_name->set_text(patient.first_name);
    Edit_middle_name->setText(patient.middle_name);
    DateTimePicker_dob->setDate(patient.dob);
    // A change of index fires currentIndexChanged, which runs ComboBox_sexChange and enables or
    // disables the obstetrical box to match.
    ComboBox_sex->setCurrentIndex(patient.sex >= 0 && patient.sex < 4 ? patient.sex : 0);
    Edit_ssn->setText(patient.ssn);
    if (patient.ethnicity_code >= 0 && patient.ethnicity_code < ComboBox_ethnicity->count())
        ComboBox_ethnicity->setCurrentIndex(patient.ethnicity_code);
    Edit_street->setText(patient.addr_number_street);
    Edit_apt->setText(patient.addr_apt_number);
    Edit_city->setText(patient.addr_city);
    Edit_state->setText(patient.addr_state_province);
    Edit_postal_code->setText(patient.addr_postal_code);
    MaskEdit_home_phone->setText(patient.home_phone);
    MaskEdit_work_phone->setText(patient.work_phone);
    Edit_e_mail->setText(patient.e_mail);
    // findText gives -1 for a pharmacy not in the loaded list, leaving none chosen.
    ComboBox_pharmacy->setCurrentIndex(ComboBox_pharmacy->findText(patient.pharmacy_name));
    ComboBox_marital_status->setCurrentIndex(
        patient.marital_status >= 0 && patient.marital_status < 6 ? patient.marital_status : 0);
    Edit_spouse_name->setText(patient.spouse_name);
    Edit_contact_name->setText(patient.contact_name);
    MaskEdit_contact_phone->setText(patient.contact_phone);
    Edit_next_of_kin->setText(patient.next_of_kin);
    Memo_allergies->setPlainText(patient.allergies);
    Memo_past_medical_history->setPlainText(patient.past_medical_history);
    Memo_family_history->setPlainText(patient.family_history);
    // Obstetrical values are loaded only for a female patient; for anyone else the fields stay
    // empty.
    if (patient.sex == sex_code::female) {
        MaskEdit_obs_g->setText(patient.obs_g);
        MaskEdit_obs_p->setText(patient.obs_p);
        MaskEdit_obs_a->setText(patient.obs_a);
        Edit_obs_note->setText(patient.obs_note);
    }
    Memo_substance_used->setPlainText(patient.substance_used);
    Edit_risk_factors->setText(patient.risk_factors);
    Edit_height->setText(patient.p_height);
    Memo_notes->setPlainText(patient.notes);
}

// The doctor check runs before any trimming. When a required entry is missing, page 1 is brought
// forward so the user sees the field named in the message.
bool TForm_patient::check_entries() {
    if (ComboBox_primary_doctor->currentIndex() < 0) {
        PageControl_patient->setCurrentIndex(0);
        show_information(QStringLiteral("Please select the Primary Doctor."));
        return false;
    }
    for (QLineEdit* edit :
         {Edit_middle_name, Edit_ssn, Edit_street, Edit_apt, Edit_city, Edit_state,
          Edit_postal_code, Edit_e_mail, Edit_spouse_name, Edit_contact_name, Edit_next_of_kin,
          Edit_obs_note, Edit_risk_factors, Edit_height})
        edit->setText(edit->text().trimmed());
    // A memo is rewritten only when trimming changes it, so setPlainText does not reset the cursor
    // and undo history of text that was already trimmed.
    for (QPlainTextEdit* text : {Memo_allergies, Memo_past_medical_history, Memo_family_history,
                                 Memo_substance_used, Memo_notes})
        if (text->toPlainText() != trimmed_text(text))
            text->setPlainText(trimmed_text(text));
    // wait_for_recognition is called on each name panel before get_text, and the trimmed text is
    // written back so the emptiness checks below see it.
    for (ink::TInk_Input_Panel* name : {Ink_Input_Panel_last_name, Ink_Input_Panel_first_name}) {
        name->wait_for_recognition();
        name->set_text(name->get_text().trimmed());
    }
    // This runs before the name checks, so a missing salutation is replaced even when one of those
    // checks then fails.
    if (ComboBox_salutation->currentIndex() < 0)
        ComboBox_salutation->setCurrentIndex(empty_salutation);
    if (Ink_Input_Panel_last_name->get_text().isEmpty()) {
        PageControl_patient->setCurrentIndex(0);
        show_information(QStringLiteral("Please enter the Last Name."));
        return false;
    }
    if (Ink_Input_Panel_first_name->get_text().isEmpty()) {
        PageControl_patient->setCurrentIndex(0);
        show_information(QStringLiteral("Please enter the First Name."));
        return false;
    }
    return true;
}

// Maps the combo index to doctors_.ids by position. No choice, or an index past the end of ids,
// gives 0.
int TForm_patient::chosen_doctor_id() const {
    const int index = ComboBox_primary_doctor->currentIndex();
    return index >= 0 && index < doctors_.ids.size() ? doctors_.ids.at(index) : 0;
}

QString TForm_patient::chosen_doctor_name() const {
    return ComboBox_primary_doctor->currentText();
}

// Copies the form into patient after check_entries has trimmed it. Marital status and ethnicity
// clamp -1 to 0, while salutation relies on check_entries having replaced -1. Pharmacy is empty
// when none is chosen. The obstetrical fields are copied whatever the sex, including text left in
// the disabled box.
void TForm_patient::copy_to(Tpatient& patient) const {
    patient.owner_user_id = chosen_doctor_id();
    patient.last_name = Ink_Input_Panel_last_name->get_text();
    patient.first_name = Ink_Input_Panel_first_name->get_text();
    patient.middle_name = Edit_middle_name->text();
    patient.home_phone = masked_text(*MaskEdit_home_phone);
    patient.work_phone = masked_text(*MaskEdit_work_phone);
    patient.contact_phone = masked_text(*MaskEdit_contact_phone);
    patient.dob = DateTimePicker_dob->date();
    patient.sex = ComboBox_sex->currentIndex();
    patient.marital_status = std::max(0, ComboBox_marital_status->currentIndex());
    patient.salutation = ComboBox_salutation->currentIndex();
    patient.addr_number_street = Edit_street->text();
    patient.addr_apt_number = Edit_apt->text();
    patient.addr_city = Edit_city->text();
    patient.addr_state_province = Edit_state->text();
    patient.addr_postal_code = Edit_postal_code->text();
    patient.ssn = Edit_ssn->text();
    patient.contact_name = Edit_contact_name->text();
    patient.e_mail = Edit_e_mail->text();
    patient.spouse_name = Edit_spouse_name->text();
    patient.pharmacy_name =
        ComboBox_pharmacy->currentIndex() < 0 ? QString() : ComboBox_pharmacy->currentText();
    patient.ethnicity_code = std::max(0, ComboBox_ethnicity->currentIndex());
    patient.allergies = Memo_allergies->toPlainText();
    patient.past_medical_history = Memo_past_medical_history->toPlainText();
    patient.family_history = Memo_family_history->toPlainText();
    patient.substance_used = Memo_substance_used->toPlainText();
    patient.obs_g = masked_text(*MaskEdit_obs_g).trimmed();
    patient.obs_p = masked_text(*MaskEdit_obs_p).trimmed();
    patient.obs_a = masked_text(*MaskEdit_obs_a).trimmed();
    patient.obs_note = Edit_obs_note->text();
    patient.next_of_kin = Edit_next_of_kin->text();
    patient.risk_factors = Edit_risk_factors->text();
    patient.notes = Memo_notes->toPlainText();
    patient.p_height = Edit_height->text().trimmed();
}

// The caller must set save_action; without one, Save never closes the dialog.
void TForm_patient::Button_saveClick() {
    if (!check_entries())
        return;
    if (save_action && save_action())
        accept();
}

// Clears only after a yes. Salutation, ethnicity and the window title are left as they are, the
// birth date returns to today, and sex and marital status go back to their first items.
void TForm_patient::Button_clear_allClick() {
    if (messages().ask(
            QStringLiteral(
                "Are you sure you want to clear all the patient demographic information?"),
            Question::yes_no) != Answer::yes)
        return;
    for (QLineEdit* edit : {Edit_middle_name,
                            Edit_ssn,
                            Edit_street,
                            Edit_apt,
                            Edit_city,
                            Edit_state,
                            Edit_postal_code,
                            MaskEdit_home_phone,
                            MaskEdit_work_phone,
                            Edit_e_mail,
                            Edit_spouse_name,
                            Edit_contact_name,
                            MaskEdit_contact_phone,
                            Edit_next_of_kin,
                            MaskEdit_obs_g,
                            MaskEdit_obs_p,
                            MaskEdit_obs_a,
                            Edit_obs_note,
                            Edit_risk_factors,
                            Edit_height})
        edit->clear();
    for (QPlainTextEdit* text : {Memo_allergies, Memo_past_medical_history, Memo_family_history,
                                 Memo_substance_used, Memo_notes})
        text->clear();
    Ink_Input_Panel_last_name->clear_content(false);
    Ink_Input_Panel_first_name->clear_content(false);
    ComboBox_primary_doctor->setCurrentIndex(-1);
    ComboBox_pharmacy->setCurrentIndex(-1);
    DateTimePicker_dob->setDate(QDate::currentDate());
    ComboBox_sex->setCurrentIndex(0);
    ComboBox_marital_status->setCurrentIndex(0);
}

// A failure to start the input panel is reported and the dialog stays as it is.
void TForm_patient::Button_input_panelClick() {
    QString reason;
    if (!start_input_panel(workspace_.input_panel_command, reason))
        report_failure(workspace_, reason);
}

// Connected to the sex combo in the constructor and also called once there.
void TForm_patient::ComboBox_sexChange() {
    // Disabled, not emptied: a slip of the list keeps what was typed.
    GroupBox_obstetrical->setEnabled(ComboBox_sex->currentIndex() == sex_code::female);
}

namespace {

// "You will set the primary doctor ..." when a doctor gives the patient to another doctor;
// true to go on.
bool confirm_other_doctor(const patient_workspace& workspace, const TForm_patient& form,
                          const QString& second_line) {
    // No question is asked when the user is not a doctor or keeps the patient. For example, a
    // doctor with user_id 12 who chooses doctor id 12 goes straight on.
    if (!workspace.user_is_doctor() || form.chosen_doctor_id() == workspace.user().user_id)
        return true;
    // second_line explains the consequence for the current flow. Any answer but yes returns false,
    // so the dialog stays open.
    return messages().ask(QStringLiteral("You will set the primary doctor of the patient as "
                                         "Doctor: ") +
                              form.chosen_doctor_name() + QStringLiteral("\r\n") + second_line +
                              QStringLiteral("\r\nDo you want to continue?"),
                          Question::yes_no) == Answer::yes;
}

} // namespace

// new_patient_id and patient are reset first, so a declined confirmation returns false with an
// empty record and id 0. The dialog stays open because save_action returned false.
bool save_new_patient(patient_workspace& workspace, TForm_patient& form, Tpatient& patient,
                      int& new_patient_id) {
    new_patient_id = 0;
    patient.clear();
    if (!confirm_other_doctor(workspace, form,
                              QStringLiteral("You will not have access to this patient after "
                                             "added at least you assigned yourself as primary "
                                             "doctor.")))
        return false;
    form.copy_to(patient);
    QString reason;
    if (patient.add_to_database(workspace.database(), reason, new_patient_id)) {
        // The new id is also stored on the record, so the caller's patient is complete once
        // add_patient returns.
        patient.patient_id = new_patient_id;
        show_information(QStringLiteral("Patient Added to the database."));
        return true;
    }
    // A failure whose reason is exactly "to verifier patient" is returned without being reported
    // here. Other failures are logged as a patient change failure.
    if (reason != QLatin1String("to verifier patient"))
        report_failure(workspace, reason, log_type::patient_change_failure);
    return false;
}

// Keeps a copy of the record, clears it, and carries over the id and the fields the dialog does
// not show before copying the form in. After a failed update, patient keeps the form's values
// rather than the copy.
bool save_edited_patient(patient_workspace& workspace, TForm_patient& form, Tpatient& patient) {
    const Tpatient before = patient;
    patient.clear();
    patient.patient_id = before.patient_id;
    // The owner before the edit is kept next to the new owner that copy_to sets from the chosen
    // doctor.
    patient.previous_owner_user_id = before.owner_user_id;
    // What the dialog does not show stays with the record.
    patient.file_id = before.file_id;
    patient.medicines = before.medicines;
    patient.open_file = before.open_file;
    patient.pharmacy_id = before.pharmacy_id;
    patient.insurance = before.insurance;
    if (!confirm_other_doctor(workspace, form,
                              QStringLiteral("You will not have access to this patient after "
                                             "updated the patient information at least you "
                                             "assigned yourself as primary doctor."))) {
        // On a declined confirmation the original record is restored in full.
        patient = before;
        return false;
    }
    form.copy_to(patient);
    QString reason;
    if (patient.update_in_database(workspace.database(), reason)) {
        show_information(QStringLiteral("Patient Updated in the database."));
        return true;
    }
    // A permission refusal mentioning sp_patient_update_primary_doctor gets the permission message
    // with a note about changing the primary doctor; any other failure is reported with its
    // reason.
    if (is_permission_refusal(reason) &&
        reason.contains(QLatin1String("sp_patient_update_primary_doctor")))
        report_failure(workspace, reason, log_type::error,
                       permission_message + QStringLiteral(" (to change the primary doctor)"));
    else
        report_failure(workspace, reason);
    return false;
}

// Returns the new patient's id when the dialog is accepted and 0 otherwise. Acceptance needs a
// successful save, so a nonzero result means the record was added. save_action captures form,
// patient and new_patient_id by reference; they are valid because it only runs during exec.
int add_patient(patient_workspace& workspace, Tpatient& patient, const QString& last_name,
                const QString& first_name, const QDate& dob, QWidget* parent) {
    TForm_patient form(workspace, parent);
    form.load_lists();
    form.prepare_for_add(last_name, first_name, dob);
    int new_patient_id = 0;
    form.save_action = [&] { return save_new_patient(workspace, form, patient, new_patient_id); };
    return form.exec() == QDialog::Accepted ? new_patient_id : 0;
}

// patient is both the record shown and, after a successful save, the updated record. Returns true
// only after a successful update.
bool edit_patient(patient_workspace& workspace, Tpatient& patient, QWidget* parent) {
    TForm_patient form(workspace, parent);
    form.load_lists();
    form.prepare_for_edit(patient);
    form.save_action = [&] { return save_edited_patient(workspace, form, patient); };
    return form.exec() == QDialog::Accepted;
}

} // namespace quillchart
