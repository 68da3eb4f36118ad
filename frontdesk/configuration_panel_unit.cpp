/*
 * Builds the Configuration tab around a TCFG held by reference, writing each edit straight into
 * that configuration. The date list shows its own order while the configuration stores an index
 * into the date_format_pattern table, and the two translation functions convert between them. The
 * time list position is stored as it is. Format and inbox changes also apply or announce the new
 * value through signals. The Browse buttons only fill the line edits, whose text handlers do the
 * storing.
 */
#include "frontdesk/configuration_panel_unit.h"

#include "common/configuration_unit.h"
#include "common/datamodule_unit.h"
#include "common/version_unit.h"
#include "frontdesk/frontdesk_widgets_unit.h"
#include "patients/short_formats_unit.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillchart {

// The list's order, which is the position the combo reports. It is not the order of the
// configuration's pattern table.
QStringList configuration_date_formats() {
    return {
        QStringLiteral("M/d/yyyy"),   QStringLiteral("M/d/yy"),     QStringLiteral("MM/dd/yy"),
        QStringLiteral("MM/dd/yyyy"), QStringLiteral("yy/MM/dd"),   QStringLiteral("yyyy/MM/dd"),
        QStringLiteral("yy/M/d"),     QStringLiteral("yyyy/M/d"),   QStringLiteral("yyyy-MM-dd"),
        QStringLiteral("yyyy-dd-MM"), QStringLiteral("dd-MM-yyyy"), QStringLiteral("MM-dd-yyyy"),
        QStringLiteral("dd-MMM-yy"),  QStringLiteral("dd-MMM-yyyy")};
}

// The list and the configuration's table order the formats differently; the configuration
// keeps the table's index, so that the program starts with the format that was chosen.
int configuration_date_format_index(int position) {
    // A position outside the list gives an empty pattern. The loop below only compares non-empty
    // table entries, so such a position falls through to 0.
    const QString pattern = configuration_date_formats().value(position);
    // Walks the pattern table until date_format_pattern returns an empty string, which ends the
    // table. It returns the first index whose pattern equals the chosen one.
    for (int index = 0; !date_format_pattern(index).isEmpty(); ++index)
        if (date_format_pattern(index) == pattern)
            return index;
    // A pattern that the table lacks maps to table index 0.
    return 0;
}

int configuration_date_format_position(int index) {
    // indexOf gives -1 when the table's pattern is not in the list. The max turns that into
    // position 0, so the combo always shows a valid entry.
    return std::max(0, int(configuration_date_formats().indexOf(date_format_pattern(index))));
}

QStringList configuration_time_formats() {
    // The chosen position is stored as ShortTimeFormat and handed unchanged to
    // time_format_pattern. This order therefore has to follow that table's order.
    return {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"), QStringLiteral("HH:mm:ss"),
            QStringLiteral("HH:mm")};
}

// Lays out a grid of groups. Row 0 holds the formats and the schedule button. Row 1 holds the
// inbox interval and the lists. Rows 2 and 3 hold the scanned-document settings and the version,
// each spanning both columns.
TConfiguration_panel::TConfiguration_panel(TCFG& cfg, QWidget* parent)
    : QWidget(parent), cfg_(cfg) {
    setObjectName(QStringLiteral("Panel_configuration"));
    auto* layout = new QGridLayout(this);

    auto* formats = new QGroupBox(QStringLiteral("Date and Time formats"), this);
    auto* formats_layout = new QGridLayout(formats);
    ComboBox_date_format = new QComboBox(formats);
    ComboBox_date_format->setObjectName(QStringLiteral("ComboBox_date_format"));
    ComboBox_date_format->addItems(configuration_date_formats());
    // Turns the stored table index into the list position to show.
    ComboBox_date_format->setCurrentIndex(configuration_date_format_position(cfg.ShortDateFormat));
    ComboBox_time_format = new QComboBox(formats);
    ComboBox_time_format->setObjectName(QStringLiteral("ComboBox_time_format"));
    ComboBox_time_format->addItems(configuration_time_formats());
    // Limits the stored value to the four entries of the time list.
    ComboBox_time_format->setCurrentIndex(std::clamp(cfg.ShortTimeFormat, 0, 3));
    formats_layout->addWidget(new QLabel(QStringLiteral("Date"), formats), 0, 0);
    formats_layout->addWidget(ComboBox_date_format, 0, 1);
    formats_layout->addWidget(new QLabel(QStringLiteral("Time"), formats), 1, 0);
    formats_layout->addWidget(ComboBox_time_format, 1, 1);
    layout->addWidget(formats, 0, 0);

    auto* schedule = new QGroupBox(QStringLiteral("Schedule"), this);
    auto* schedule_layout = new QVBoxLayout(schedule);
    // No handler is connected here. The button is a public member for the panel's owner to use, as
    // are the two list buttons.
    Button_day_sheets_templates = named_button(schedule, "Button_day_sheets_templates",
                                               "Set Day Sheets' Templates and Out Period");
    schedule_layout->addWidget(Button_day_sheets_templates);
    layout->addWidget(schedule, 0, 1);

    auto* messages_box = new QGroupBox(QStringLiteral("Internal Messages"), this);
    auto* messages_layout = new QHBoxLayout(messages_box);
    messages_layout->addWidget(new QLabel(QStringLiteral("Check Inbox every"), messages_box));
    SpinEdit_check_inbox = new QSpinBox(messages_box);
    SpinEdit_check_inbox->setObjectName(QStringLiteral("SpinEdit_check_inbox"));
    SpinEdit_check_inbox->setRange(1, 60);
    // A stored interval outside 1 to 60 seconds is shown as the nearest bound. The configuration
    // keeps the stored value until the user changes the spin box.
    SpinEdit_check_inbox->setValue(std::clamp(cfg.internal_msg_access_time, 1, 60));
    messages_layout->addWidget(SpinEdit_check_inbox);
    messages_layout->addWidget(new QLabel(QStringLiteral("second"), messages_box));
    messages_layout->addStretch();
    layout->addWidget(messages_box, 1, 0);

    auto* lists = new QGroupBox(QStringLiteral("Lists"), this);
    auto* lists_layout = new QVBoxLayout(lists);
    Button_pharmacies = named_button(lists, "Button_pharmacies", "Pharmacies");
    Button_insurance_companies =
        named_button(lists, "Button_insurance_companies", "Insurance Companies");
    lists_layout->addWidget(Button_pharmacies);
    lists_layout->addWidget(Button_insurance_companies);
    layout->addWidget(lists, 1, 1);

    auto* scanned = new QGroupBox(QStringLiteral("Scanned Documents"), this);
    auto* scanned_layout = new QGridLayout(scanned);
    // The edits start with the stored paths. Their handlers are connected later, so filling them
    // here does not write back.
    Edit_scanned_doc_path = new QLineEdit(cfg.scanned_doc_path, scanned);
    Edit_scanned_doc_path->setObjectName(QStringLiteral("Edit_scanned_doc_path"));
    Button_browse_path = named_button(scanned, "Button_browse_path", "Browse ...");
    Edit_scanned_doc_application = new QLineEdit(cfg.scanned_doc_application, scanned);
    Edit_scanned_doc_application->setObjectName(QStringLiteral("Edit_scanned_doc_application"));
    Button_browse_application = named_button(scanned, "Button_browse_application", "Browse ...");
    scanned_layout->addWidget(new QLabel(QStringLiteral("Folder"), scanned), 0, 0);
    scanned_layout->addWidget(Edit_scanned_doc_path, 0, 1);
    scanned_layout->addWidget(Button_browse_path, 0, 2);
    scanned_layout->addWidget(new QLabel(QStringLiteral("Scanner application"), scanned), 1, 0);
    scanned_layout->addWidget(Edit_scanned_doc_application, 1, 1);
    scanned_layout->addWidget(Button_browse_application, 1, 2);
    layout->addWidget(scanned, 2, 0, 1, 2);

    auto* information = new QGroupBox(QStringLiteral("Application Information"), this);
    auto* information_layout = new QHBoxLayout(information);
    Label_version = new QLabel(version_label(), information);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    information_layout->addWidget(Label_version);
    layout->addWidget(information, 3, 0, 1, 2);
    // The empty row 4 and column 2 take the spare space, keeping the groups at the top left.
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(2, 1);

    // activated fires only on a user choice, not on the setCurrentIndex calls above. The list
    // position is converted to the table index before storing and applying it.
    connect(ComboBox_date_format, &QComboBox::activated, this, [this](int position) {
        cfg_.ShortDateFormat = configuration_date_format_index(position);
        set_short_date_format(date_format_pattern(cfg_.ShortDateFormat));
        emit formats_changed();
    });
    connect(ComboBox_time_format, &QComboBox::activated, this, [this](int position) {
        // The time list position is both the stored value and the pattern index.
        cfg_.ShortTimeFormat = position;
        set_short_time_format(time_format_pattern(position));
        emit formats_changed();
    });
    // valueChanged fires on every arrow step or typed change, and each one stores the value and
    // emits the signal.
    connect(SpinEdit_check_inbox, &QSpinBox::valueChanged, this, [this](int seconds) {
        cfg_.internal_msg_access_time = seconds;
        emit inbox_period_changed(seconds);
    });
    // Each keystroke is stored, and the text is not checked.
    connect(Edit_scanned_doc_path, &QLineEdit::textChanged, this,
            [this](const QString& text) { cfg_.scanned_doc_path = text; });
    connect(Edit_scanned_doc_application, &QLineEdit::textChanged, this,
            [this](const QString& text) { cfg_.scanned_doc_application = text; });
    connect(Button_browse_path, &QPushButton::clicked, this, [this] {
        // Starts in the folder currently typed. A cancelled dialog returns an empty string, so the
        // edit keeps its text.
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder"),
                                                                 Edit_scanned_doc_path->text());
        if (!folder.isEmpty())
            Edit_scanned_doc_path->setText(folder);
    });
    connect(Button_browse_application, &QPushButton::clicked, this, [this] {
        // Setting the text fires textChanged, and that handler stores the program path in the
        // configuration.
        const QString program = QFileDialog::getOpenFileName(
            this, QStringLiteral("Scanner application"), Edit_scanned_doc_application->text());
        if (!program.isEmpty())
            Edit_scanned_doc_application->setText(program);
    });
}

} // namespace quillchart
