/*
 * Builds the letter windows: a transcription approval panel with its details dialog, the contacts
 * panel with its add and edit dialog, a contact picker, an e-mail settings dialog and a rich-text
 * letter editor that saves to disk, files into a patient's record or sends as e-mail. Each window
 * reads and writes through gateway_connection calls and reports failures through show_failure,
 * which replaces a permission refusal with the standard no-permission text. Grids show
 * result_table_model rows behind a captioned_model that renames known column names for display.
 * add_letter_pages places the two panels on given tab pages and refreshes the transcriptions each
 * time their tab becomes current.
 */
#include "letters/letter_windows_unit.h"

#include "common/logs_class_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "common/result_table_model_unit.h"
#include "forms/form_calls_unit.h"
#include "letters/transcription_unit.h"
#include "text/rich_edit_unit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHash>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// A refusal of permission always shows the shared no-permission text instead of the server's
// wording.
void show_failure(const QString& reason) {
    if (is_permission_refusal(reason))
        show_warning(no_permission_text);
    else
        show_warning(reason);
}

// Column captions over a result's column names.
class captioned_model : public QIdentityProxyModel {
public:
    // The proxy keeps its own copy of the captions and only renames headers; rows and cells pass
    // through unchanged.
    captioned_model(QAbstractItemModel* source, QHash<QString, QString> captions, QObject* parent)
        : QIdentityProxyModel(parent), captions_(std::move(captions)) {
        setSourceModel(source);
    }
    // Only horizontal display headers are renamed. Any name missing from the table, or any other
    // role or orientation, passes through unchanged: "c_name" shows as "Contact Name", an unlisted
    // column keeps its own name.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const QVariant name = QIdentityProxyModel::headerData(section, orientation, role);
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return captions_.value(name.toString(), name.toString());
        return name;
    }

private:
    QHash<QString, QString> captions_;
};

const QHash<QString, QString>& column_captions() {
    // Built once on first use and shared by every grid in this file.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("c_name"), QStringLiteral("Contact Name")},
        {QStringLiteral("c_e_mail"), QStringLiteral("E-mail")},
        {QStringLiteral("c_phone"), QStringLiteral("Phone")},
        {QStringLiteral("c_fax"), QStringLiteral("Fax")},
        {QStringLiteral("c_description"), QStringLiteral("Description")},
        {QStringLiteral("c_address"), QStringLiteral("Address")},
        {QStringLiteral("c_category"), QStringLiteral("Category")},
        {QStringLiteral("user_id"), QStringLiteral("User")},
        {QStringLiteral("pn_id"), QStringLiteral("Note")},
        {QStringLiteral("a_date_time"), QStringLiteral("Date-Time")},
        {QStringLiteral("last_name"), QStringLiteral("Last Name")},
        {QStringLiteral("first_name"), QStringLiteral("First Name")},
        {QStringLiteral("patient_id"), QStringLiteral("Patient")},
        {QStringLiteral("user_in"), QStringLiteral("Author")}};
    return captions;
}

QTableView* make_grid(QWidget* parent, const char* name, result_table_model* model) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    // The proxy is parented to the grid and goes with it. The source model keeps its own parent,
    // here the window that made it.
    grid->setModel(new captioned_model(model, column_captions(), grid));
    // Whole-row selection and no editing: the grids are for picking rows, never for changing them.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    return grid;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

QCheckBox* check_box(QWidget* parent, const char* name, const QString& caption) {
    auto* made = new QCheckBox(caption, parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

// Uses the current index, not the selection, so with several rows selected only the current row
// counts. Gives -1 when there is none.
int selected_row(const QTableView* grid) {
    const QModelIndex index = grid->currentIndex();
    return index.isValid() ? index.row() : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------

TForm_transcription_details::TForm_transcription_details(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_transcription_details"));
    setWindowTitle(QStringLiteral("Transcription Details"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Progres Note information:"), this);
    auto* form = new QFormLayout(box);
    Label_date_time = new QLabel(box);
    Label_date_time->setObjectName(QStringLiteral("Label_date_time"));
    Label_author = new QLabel(box);
    Label_author->setObjectName(QStringLiteral("Label_author"));
    Label_status = new QLabel(box);
    Label_status->setObjectName(QStringLiteral("Label_status"));
    form->addRow(QStringLiteral("Date-Time"), Label_date_time);
    form->addRow(QStringLiteral("Author"), Label_author);
    form->addRow(QStringLiteral("Status"), Label_status);
    RichEdit_transcription = new QTextEdit(this);
    RichEdit_transcription->setObjectName(QStringLiteral("RichEdit_transcription"));
    RichEdit_transcription->setReadOnly(true);
    Button_close = button(this, "Button_close", QStringLiteral("Close"));
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(box);
    // Stretch factor 1 gives the transcription text all the height left over.
    layout->addWidget(RichEdit_transcription, 1);
    layout->addWidget(Button_close, 0, Qt::AlignRight);
    resize(560, 480);
}

// On either failure the message is written into the text area instead of a message box, the labels
// stay empty and false is returned. show_transcription_details still opens the dialog, so the
// message is seen.
bool TForm_transcription_details::load(gateway_connection& database, int pn_id) {
    TTranscription transcription;
    QString reason;
    if (!transcription.load_doctor_side(database, pn_id, reason)) {
        RichEdit_transcription->setPlainText(
            is_permission_refusal(reason)
                ? no_permission_text
                : QStringLiteral("Unable to load the transcription information.\r\nReason: ") + reason);
        return false;
    }
    // The C locale with a fixed pattern keeps the time the same whatever the system locale.
    Label_date_time->setText(QLocale::c().toString(transcription.a_date_time, QStringLiteral("yyyy-MM-dd HH:mm")));
    Label_author->setText(transcription.user_in);
    Label_status->setText(transcription_status_text(transcription.status));
    // The RTF is parsed by a separate editor that is destroyed at the end of this method.
    text::TRich_edit reader;
    if (!reader.set_rtf(transcription.text.toUtf8(), reason)) {
        RichEdit_transcription->setPlainText(QStringLiteral("Unable to load the transcription information.\r\nReason: ") + reason);
        return false;
    }
    // The document is cloned with the text area as its parent, so it outlives the parsing editor.
    RichEdit_transcription->setDocument(reader.RichEdit1->document()->clone(RichEdit_transcription));
    return true;
}

// ---------------------------------------------------------------------------------------

TTranscriptions_panel::TTranscriptions_panel(TDataModule1& data_module, QWidget* parent)
    : QWidget(parent), data_module_(data_module) {
    setObjectName(QStringLiteral("Panel_transcriptions"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    Button_refresh = button(this, "Button_refresh", QStringLiteral("&Refresh"));
    Button_approve = button(this, "Button_approve", QStringLiteral("&Approve"));
    Button_send_back = button(this, "Button_send_back", QStringLiteral("Send &Back"));
    Button_save = button(this, "Button_save", QStringLiteral("&Save"));
    for (QPushButton* push : {Button_refresh, Button_approve, Button_send_back, Button_save})
        buttons->addWidget(push);
    buttons->addStretch();
    // The model is parented to the panel and outlives each refresh; only its result is replaced.
    Query_transcriptions = new result_table_model(this);
    Grid_transcriptions = make_grid(this, "Grid_transcriptions", Query_transcriptions);
    Editor = new text::TRich_edit(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(Grid_transcriptions);
    splitter->addWidget(Editor);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    // All four buttons run their handlers directly; the bool each returns is not used by the
    // signal.
    connect(Button_refresh, &QPushButton::clicked, this, &TTranscriptions_panel::refresh);
    connect(Button_approve, &QPushButton::clicked, this, &TTranscriptions_panel::approve);
    connect(Button_send_back, &QPushButton::clicked, this, &TTranscriptions_panel::send_back);
    connect(Button_save, &QPushButton::clicked, this, &TTranscriptions_panel::save_text);
}

// Reloads the list, reconnects row changes and loads the first row, or clears the editor when the
// list is empty.
bool TTranscriptions_panel::refresh() {
    result_set rows;
    QString reason;
    if (!data_module_.Database1.open_query(sp_transcription_to_be_aproved_call(), rows,
                                           QStringLiteral("Unable to show transcription information.\r\nReason: "),
                                           reason)) {
        show_failure(reason);
        return false;
    }
    Query_transcriptions->set_result(std::move(rows));
    // This panel's earlier connections to the selection model are dropped before reconnecting, so
    // show_selected runs once per row change however often refresh is called.
    disconnect(Grid_transcriptions->selectionModel(), nullptr, this, nullptr);
    connect(Grid_transcriptions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TTranscriptions_panel::show_selected);
    if (Query_transcriptions->rowCount() > 0)
        Grid_transcriptions->selectRow(0);
    // Also called directly, so the editor is reset and reloaded even when there are no rows or the
    // current row did not change.
    show_selected();
    return true;
}

// Gives 0 when no row is current or the row is past the model's end; show_selected and store treat
// 0 as "nothing loaded".
int TTranscriptions_panel::selected_pn_id() const {
    const int row = selected_row(Grid_transcriptions);
    if (row < 0 || row >= Query_transcriptions->rowCount())
        return 0;
    return Query_transcriptions->result().value(row, QStringLiteral("pn_id")).toInt();
}

void TTranscriptions_panel::show_selected() {
    // Cleared first, so store refuses to write while the new note is loading and after any failure
    // below.
    loaded_pn_id_ = 0;
    QString reason;
    Editor->set_rtf({}, reason);
    const int pn_id = selected_pn_id();
    if (pn_id <= 0)
        return;
    TTranscription transcription;
    if (!transcription.load_doctor_side(data_module_.Database1, pn_id, reason)) {
        // A permission refusal passes through unprefixed so show_failure can still recognise it;
        // any other failure gets the detail-load prefix.
        show_failure(is_permission_refusal(reason)
                         ? reason
                         : QStringLiteral("Unable to load the transcription detail information.\r\nReason: ") + reason);
        return;
    }
    // An RTF that will not parse only warns. The note still counts as loaded, so saving would
    // store the editor's text, now empty, over it.
    if (!Editor->set_rtf(transcription.text.toUtf8(), reason))
        show_warning(reason);
    loaded_pn_id_ = pn_id;
    loaded_status_ = transcription.status;
}

// Writes the editor's RTF with the given status for the loaded note, after asking the question if
// there is one.
bool TTranscriptions_panel::store(int status, const QString& question) {
    if (loaded_pn_id_ <= 0)
        return false;
    // An empty question, as save_text passes, stores without asking.
    if (!question.isEmpty() && messages().ask(question, Question::yes_no) != Answer::yes)
        return false;
    QString reason;
    // The editor's RTF bytes are turned into a string as Latin-1.
    if (!update_transcription(data_module_.Database1, loaded_pn_id_, QString::fromLatin1(Editor->rtf()),
                              status, reason)) {
        show_failure(reason);
        return false;
    }
    Editor->set_modified(false);
    // The list is reloaded only when the stored status differs from the loaded one. Saving the
    // text alone keeps the list and its selection as they are.
    if (status != loaded_status_)
        refresh();
    return true;
}

bool TTranscriptions_panel::approve() {
    return store(int(transcription_status::approved), QStringLiteral("Do you want to approve this transcription."));
}

bool TTranscriptions_panel::send_back() {
    return store(int(transcription_status::to_be_transcribed),
                 QStringLiteral("Do you want to send back this transcription to the transcriber."));
}

bool TTranscriptions_panel::save_text() {
    // Keeps the loaded status, so only the text changes and no refresh follows.
    return store(loaded_status_, QString());
}

// ---------------------------------------------------------------------------------------

TForm_contact::TForm_contact(mode kind, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_contact"));
    // One dialog serves both modes; only the title and the OK caption differ.
    setWindowTitle(kind == mode::add ? QStringLiteral("Add Contact") : QStringLiteral("Edit Contact"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto line = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    Edit_name = line("Edit_name");
    Edit_name->setMaxLength(60);
    Edit_e_mail = line("Edit_e_mail");
    Edit_e_mail->setMaxLength(100);
    Edit_phone = line("Edit_phone");
    // 9 marks a digit; the backslashes make the brackets and the x literal, and ";_" shows
    // unfilled places as underscores. The extension is up to five digits.
    Edit_phone->setInputMask(QStringLiteral("\\(999\\)999-9999 e\\xt 99999;_"));
    Edit_fax = line("Edit_fax");
    Edit_fax->setInputMask(QStringLiteral("\\(999\\)999-9999;_"));
    // The address is free multi-line text; each line becomes one entry of the contact's address
    // list.
    Memo_address = new QPlainTextEdit(this);
    Memo_address->setObjectName(QStringLiteral("Memo_address"));
    Memo_address->setMaximumHeight(90);
    Edit_description = line("Edit_description");
    Edit_description->setMaxLength(100);
    form->addRow(QStringLiteral("Name"), Edit_name);
    form->addRow(QStringLiteral("e-mail"), Edit_e_mail);
    form->addRow(QStringLiteral("Phone"), Edit_phone);
    form->addRow(QStringLiteral("Fax"), Edit_fax);
    form->addRow(QStringLiteral("Address"), Memo_address);
    form->addRow(QStringLiteral("Description"), Edit_description);
    auto* categories = new QHBoxLayout;
    CheckBox_consult = check_box(this, "CheckBox_consult", QStringLiteral("Consult/Referrer"));
    CheckBox_pharmacy = check_box(this, "CheckBox_pharmacy", QStringLiteral("Pharmacy"));
    CheckBox_physiotherapist = check_box(this, "CheckBox_physiotherapist", QStringLiteral("Physiotherapist"));
    CheckBox_lab = check_box(this, "CheckBox_lab", QStringLiteral("Lab"));
    CheckBox_clinical_group = check_box(this, "CheckBox_clinical_group", QStringLiteral("Clinical Group"));
    for (QCheckBox* box : {CheckBox_consult, CheckBox_pharmacy, CheckBox_physiotherapist, CheckBox_lab,
                           CheckBox_clinical_group})
        categories->addWidget(box);
    auto* buttons = new QHBoxLayout;
    Button_ok = button(this, "Button_ok", kind == mode::add ? QStringLiteral("&Add") : QStringLiteral("&Save"));
    Button_clear = button(this, "Button_clear", QStringLiteral("C&lear"));
    auto* cancel = button(this, "Button_cancel", QStringLiteral("&Cancel"));
    buttons->addStretch();
    buttons->addWidget(Button_ok);
    buttons->addWidget(Button_clear);
    buttons->addWidget(cancel);
    layout->addLayout(form);
    layout->addLayout(categories);
    layout->addLayout(buttons);
    // OK goes to this class's accept, which keeps the dialog open while the name is blank.
    connect(Button_ok, &QPushButton::clicked, this, &TForm_contact::accept);
    connect(Button_clear, &QPushButton::clicked, this, &TForm_contact::clear_fields);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The address lines are joined with "\n" for the memo. The category letters tick their boxes
// whatever their case or order.
void TForm_contact::fill(const TContact& contact) {
    Edit_name->setText(contact.name);
    Edit_e_mail->setText(contact.e_mail);
    Edit_description->setText(contact.description);
    Memo_address->setPlainText(contact.address.join(QLatin1Char('\n')));
    Edit_phone->setText(contact.phone);
    Edit_fax->setText(contact.fax);
    const contact_categories categories = contact_categories::from_letters(contact.category);
    CheckBox_consult->setChecked(categories.consult);
    CheckBox_pharmacy->setChecked(categories.pharmacy);
    CheckBox_physiotherapist->setChecked(categories.physiotherapist);
    CheckBox_lab->setChecked(categories.lab);
    CheckBox_clinical_group->setChecked(categories.clinical_group);
}

// Name, e-mail and description are trimmed. Phone and fax keep their mask text, which
// blank_empty_phone empties later when it holds no digit. name_old stays empty; edit_contact sets
// it.
TContact TForm_contact::contact() const {
    TContact contact;
    contact.name = Edit_name->text().trimmed();
    contact.e_mail = Edit_e_mail->text().trimmed();
    contact.description = Edit_description->text().trimmed();
    const QString address = Memo_address->toPlainText();
    // An empty memo gives an empty list instead of one empty line.
    contact.address = address.isEmpty() ? QStringList() : address.split(QLatin1Char('\n'));
    contact.phone = Edit_phone->text();
    contact.fax = Edit_fax->text();
    contact_categories categories;
    categories.consult = CheckBox_consult->isChecked();
    categories.pharmacy = CheckBox_pharmacy->isChecked();
    categories.physiotherapist = CheckBox_physiotherapist->isChecked();
    categories.lab = CheckBox_lab->isChecked();
    categories.clinical_group = CheckBox_clinical_group->isChecked();
    contact.category = categories.letters();
    return contact;
}

void TForm_contact::clear_fields() {
    for (QLineEdit* edit : {Edit_name, Edit_e_mail, Edit_phone, Edit_fax, Edit_description})
        edit->clear();
    Memo_address->clear();
    for (QCheckBox* box : {CheckBox_consult, CheckBox_pharmacy, CheckBox_physiotherapist, CheckBox_lab,
                           CheckBox_clinical_group})
        box->setChecked(false);
}

// A name of only spaces counts as blank.
void TForm_contact::accept() {
    if (Edit_name->text().trimmed().isEmpty()) {
        show_information(QStringLiteral("Please enter the contact name."));
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------

TContacts_panel::TContacts_panel(TDataModule1& data_module, QWidget* parent)
    : QWidget(parent), data_module_(data_module) {
    setObjectName(QStringLiteral("Panel_contacts"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CheckBox_open = check_box(this, "CheckBox_open", QStringLiteral("Open/Refresh"));
    CheckBox_consult = check_box(this, "CheckBox_consult", QStringLiteral("Consult/Referrer"));
    CheckBox_pharmacy = check_box(this, "CheckBox_pharmacy", QStringLiteral("Pharmacy"));
    CheckBox_physiotherapist = check_box(this, "CheckBox_physiotherapist", QStringLiteral("Physiotherapist"));
    CheckBox_lab = check_box(this, "CheckBox_lab", QStringLiteral("Lab"));
    CheckBox_clinical_group = check_box(this, "CheckBox_clinical_group", QStringLiteral("Clinical Group"));
    top->addWidget(CheckBox_open);
    top->addSpacing(20);
    // Every category starts ticked, and any tick change reloads the list at once.
    for (QCheckBox* box : {CheckBox_consult, CheckBox_pharmacy, CheckBox_physiotherapist, CheckBox_lab,
                           CheckBox_clinical_group}) {
        box->setChecked(true);
        top->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &TContacts_panel::reload);
    }
    top->addStretch();
    Query_contacts = new result_table_model(this);
    Grid_contacts = make_grid(this, "Grid_contacts", Query_contacts);
    auto* buttons = new QHBoxLayout;
    Button_add = button(this, "Button_add", QStringLiteral("&Add"));
    Button_edit = button(this, "Button_edit", QStringLiteral("&Edit"));
    Button_delete = button(this, "Button_delete", QStringLiteral("&Delete"));
    buttons->addWidget(Button_add);
    buttons->addWidget(Button_edit);
    buttons->addWidget(Button_delete);
    buttons->addStretch();
    layout->addLayout(top);
    layout->addWidget(Grid_contacts, 1);
    layout->addLayout(buttons);
    // Open/Refresh starts unticked, so the grid stays empty until the user ticks it.
    connect(CheckBox_open, &QCheckBox::toggled, this, &TContacts_panel::reload);
    // The lambdas call these methods with no prepared window, so each opens its own dialog.
    connect(Button_add, &QPushButton::clicked, this, [this] { add_contact(); });
    connect(Button_edit, &QPushButton::clicked, this, [this] { edit_contact(); });
    connect(Grid_contacts, &QTableView::doubleClicked, this, [this] { edit_contact(); });
    connect(Button_delete, &QPushButton::clicked, this, &TContacts_panel::delete_contact);
}

// With every box ticked this gives "CAYLG"; with none ticked, an empty string that is sent as it
// is.
QString TContacts_panel::checked_letters() const {
    contact_categories categories;
    categories.consult = CheckBox_consult->isChecked();
    categories.pharmacy = CheckBox_pharmacy->isChecked();
    categories.physiotherapist = CheckBox_physiotherapist->isChecked();
    categories.lab = CheckBox_lab->isChecked();
    categories.clinical_group = CheckBox_clinical_group->isChecked();
    return categories.letters();
}

// With Open unticked the grid is emptied and no query runs; that still counts as success.
bool TContacts_panel::reload() {
    if (!CheckBox_open->isChecked()) {
        Query_contacts->set_result({});
        return true;
    }
    result_set rows;
    QString reason;
    if (!data_module_.Database1.open_query(sp_contacts_select_list_call(checked_letters()), rows,
                                           QStringLiteral("Unable to load contacts information.\r\nReason: "),
                                           reason)) {
        // The blocker stops the untick from firing toggled, which would call reload again.
        const QSignalBlocker blocker(CheckBox_open);
        CheckBox_open->setChecked(false);
        // The failure is written to the program log when one exists, then shown.
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        show_failure(reason);
        return false;
    }
    Query_contacts->set_result(std::move(rows));
    return true;
}

QString TContacts_panel::selected_name() const {
    const int row = selected_row(Grid_contacts);
    if (row < 0 || row >= Query_contacts->rowCount())
        return {};
    return Query_contacts->result().value(row, QStringLiteral("c_name")).toString();
}

// Selects the first row whose name matches exactly. When none matches, the selection stays as it
// was.
void TContacts_panel::select_contact(const QString& name) {
    for (int row = 0; row < Query_contacts->rowCount(); ++row)
        if (Query_contacts->result().value(row, QStringLiteral("c_name")).toString() == name) {
            Grid_contacts->selectRow(row);
            return;
        }
}

// A prepared window is neither shown nor checked: its current fields are used as if OK had been
// pressed. Without one, a dialog of this panel's own is shown and Cancel ends here.
bool TContacts_panel::add_contact(TForm_contact* prepared) {
    TForm_contact own(TForm_contact::mode::add, this);
    TForm_contact& window = prepared ? *prepared : own;
    if (!prepared && window.exec() != QDialog::Accepted)
        return false;
    TContact contact = window.contact();
    QString reason;
    if (!contact.add(data_module_.Database1, reason)) {
        show_failure(reason);
        return false;
    }
    show_information(QStringLiteral("Contact Added to the database."));
    // The list is reloaded and the new contact selected only while Open is ticked.
    if (CheckBox_open->isChecked() && reload())
        select_contact(contact.name);
    return true;
}

bool TContacts_panel::edit_contact(TForm_contact* prepared) {
    // The contact to edit is taken from the current grid row, not fetched again from the server.
    const int row = selected_row(Grid_contacts);
    if (row < 0 || row >= Query_contacts->rowCount()) {
        show_information(QStringLiteral("Please select a contact."));
        return false;
    }
    const result_set& rows = Query_contacts->result();
    TContact current;
    current.name = rows.value(row, QStringLiteral("c_name")).toString();
    current.e_mail = rows.value(row, QStringLiteral("c_e_mail")).toString();
    current.description = rows.value(row, QStringLiteral("c_description")).toString();
    const QString address = rows.value(row, QStringLiteral("c_address")).toString();
    // The grid holds the address as stored, with "\r\n" between lines; an empty value gives no
    // lines.
    current.address = address.isEmpty() ? QStringList() : address.split(QStringLiteral("\r\n"));
    current.fax = rows.value(row, QStringLiteral("c_fax")).toString();
    current.phone = rows.value(row, QStringLiteral("c_phone")).toString();
    current.category = rows.value(row, QStringLiteral("c_category")).toString();
    TForm_contact own(TForm_contact::mode::edit, this);
    TForm_contact& window = prepared ? *prepared : own;
    // A prepared window is used as it stands: it is not filled from the row and not shown.
    if (!prepared) {
        window.fill(current);
        if (window.exec() != QDialog::Accepted)
            return false;
    }
    TContact contact = window.contact();
    // The update names the stored contact by the grid's name, so a renamed contact replaces the
    // old one instead of being added.
    contact.name_old = current.name;
    QString reason;
    if (!contact.update(data_module_.Database1, reason)) {
        show_failure(reason);
        return false;
    }
    show_information(QStringLiteral("Contact Updated."));
    // Reloads even with Open unticked; the grid is then emptied and select_contact finds nothing.
    if (reload())
        select_contact(contact.name);
    return true;
}

bool TContacts_panel::delete_contact() {
    const QString name = selected_name();
    if (name.isEmpty()) {
        show_information(QStringLiteral("Please select a contact."));
        return false;
    }
    // The name is shown in the question, so the user confirms exactly which contact goes.
    if (messages().ask(QStringLiteral("You will delete the contact: ") + name + QStringLiteral("\r\n") +
                           QStringLiteral("Do you want to continue?"),
                       Question::yes_no) != Answer::yes)
        return false;
    TContact contact;
    contact.name = name;
    QString reason;
    if (!contact.remove(data_module_.Database1, reason)) {
        show_failure(reason);
        return false;
    }
    show_information(QStringLiteral("Contact Deleted."));
    reload();
    return true;
}

// ---------------------------------------------------------------------------------------

TForm_contact_list::TForm_contact_list(gateway_connection& database, use purpose, QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("Form_contact_list"));
    setWindowTitle(QStringLiteral("Contact List"));
    auto* layout = new QVBoxLayout(this);
    Query_contacts = new result_table_model(this);
    Grid_contacts = make_grid(this, "Grid_contacts", Query_contacts);
    // The address picker allows several rows at once; the contact-info picker allows one.
    Grid_contacts->setSelectionMode(purpose == use::addresses ? QAbstractItemView::ExtendedSelection
                                                              : QAbstractItemView::SingleSelection);
    auto* box = new QGroupBox(QStringLiteral("Contact Details"), this);
    auto* box_layout = new QVBoxLayout(box);
    Memo_details = new QPlainTextEdit(box);
    Memo_details->setObjectName(QStringLiteral("Memo_details"));
    Memo_details->setReadOnly(true);
    box_layout->addWidget(Memo_details);
    auto* buttons = new QHBoxLayout;
    Button_insert = button(this, "Button_insert", QStringLiteral("Insert"));
    auto* cancel = button(this, "Button_cancel", QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(Button_insert);
    buttons->addWidget(cancel);
    layout->addWidget(Grid_contacts, 1);
    layout->addWidget(box);
    layout->addLayout(buttons);
    connect(Button_insert, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 460);
}

// Must run before exec, so the grid has rows and row changes fill the details box.
bool TForm_contact_list::load() {
    result_set rows;
    QString reason;
    if (!database_.open_query(sp_contacts_select_e_mail_list_call(), rows,
                              QStringLiteral("Unable to load the contact list.\r\nReason: "), reason)) {
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        show_failure(reason);
        return false;
    }
    Query_contacts->set_result(std::move(rows));
    connect(Grid_contacts->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm_contact_list::show_details);
    return true;
}

// Fetches the details from the server again on every row change. A permission refusal is shown in
// the box; any other failure is only logged and the box stays empty.
void TForm_contact_list::show_details() {
    const int row = selected_row(Grid_contacts);
    Memo_details->clear();
    if (row < 0)
        return;
    TContact contact;
    contact.name = Query_contacts->result().value(row, QStringLiteral("c_name")).toString();
    QString reason;
    if (!contact.load_details(database_, reason)) {
        if (is_permission_refusal(reason))
            Memo_details->setPlainText(no_permission_text + QStringLiteral("\r\n(get contact detail)"));
        else if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        return;
    }
    Memo_details->setPlainText(contact.details.join(QLatin1Char('\n')));
}

// Loads the details afresh for the current row. Any failure gives an empty list, which
// insert_contact_lines ignores.
QStringList TForm_contact_list::contact_info() const {
    const int row = selected_row(Grid_contacts);
    if (row < 0)
        return {};
    TContact contact;
    contact.name = Query_contacts->result().value(row, QStringLiteral("c_name")).toString();
    QString reason;
    if (!contact.load_details(database_, reason))
        return {};
    return contact_info_lines(contact);
}

QString TForm_contact_list::addresses() const {
    QList<named_address> picked;
    const QModelIndexList rows = Grid_contacts->selectionModel()->selectedRows();
    QList<int> numbers;
    for (const QModelIndex& index : rows)
        numbers << index.row();
    // Rows are sorted by number, so recipients follow the grid's order and not the order in which
    // they were clicked.
    std::sort(numbers.begin(), numbers.end());
    for (const int row : numbers)
        picked.append({Query_contacts->result().value(row, QStringLiteral("c_name")).toString(),
                       Query_contacts->result().value(row, QStringLiteral("c_e_mail")).toString()});
    return recipients_text(picked);
}

// ---------------------------------------------------------------------------------------

TForm_mail_setup::TForm_mail_setup(TCFG& cfg, QWidget* parent) : QDialog(parent), cfg_(cfg) {
    setObjectName(QStringLiteral("Form_mail_setup"));
    setWindowTitle(QStringLiteral("E-mail Configuration"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Outgoing Mail Server (SMTP)"), this);
    auto* form = new QFormLayout(box);
    // The fields start from the current settings, so Cancel leaves them unchanged.
    Edit_smtp_server = new QLineEdit(cfg.e_mail_smtp_server, box);
    Edit_smtp_server->setObjectName(QStringLiteral("Edit_smtp_server"));
    Edit_port = new QLineEdit(QString::number(cfg.e_mail_smtp_port), box);
    Edit_port->setObjectName(QStringLiteral("Edit_port"));
    form->addRow(QStringLiteral("Outgoing Mail Server (SMTP)"), Edit_smtp_server);
    form->addRow(QStringLiteral("Port"), Edit_port);
    auto* signature = new QGroupBox(QStringLiteral("Personal Signature"), this);
    auto* signature_layout = new QVBoxLayout(signature);
    Memo_signature = new QPlainTextEdit(cfg.personnel_signature.join(QLatin1Char('\n')), signature);
    Memo_signature->setObjectName(QStringLiteral("Memo_signature"));
    signature_layout->addWidget(Memo_signature);
    auto* buttons = new QHBoxLayout;
    auto* save = button(this, "Button_save", QStringLiteral("&Save"));
    auto* cancel = button(this, "Button_cancel", QStringLiteral("&Cancel"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addWidget(box);
    layout->addWidget(signature, 1);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TForm_mail_setup::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Nothing is written until the port parses as an integer. A bad port keeps the dialog open with
// the settings untouched.
void TForm_mail_setup::accept() {
    bool ok = false;
    const int port = Edit_port->text().trimmed().toInt(&ok);
    if (!ok) {
        show_information(QStringLiteral("Incorrect SMTP Port."));
        return;
    }
    cfg_.e_mail_smtp_server = Edit_smtp_server->text().trimmed();
    cfg_.e_mail_smtp_port = port;
    const QString signature = Memo_signature->toPlainText();
    // The signature is kept as lines; an empty memo gives an empty list.
    cfg_.personnel_signature = signature.isEmpty() ? QStringList() : signature.split(QLatin1Char('\n'));
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------

smtp_settings smtp_settings_of(const TCFG& cfg) {
    // A user name and password are passed only when the stored password is non-empty; otherwise
    // both keep their default.
    smtp_settings settings;
    settings.host = cfg.e_mail_smtp_server;
    settings.port = cfg.e_mail_smtp_port;
    if (!cfg.e_mail_pop_password.isEmpty()) {
        settings.user_name = cfg.e_mail_pop_username;
        settings.password = cfg.e_mail_pop_password;
    }
    return settings;
}

namespace {

struct category_choice {
    const char* caption;
    int code;
};
// The code of the checked entry is what save_to_patient_file stores. The codes are used as listed:
// none is 6, and Other is 20.
constexpr category_choice letter_categories[] = {{"Consults", 0}, {"Insurance", 1}, {"Lab", 2},
                                                 {"Test", 3},     {"Note", 4},      {"Report", 5},
                                                 {"Form", 7},     {"Other", 20}};

} // namespace

// patient_ may be empty; the Patient menu then only reports that no patient is linked.
TForm_rich_editor::TForm_rich_editor(TDataModule1& data_module, std::optional<letter_patient> patient,
                                     QWidget* parent)
    : QMainWindow(parent), data_module_(data_module), patient_(std::move(patient)) {
    setObjectName(QStringLiteral("Form_rich_editor"));
    setWindowTitle(QStringLiteral("Rich Edit Control Demo"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    Panel_e_mail = new QWidget(central);
    Panel_e_mail->setObjectName(QStringLiteral("Panel_e_mail"));
    auto* mail = new QFormLayout(Panel_e_mail);
    auto* to_row = new QHBoxLayout;
    auto* cc_row = new QHBoxLayout;
    Edit_to = new QLineEdit(Panel_e_mail);
    Edit_to->setObjectName(QStringLiteral("Edit_to"));
    Edit_cc = new QLineEdit(Panel_e_mail);
    Edit_cc->setObjectName(QStringLiteral("Edit_cc"));
    Edit_subject = new QLineEdit(Panel_e_mail);
    Edit_subject->setObjectName(QStringLiteral("Edit_subject"));
    auto* pick_to = button(Panel_e_mail, "Button_to", QStringLiteral("To"));
    auto* pick_cc = button(Panel_e_mail, "Button_cc", QStringLiteral("Cc"));
    to_row->addWidget(pick_to);
    to_row->addWidget(Edit_to, 1);
    cc_row->addWidget(pick_cc);
    cc_row->addWidget(Edit_cc, 1);
    Button_send = button(Panel_e_mail, "Button_send", QStringLiteral("Send"));
    mail->addRow(to_row);
    mail->addRow(cc_row);
    mail->addRow(QStringLiteral("Subject"), Edit_subject);
    mail->addRow(Button_send);
    // Hidden until View > e-mail fields is ticked; the toggle below shows and hides it.
    Panel_e_mail->hide();
    Editor = new text::TRich_edit(central);
    layout->addWidget(Panel_e_mail);
    layout->addWidget(Editor, 1);
    setCentralWidget(central);
    Label_status = new QLabel(this);
    Label_status->setObjectName(QStringLiteral("Label_status"));
    statusBar()->addWidget(Label_status);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // When the text is modified the user is asked first. Cancel, or a Save As that fails or is
    // cancelled, keeps the current document; No discards it.
    connect(file->addAction(QStringLiteral("&New")), &QAction::triggered, this, [this] {
        if (Editor->modified()) {
            const Answer answer = messages().ask(QStringLiteral("Do you want to save the current document?"),
                                                 Question::yes_no_cancel);
            if (answer == Answer::cancel || (answer == Answer::yes && !save_as()))
                return;
        }
        QString ignored;
        Editor->set_rtf({}, ignored);
        // Without a path the title falls back to Untitled.
        file_path_.clear();
        setWindowTitle(QStringLiteral("%1 - %2").arg(QApplication::applicationName(), document_name()));
    });
    connect(file->addAction(QStringLiteral("Save &As...")), &QAction::triggered, this, &TForm_rich_editor::save_as);
    connect(file->addAction(QStringLiteral("&Print")), &QAction::triggered, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            Editor->print(&printer);
    });
    file->addSeparator();
    connect(file->addAction(QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::close);

    QMenu* category_menu = menuBar()->addMenu(QStringLiteral("Category"));
    // A QActionGroup is exclusive by default, so at most one category is ticked. None is ticked at
    // start, so category() gives -1 until the user picks one.
    Category_menu = new QActionGroup(this);
    for (const category_choice& choice : letter_categories) {
        QAction* action = category_menu->addAction(QLatin1String(choice.caption));
        action->setCheckable(true);
        action->setData(choice.code);
        Category_menu->addAction(action);
    }
    QMenu* patient_menu = menuBar()->addMenu(QStringLiteral("Patient"));
    connect(patient_menu->addAction(QStringLiteral("Patient Information")), &QAction::triggered, this,
            [this] { show_information(patient_information()); });
    connect(patient_menu->addAction(QStringLiteral("Save in the Patient File")), &QAction::triggered, this,
            [this] { save_to_patient_file(); });

    QMenu* templates = menuBar()->addMenu(QStringLiteral("Templates"));
    // The template list is rebuilt from the server each time the menu opens. If the query fails,
    // the menu stays empty.
    connect(templates, &QMenu::aboutToShow, this, [this, templates] {
        templates->clear();
        result_set rows;
        QString reason;
        if (!data_module_.Database1.open_query(
                std::move(procedure_call(QStringLiteral("sp_template_select_by_category")).integer(0).integer(1).integer(1)),
                rows, QStringLiteral("Unable to refresh the template list.\r\nReason: "), reason)) {
            show_failure(reason);
            return;
        }
        for (int row = 0; row < rows.row_count(); ++row) {
            const int id = rows.value(row, QStringLiteral("template_id")).toInt();
            // Each action captures its own template id by value.
            connect(templates->addAction(rows.value(row, QStringLiteral("template_name")).toString()),
                    &QAction::triggered, this, [this, id] { insert_template(id); });
        }
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    QAction* fields = view->addAction(QStringLiteral("e-mail fields"));
    fields->setCheckable(true);
    connect(fields, &QAction::toggled, Panel_e_mail, &QWidget::setVisible);
    connect(view->addAction(QStringLiteral("Insert contact info")), &QAction::triggered, this, [this] {
        TForm_contact_list picker(data_module_.Database1, TForm_contact_list::use::contact_info, this);
        if (picker.load() && picker.exec() == QDialog::Accepted)
            insert_contact_lines(picker.contact_info());
    });
    connect(view->addAction(QStringLiteral("Settings")), &QAction::triggered, this, [this] {
        // The settings dialog edits the shared configuration directly, and only when its Save is
        // accepted.
        TForm_mail_setup setup(data_module_.cfg, this);
        setup.exec();
    });
    // Appends the picked recipients to the given field and leaves the field untouched when the
    // picker is cancelled or fails to load.
    auto pick = [this](QLineEdit* field) {
        TForm_contact_list picker(data_module_.Database1, TForm_contact_list::use::addresses, this);
        if (picker.load() && picker.exec() == QDialog::Accepted)
            field->setText(append_recipients(field->text(), picker.addresses()));
    };
    connect(pick_to, &QPushButton::clicked, this, [pick, this] { pick(Edit_to); });
    connect(pick_cc, &QPushButton::clicked, this, [pick, this] { pick(Edit_cc); });
    connect(Button_send, &QPushButton::clicked, this, &TForm_rich_editor::send_e_mail);
    resize(820, 640);
}

QString TForm_rich_editor::document_name() const {
    return file_path_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file_path_).fileName();
}

// A name ending in .txt, in any case, is written as plain lines joined with "\r\n" in UTF-8; any
// other name is written as RTF.
bool TForm_rich_editor::save_as() {
    const QString path = QFileDialog::getSaveFileName(this, QString(), file_path_,
                                                      QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)"));
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    QSaveFile out(path);
    const QByteArray bytes = path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
                                 ? Editor->text_lines().join(QStringLiteral("\r\n")).toUtf8()
                                 : Editor->rtf();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        show_warning(QStringLiteral("error: ") + out.errorString());
        return false;
    }
    // The path, the title and the modified flag change only after a successful write.
    file_path_ = path;
    setWindowTitle(QStringLiteral("%1 - %2").arg(QApplication::applicationName(), document_name()));
    Editor->set_modified(false);
    return true;
}

// Uses the same rule as File > New: Cancel, or a Save As that fails or is cancelled, keeps the
// window open.
void TForm_rich_editor::closeEvent(QCloseEvent* event) {
    if (Editor->modified()) {
        const Answer answer =
            messages().ask(QStringLiteral("Save changes to %1?").arg(document_name()), Question::yes_no_cancel);
        if (answer == Answer::cancel || (answer == Answer::yes && !save_as())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

int TForm_rich_editor::category() const {
    const QAction* checked = Category_menu->checkedAction();
    // -1 when no category is ticked; save_to_patient_file refuses to save then.
    return checked ? checked->data().toInt() : -1;
}

void TForm_rich_editor::set_category(int code) {
    // Ticks the action whose code matches.
    for (QAction* action : Category_menu->actions())
        action->setChecked(action->data().toInt() == code);
}

QString TForm_rich_editor::patient_information() const {
    if (!patient_)
        return QStringLiteral("There is not an asociated patient.");
    return QStringLiteral("Patient Information:\r\nPatient file: ") + patient_->file_id + QStringLiteral("\r\n") +
           QStringLiteral("Patient Last Name: ") + patient_->last_name + QStringLiteral("\r\n") +
           QStringLiteral("Patient First Name: ") + patient_->first_name;
}

// Needs a linked patient, a chosen category and the user's yes, in that order, before anything is
// written.
bool TForm_rich_editor::save_to_patient_file(int* doc_id) {
    if (!patient_) {
        show_information(QStringLiteral("There is not an asociated patient."));
        return false;
    }
    if (category() < 0) {
        show_information(QStringLiteral("Please select the category before save the document."));
        return false;
    }
    if (messages().ask(QStringLiteral("Do you want to save the text in the patient file?\r\nPatient file: ") +
                           patient_->file_id + QStringLiteral("\r\n") + QStringLiteral("Patient Last Name: ") +
                           patient_->last_name + QStringLiteral("\r\n") + QStringLiteral("Patient First Name: ") +
                           patient_->first_name,
                       Question::yes_no) != Answer::yes)
        return false;
    const QByteArray rtf = Editor->rtf();
    QString reason;
    result_set outputs;
    gateway_connection& database = data_module_.Database1;
    const QDateTime now = QDateTime::currentDateTime();
    // The import call runs first. The lambda then builds a second call that carries the RTF bytes
    // under the doc_id returned by the first. outputs is read for that doc_id afterwards.
    const bool stored = database.run_procedure(
        forms::sp_scanned_doc_import_call(patient_->patient_id, data_module_.user.initials(), category(),
                                          QStringLiteral("RTF"), now, QString()),
        QStringLiteral("Unable to insert new information.\r\nReason: "), reason,
        [&rtf](const result_set& result) -> std::optional<procedure_call> {
            return forms::sp_scanned_doc_import_image_call(result.value(0, QStringLiteral("doc_id")).toInt(), rtf);
        },
        &outputs);
    if (!stored) {
        show_failure(reason);
        return false;
    }
    // doc_id is optional; when given it receives the new document's id.
    if (doc_id)
        *doc_id = outputs.value(0, QStringLiteral("doc_id")).toInt();
    // Filing into the patient's record counts as saved, so closing afterwards does not ask.
    Editor->set_modified(false);
    return true;
}

bool TForm_rich_editor::insert_template(int template_id) {
    result_set rows;
    QString reason;
    if (!data_module_.Database1.open_query(
            std::move(procedure_call(QStringLiteral("sp_template_select_detail")).integer(template_id)), rows,
            QStringLiteral("Unable to load detail information.\r\nReason: "), reason)) {
        show_failure(reason);
        return false;
    }
    if (rows.empty()) {
        show_information(QStringLiteral("Detail information not found."));
        return false;
    }
    QString text = rows.value(0, QStringLiteral("template_text")).toString();
    // Line endings are made uniform before splitting, so "A\r\nB" gives the two lines "A" and "B".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Editor->insert_lines(text.split(QLatin1Char('\n')));
    return true;
}

// An empty list, which contact_info gives on any failure, inserts nothing.
void TForm_rich_editor::insert_contact_lines(const QStringList& lines) {
    // Whole lines: the caret ends at the start of the line after them.
    if (!lines.isEmpty())
        Editor->insert_lines(lines + QStringList{QString()});
}

bool TForm_rich_editor::send_e_mail() {
    const QString to = Edit_to->text().trimmed();
    const QString cc = Edit_cc->text().trimmed();
    // Either To or Cc is enough; the other may stay empty.
    if (to.isEmpty() && cc.isEmpty()) {
        show_information(QStringLiteral("Please enter the destination address."));
        return false;
    }
    const TUser& user = data_module_.user;
    mail_message message;
    message.from_address = user.e_mail;
    // The trim removes the gap left by an empty middle name: first "A", middle "", last "B" gives
    // "A B".
    message.from_name = user.first_name + QLatin1Char(' ') + (user.middle_name + QLatin1Char(' ') + user.last_name).trimmed();
    message.to = to;
    message.cc = cc;
    message.subject = Edit_subject->text();
    message.body_lines = Editor->text_lines();
    Label_status->setText(QStringLiteral("Connecting to SMTP Server..."));
    // Lets the status label repaint before send_mail runs.
    QApplication::processEvents();
    Label_status->setText(QStringLiteral("Sending e-mail..."));
    QString reason;
    const bool sent = send_mail(smtp_settings_of(data_module_.cfg), message, reason);
    if (!sent) {
        Label_status->setText(QStringLiteral("e-mail error"));
        show_warning(QStringLiteral("Unable to send the e-mail.\r\nMsg: ") + reason);
        return false;
    }
    Label_status->setText(QStringLiteral("Disconnecting from SMTP Server..."));
    // On success the status is cleared and the result is shown in a message instead.
    Label_status->clear();
    show_information(QStringLiteral("The e-mail was successfully sent."));
    return true;
}

// The panels are parented to the given pages, which receive a vertical layout each.
void add_letter_pages(QTabWidget* pages, QWidget* transcriptions_page, QWidget* contacts_page,
                      TDataModule1& data_module) {
    auto* transcriptions_layout = new QVBoxLayout(transcriptions_page);
    auto* transcriptions = new TTranscriptions_panel(data_module, transcriptions_page);
    transcriptions_layout->addWidget(transcriptions);
    auto* contacts_layout = new QVBoxLayout(contacts_page);
    contacts_layout->addWidget(new TContacts_panel(data_module, contacts_page));
    // The panel is the connection's context, so the connection ends with the panel. The
    // transcription list reloads each time its tab becomes current.
    QObject::connect(pages, &QTabWidget::currentChanged, transcriptions, [pages, transcriptions_page, transcriptions] {
        if (pages->currentWidget() == transcriptions_page)
            transcriptions->refresh();
    });
}

void show_transcription_details(gateway_connection& database, int pn_id, QWidget* parent) {
    TForm_transcription_details window(parent);
    // The dialog is opened even when the load fails, so the failure text written into it is seen.
    window.load(database, pn_id);
    window.exec();
}

} // namespace quillchart
