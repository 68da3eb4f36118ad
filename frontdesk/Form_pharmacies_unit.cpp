/*
 * Shows a database-backed list of pharmacies or insurance companies as text cards and lets the
 * user add, edit and delete entries through a small entry dialog. TForm_pharmacies keeps the last
 * query result in rows_ and builds one list item per row in the same order, so a list index is
 * also a row index into rows_. Every command reads the selected entry from rows_, and after a
 * successful write it reloads the whole list with open_list. The entry dialog runs through the
 * replaceable run_entry_dialog, and a save that the database refuses reopens the dialog with the
 * user's text intact. Database failures go through report, which logs them and shows either the
 * reason or a permission message.
 */
#include "frontdesk/Form_pharmacies_unit.h"

#include "common/messages_unit.h"
#include "frontdesk/frontdesk_widgets_unit.h"
#include "patients/patient_workspace_unit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillchart {

namespace {

// Builds a card with tab-aligned labels; address lines after the first are indented, so the lines
// "1 Main St" and "Springfield" become "Addr:\t1 Main St\n\tSpringfield".
QString card_text(const Taddress_list_entry& entry) {
    return QStringLiteral("Name:\t%1\nPhone:\t%2\ne-mail:\t%3\nAddr:\t%4")
        .arg(entry.name, entry.phone, entry.e_mail, entry.address.join(QStringLiteral("\n\t")));
}

} // namespace

TForm_new_pharmacy::TForm_new_pharmacy(address_list_kind kind, const QString& caption,
                                       QWidget* parent)
    : QDialog(parent), kind_(kind) {
    setObjectName(QStringLiteral("Form_new_pharmacy"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit_name = new QLineEdit(this);
    Edit_name->setObjectName(QStringLiteral("Edit_name"));
    // Name is limited to 100 characters, phone and e-mail to 50; the address memo has no limit.
    Edit_name->setMaxLength(100);
    Edit_phone = new QLineEdit(this);
    Edit_phone->setObjectName(QStringLiteral("Edit_phone"));
    Edit_phone->setMaxLength(50);
    Edit_e_mail = new QLineEdit(this);
    Edit_e_mail->setObjectName(QStringLiteral("Edit_e_mail"));
    Edit_e_mail->setMaxLength(50);
    Memo_address = new QPlainTextEdit(this);
    Memo_address->setObjectName(QStringLiteral("Memo_address"));
    form->addRow(QStringLiteral("Name"), Edit_name);
    form->addRow(QStringLiteral("Phone"), Edit_phone);
    form->addRow(QStringLiteral("e-mail"), Edit_e_mail);
    form->addRow(QStringLiteral("Address"), Memo_address);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_save = named_button(this, "Button_save", "Save");
    Button_cancel = named_button(this, "Button_cancel", "Cancel");
    buttons->addWidget(Button_save);
    buttons->addWidget(Button_cancel);
    layout->addLayout(buttons);
    // Save closes the dialog only when Button_saveClick accepts the fields; otherwise the dialog
    // stays open for correction.
    connect(Button_save, &QPushButton::clicked, this, [this] {
        if (Button_saveClick())
            accept();
    });
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 320);
}

void TForm_new_pharmacy::fill_from(const Taddress_list_entry& entry) {
    Edit_name->setText(entry.name);
    Edit_phone->setText(entry.phone);
    Edit_e_mail->setText(entry.e_mail);
    // The address list is shown one entry per memo line; fill_entry splits the memo back into
    // lines.
    Memo_address->setPlainText(entry.address.join(QLatin1Char('\n')));
}

void TForm_new_pharmacy::fill_entry(Taddress_list_entry& entry) const {
    entry.name = Edit_name->text().trimmed();
    entry.phone = Edit_phone->text().trimmed();
    entry.e_mail = Edit_e_mail->text().trimmed();
    const QString address = Memo_address->toPlainText().trimmed();
    // An empty address becomes an empty list rather than the single empty line that splitting an
    // empty string gives; blank lines inside the text are kept.
    entry.address = address.isEmpty() ? QStringList() : address.split(QLatin1Char('\n'));
}

bool TForm_new_pharmacy::Button_saveClick() {
    // Writing the trimmed text back into the widgets shows the user what will be saved; fill_entry
    // trims again, so the two agree.
    Edit_name->setText(Edit_name->text().trimmed());
    Edit_phone->setText(Edit_phone->text().trimmed());
    Edit_e_mail->setText(Edit_e_mail->text().trimmed());
    Memo_address->setPlainText(Memo_address->toPlainText().trimmed());
    if (Edit_name->text().isEmpty()) {
        show_information(kind_ == address_list_kind::pharmacies
                             ? QStringLiteral("Please enter the Pharmacy name.")
                             : QStringLiteral("Please enter the Insurance Company name."));
        return false;
    }
    return true;
}

TForm_pharmacies::TForm_pharmacies(gateway_connection& database, const QString& list_name,
                                   Tlogs* logs, QWidget* parent)
    : QDialog(parent), database_(database), logs_(logs),
      kind_(list_name == insurance_companies_list_name ? address_list_kind::insurance_companies
                                                       : address_list_kind::pharmacies) {
    setObjectName(QStringLiteral("Form_pharmacies"));
    setWindowTitle(kind_ == address_list_kind::pharmacies ? QStringLiteral("Pharmacies")
                                                          : QStringLiteral("Insurance Companies"));
    auto* layout = new QVBoxLayout(this);
    auto* commands = new QHBoxLayout;
    Button_refresh = named_button(this, "Button_refresh", "Refresh");
    Button_add = named_button(this, "Button_add", "Add");
    Button_delete = named_button(this, "Button_delete", "Delete");
    Button_edit = named_button(this, "Button_edit", "Edit");
    Button_close = named_button(this, "Button_close", "Close");
    for (QPushButton* push : {Button_refresh, Button_add, Button_delete, Button_edit})
        commands->addWidget(push);
    commands->addStretch();
    commands->addWidget(Button_close);
    layout->addLayout(commands);
    List_cards = new QListWidget(this);
    List_cards->setObjectName(QStringLiteral("List_cards"));
    List_cards->setSpacing(4);
    List_cards->setAlternatingRowColors(true);
    List_cards->setStyleSheet(QStringLiteral(
        "QListWidget::item { border: 1px solid #8AA; border-radius: 4px; padding: 6px; }"
        "QListWidget::item:selected { background: #A8D0F0; color: black; }"));
    layout->addWidget(List_cards, 1);

    // By default the dialog runs modally; replacing this lets the commands be driven without a
    // modal loop.
    run_entry_dialog = [](TForm_new_pharmacy& dialog) {
        return dialog.exec() == QDialog::Accepted;
    };
    connect(Button_refresh, &QPushButton::clicked, this, [this] { Button_refreshClick(); });
    connect(Button_add, &QPushButton::clicked, this, [this] { Button_addClick(); });
    connect(Button_edit, &QPushButton::clicked, this, [this] { Button_editClick(); });
    connect(Button_delete, &QPushButton::clicked, this, [this] { Button_deleteClick(); });
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(List_cards, &QListWidget::itemDoubleClicked, this, [this] { Button_editClick(); });
    resize(460, 560);
    // The list is loaded last, after List_cards exists, because open_list fills it.
    open_list();
}

void TForm_pharmacies::report(const QString& logged, const QString& shown, const QString& reason) {
    // Logging happens only when a log object was given; the user is told in either case.
    if (logs_)
        logs_->write_log(logged + reason, log_type::error);
    // Permission refusals show the shared permission message instead of the raw reason text.
    if (reason.contains(QLatin1String("command denied")) || is_permission_refusal(reason))
        show_warning(permission_message);
    else
        show_information(shown + reason);
}

bool TForm_pharmacies::open_list() {
    // Both the list and rows_ are emptied first, so a failed query leaves an empty window rather
    // than cards for stale rows.
    List_cards->clear();
    rows_ = result_set();
    QString reason;
    if (!database_.open_query(address_list_select_all_call(kind_), rows_, {}, reason)) {
        report(QStringLiteral("Unable to open the Pharmacies table.\r\nReason: \r\n"),
               QStringLiteral("Unable to open the Pharmacies table.\r\nReason: \r\n"), reason);
        return false;
    }
    Taddress_list_entry entry(kind_);
    // Adding one item per row, in row order, keeps each List_cards index equal to the rows_ row
    // that current_row and the commands use.
    for (int row = 0; row < rows_.row_count(); ++row) {
        entry.load_from(rows_, row);
        List_cards->addItem(card_text(entry));
    }
    return true;
}

// Returns -1 when nothing is selected, which the edit and delete commands check for.
int TForm_pharmacies::current_row() const {
    return List_cards->currentRow();
}

void TForm_pharmacies::select_row(int row) {
    // An out-of-range row, including -1, leaves the selection unchanged.
    if (row >= 0 && row < List_cards->count())
        List_cards->setCurrentRow(row);
}

bool TForm_pharmacies::select_name(const QString& name) {
    // Matches on the "_name" column and selects the first hit; when two entries share a name, the
    // earlier row wins.
    for (int row = 0; row < rows_.row_count(); ++row)
        if (rows_.value(row, QStringLiteral("_name")).toString() == name) {
            select_row(row);
            return true;
        }
    return false;
}

void TForm_pharmacies::Button_refreshClick() {
    const int row = current_row();
    // The selected entry's "_id" is read before reloading, because its row position may change; an
    // id of 0 stands for no selection and skips reselection.
    const int id = row >= 0 ? rows_.value(row, QStringLiteral("_id")).toInt() : 0;
    open_list();
    if (id == 0)
        return;
    for (int r = 0; r < rows_.row_count(); ++r)
        if (rows_.value(r, QStringLiteral("_id")).toInt() == id)
            select_row(r);
}

void TForm_pharmacies::Button_addClick() {
    TForm_new_pharmacy dialog(kind_,
                              kind_ == address_list_kind::pharmacies
                                  ? QStringLiteral("New Pharmacy")
                                  : QStringLiteral("New Insurance Company"),
                              this);
    Taddress_list_entry entry(kind_);
    // Each pass reopens the same dialog, so after a refused save the typed fields are still there;
    // cancelling ends the loop with nothing written.
    while (run_entry_dialog(dialog)) {
        // The entry is reset before each attempt so that nothing from an earlier attempt carries
        // over.
        entry.clear();
        dialog.fill_entry(entry);
        QString reason;
        if (entry.add_to_database(database_, reason)) {
            open_list();
            // The new entry is found again by its name, the only value here that identifies it
            // after the reload.
            select_name(entry.name);
            return;
        }
        report(QStringLiteral("Unable to add new record.\r\nReason: \r\n"),
               QStringLiteral("Unable to add record.\r\nReason: \r\n"), reason);
    }
}

void TForm_pharmacies::Button_editClick() {
    const int row = current_row();
    if (row < 0) {
        show_information(QStringLiteral("Please select a ") + address_list_entry_label(kind_) +
                         QLatin1Char('.'));
        return;
    }
    Taddress_list_entry entry(kind_);
    // Loading from rows_ puts the row's id into the entry, and fill_entry leaves that id
    // untouched, so the update targets the same record.
    entry.load_from(rows_, row);
    TForm_new_pharmacy dialog(kind_,
                              kind_ == address_list_kind::pharmacies
                                  ? QStringLiteral("Edit Pharmacy")
                                  : QStringLiteral("Edit Inurance Company"),
                              this);
    dialog.fill_from(entry);
    while (run_entry_dialog(dialog)) {
        dialog.fill_entry(entry);
        QString reason;
        if (entry.update_in_database(database_, reason)) {
            open_list();
            select_name(entry.name);
            return;
        }
        report(QStringLiteral("Unable to update record.\r\nReason: \r\n"),
               QStringLiteral("Unable to update record.\r\nReason: \r\n"), reason);
    }
}

void TForm_pharmacies::Button_deleteClick() {
    const int row = current_row();
    if (row < 0) {
        show_information(QStringLiteral("Please select a ") + address_list_entry_label(kind_) +
                         QLatin1Char('.'));
        return;
    }
    Taddress_list_entry entry(kind_);
    entry.load_from(rows_, row);
    // Deletion asks for confirmation, naming the entry; any answer but yes leaves the entry in
    // place.
    if (messages().ask(QStringLiteral("Do you want to delete the ") +
                           address_list_entry_label(kind_) + QLatin1Char(' ') + entry.name,
                       Question::yes_no) != Answer::yes)
        return;
    QString reason;
    if (!entry.delete_from_database(database_, reason)) {
        report(QStringLiteral("Unable to delete new record.\r\nReason: \r\n"),
               QStringLiteral("Unable to delete record.\r\nReason: \r\n"), reason);
        return;
    }
    // The list is reloaded so the deleted card disappears.
    open_list();
}

} // namespace quillchart
