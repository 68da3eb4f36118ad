// configtool's wizard.
#include "configtool/Form_config_wizard_unit.h"

#include "common/messages_unit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QVBoxLayout>

namespace quillchart::configtool {

namespace {

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

} // namespace

// prefix_ is derived from this computer's address once and used both for the network search and in
// the client page's help text.
TForm_config_wizard::TForm_config_wizard(const config_settings& settings,
                                         const QString& log_file_name, const QString& this_computer,
                                         QWidget* parent)
    : QDialog(parent), settings_(settings), log_(log_file_name), this_computer_(this_computer),
      prefix_(configtool::network_prefix(this_computer)) {
    setObjectName(QStringLiteral("Form_config_wizard"));
    setWindowTitle(QStringLiteral("Quillchart 2. Configuration"));
    // The pages are added as station, server, client; navigation switches by widget pointer, not
    // by index.
    Pages = new QStackedWidget(this);
    build_station_page();
    build_server_page();
    build_client_page();

    Button_back = new QPushButton(QStringLiteral("<< Back"), this);
    Button_back->setObjectName(QStringLiteral("Button_back"));
    Button_next = new QPushButton(QStringLiteral("Next >>"), this);
    Button_next->setObjectName(QStringLiteral("Button_next"));
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    // Auto-default is off on all three so that pressing Enter in the server field does not click
    // one of them.
    for (QPushButton* button : {Button_back, Button_next, Button_cancel})
        button->setAutoDefault(false);
    // Back is hidden on the first page and shown once Next has moved on.
    Button_back->hide();
    connect(Button_back, &QPushButton::clicked, this, &TForm_config_wizard::back_clicked);
    connect(Button_next, &QPushButton::clicked, this, &TForm_config_wizard::next_clicked);
    // Cancel goes through the overridden reject, which asks for confirmation first.
    connect(Button_cancel, &QPushButton::clicked, this, &TForm_config_wizard::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_back);
    buttons->addWidget(Button_next);
    buttons->addSpacing(16);
    buttons->addWidget(Button_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);
    resize(640, 520);

    // The scan reports through signals: log lines go to the log file, the address being tried and
    // the count done update the search controls, and each found server adds its address and name
    // together, so the rows of the two lists correspond.
    connect(&scan_, &TNetwork_scan::log_line, this, &TForm_config_wizard::write_log);
    connect(&scan_, &TNetwork_scan::probing, this,
            [this](const QString& address) { Label_trying->setText(address); });
    connect(&scan_, &TNetwork_scan::progress, this,
            [this](int done, int) { ProgressBar_search->setValue(done); });
    connect(&scan_, &TNetwork_scan::server_found, this,
            [this](const QString& address, const QString& name) {
                ListBox_addresses->addItem(address);
                ListBox_names->addItem(name);
            });
    connect(&scan_, &TNetwork_scan::finished, this, &TForm_config_wizard::search_finished);

    // The log is emptied when the wizard opens; a failure is shown, but the wizard is still built
    // and usable.
    QString error;
    if (!log_.clear(error))
        show_error(QStringLiteral("Unable to save the error log.\r\nError: ") + error);
}

void TForm_config_wizard::build_station_page() {
    Page_station = new QWidget(Pages);
    Page_station->setObjectName(QStringLiteral("Page_station"));
    auto* layout = new QVBoxLayout(Page_station);
    layout->addWidget(heading(QStringLiteral("Type of Station"), Page_station));
    auto* group = new QGroupBox(QStringLiteral("Select the type of this Station"), Page_station);
    auto* choices = new QVBoxLayout(group);
    RadioButton_server =
        new QRadioButton(QStringLiteral("Server Computer or Server/Client Computer"), group);
    RadioButton_server->setObjectName(QStringLiteral("RadioButton_server"));
    RadioButton_client = new QRadioButton(QStringLiteral("Client only Computer"), group);
    RadioButton_client->setObjectName(QStringLiteral("RadioButton_client"));
    choices->addWidget(RadioButton_server);
    choices->addWidget(RadioButton_client);
    layout->addWidget(group);
    layout->addWidget(note(
        QStringLiteral(
            "The server computer keeps the practice's data; client computers only reach it, each "
            "keeping its users' own preferences."),
        Page_station));
    layout->addWidget(note(
        QStringLiteral(
            "A computer that is the server and is also used as a workstation is configured as a "
            "server."),
        Page_station));
    // Shows the configured port the client search and the data source will use.
    Label_port =
        new QLabel(QStringLiteral("Using port: ") + QString::number(settings_.port), Page_station);
    Label_port->setObjectName(QStringLiteral("Label_port"));
    layout->addStretch();
    layout->addWidget(Label_port);
    Pages->addWidget(Page_station);
}

void TForm_config_wizard::build_server_page() {
    Page_server = new QWidget(Pages);
    Page_server->setObjectName(QStringLiteral("Page_server"));
    auto* layout = new QVBoxLayout(Page_server);
    layout->addWidget(heading(QStringLiteral("Server IP Address"), Page_server));
    layout->addWidget(
        new QLabel(QStringLiteral("The IP address and Name of this Computer is:"), Page_server));
    Label_address =
        new QLabel(this_computer_ + QStringLiteral("/") + QHostInfo::localHostName(), Page_server);
    Label_address->setObjectName(QStringLiteral("Label_address"));
    QFont large = Label_address->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.5);
    Label_address->setFont(large);
    Label_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Label_address);
    layout->addWidget(note(
        QStringLiteral(
            "Write this address down: the client computers need it to reach this server. Give this "
            "computer a fixed address, or use its name where the router hands out addresses and "
            "the "
            "network resolves computer names."),
        Page_server));
    layout->addWidget(note(
        QStringLiteral(
            "\"Finish\" creates the data source \"%1\" for the database server of this computer.")
            .arg(settings_.alias_name),
        Page_server));
    layout->addStretch();
    Pages->addWidget(Page_server);
}

void TForm_config_wizard::build_client_page() {
    Page_client = new QWidget(Pages);
    Page_client->setObjectName(QStringLiteral("Page_client"));
    auto* layout = new QGridLayout(Page_client);
    layout->addWidget(heading(QStringLiteral("Client IP Address"), Page_client), 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Computer Name or IP"), Page_client), 1, 0);
    Edit_server = new QLineEdit(Page_client);
    Edit_server->setObjectName(QStringLiteral("Edit_server"));
    layout->addWidget(Edit_server, 2, 0);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Time Out (msec)"), Page_client));
    SpinEdit_timeout = new QSpinBox(Page_client);
    SpinEdit_timeout->setObjectName(QStringLiteral("SpinEdit_timeout"));
    // The timeout, from 30 to 5000 ms with 100 by default, is passed to the scan when Find is
    // clicked.
    SpinEdit_timeout->setRange(30, 5000);
    SpinEdit_timeout->setValue(100);
    search->addWidget(SpinEdit_timeout);
    Button_find = new QPushButton(QStringLiteral("Find a database"), Page_client);
    Button_find->setObjectName(QStringLiteral("Button_find"));
    Button_find->setAutoDefault(false);
    Button_stop = new QPushButton(QStringLiteral("Stop"), Page_client);
    Button_stop->setObjectName(QStringLiteral("Button_stop"));
    Button_stop->setAutoDefault(false);
    Button_stop->hide();
    search->addWidget(Button_find);
    search->addWidget(Button_stop);
    layout->addLayout(search, 2, 1);

    layout->addWidget(new QLabel(QStringLiteral("List of IP address found"), Page_client), 3, 0);
    layout->addWidget(new QLabel(QStringLiteral("List of computer names found"), Page_client), 3,
                      1);
    ListBox_addresses = new QListWidget(Page_client);
    ListBox_addresses->setObjectName(QStringLiteral("ListBox_addresses"));
    ListBox_names = new QListWidget(Page_client);
    ListBox_names->setObjectName(QStringLiteral("ListBox_names"));
    layout->addWidget(ListBox_addresses, 4, 0);
    layout->addWidget(ListBox_names, 4, 1);

    ProgressBar_search = new QProgressBar(Page_client);
    ProgressBar_search->setObjectName(QStringLiteral("ProgressBar_search"));
    // The bar counts probed hosts from 0 up to host_count, matching the done value of each
    // progress signal.
    ProgressBar_search->setRange(0, TNetwork_scan::host_count);
    ProgressBar_search->hide();
    Label_trying = new QLabel(QStringLiteral("0.0.0.0"), Page_client);
    Label_trying->setObjectName(QStringLiteral("Label_trying"));
    Label_trying->hide();
    layout->addWidget(ProgressBar_search, 5, 0);
    layout->addWidget(Label_trying, 5, 1);

    RichEdit_help = new QTextBrowser(Page_client);
    RichEdit_help->setObjectName(QStringLiteral("RichEdit_help"));
    RichEdit_help->setHtml(
        QStringLiteral(
            "<p>Enter the <b>IP address</b> or the <b>name</b> of the server computer, as shown on "
            "the server when it was configured, or click <b>Find a database</b> to look for "
            "servers "
            "answering on port %1 in this computer's network (%2x).</p>"
            "<p>The search tries every address of the network. Click <b>Stop</b> to end it early. "
            "Double-click a found address or name to use it.</p>"
            "<p>A computer name works only where the network resolves computer names. The "
            "connection to a server on another computer is always encrypted (SSL).</p>")
            .arg(settings_.port)
            .arg(prefix_));
    layout->addWidget(RichEdit_help, 6, 0, 1, 2);
    layout->setRowStretch(4, 1);
    layout->setRowStretch(6, 1);

    connect(Button_find, &QPushButton::clicked, this, &TForm_config_wizard::find_clicked);
    connect(Button_stop, &QPushButton::clicked, this, &TForm_config_wizard::stop_clicked);
    // Double-clicking an empty entry leaves the server field unchanged.
    const auto copy = [this](QListWidgetItem* item) {
        if (item && !item->text().isEmpty())
            Edit_server->setText(item->text());
    };
    connect(ListBox_addresses, &QListWidget::itemDoubleClicked, this, copy);
    connect(ListBox_names, &QListWidget::itemDoubleClicked, this, copy);
    Pages->addWidget(Page_client);
}

void TForm_config_wizard::next_clicked() {
    // On the first page Next only checks that a station type is chosen, switches to the matching
    // page, and turns Next into Finish.
    if (Pages->currentWidget() == Page_station) {
        if (!RadioButton_server->isChecked() && !RadioButton_client->isChecked()) {
            show_warning(QStringLiteral("Please select the type of Station."));
            return;
        }
        Pages->setCurrentWidget(RadioButton_server->isChecked() ? Page_server : Page_client);
        Button_back->show();
        Button_next->setText(QStringLiteral("Finish"));
        return;
    }
    // A server station reaches its own database, so localhost is used; only the client page takes
    // the server from the field.
    QString server = QStringLiteral("localhost");
    if (Pages->currentWidget() == Page_client) {
        server = Edit_server->text().trimmed();
        if (server.isEmpty()) {
            show_warning(QStringLiteral(
                "Please enter a Computer Name or IP to connect to the Quillchart Database."));
            return;
        }
    }
    // On failure the wizard stays open so the server can be corrected and Finish tried again.
    if (create_data_source(server)) {
        show_information(QStringLiteral("Configuration Process Finished."));
        QDialog::accept();
    }
}

void TForm_config_wizard::back_clicked() {
    // A running search is stopped before leaving the client page.
    if (scan_.running())
        stop_clicked();
    Pages->setCurrentWidget(Page_station);
    Button_back->hide();
    Button_next->setText(QStringLiteral("Next >>"));
}

bool TForm_config_wizard::create_data_source(const QString& server) {
    // A problem already found in the settings skips writing and is reported with the same error
    // text and install hint.
    QString reason = settings_.problem;
    if (reason.isEmpty()) {
        data_source source;
        source.name = settings_.alias_name;
        source.server = server;
        source.port = settings_.port;
        source.database = settings_.database_name;
        // The source is written as a system data source with the configured name, port and
        // database.
        source.system = system_data_source;
        if (write_data_source(source, reason))
            return true;
    }
    show_error(QStringLiteral("Error creating ODBC Alias. \r\nError: ") + reason +
               QStringLiteral("\r\nPlease be sure that unixODBC and the PostgreSQL ODBC driver "
                              "(odbc-postgresql) are installed."));
    return false;
}

void TForm_config_wizard::write_log(const QString& line) {
    QString error;
    // log_failed_ is reset when each search starts, so a failing log gives one error box per
    // search.
    if (!log_.append(line, error) && !log_failed_) {
        log_failed_ = true; // once per search, not once per address
        show_error(QStringLiteral("Unable to save the error log.\r\nError: ") + error);
    }
}

void TForm_config_wizard::find_clicked() {
    Button_find->setEnabled(false);
    ListBox_addresses->clear();
    ListBox_names->clear();
    Button_stop->show();
    ProgressBar_search->setValue(0);
    ProgressBar_search->show();
    Label_trying->show();
    log_failed_ = false;
    QString reason;
    // If the scan cannot start, the controls are reset straight away before the error is shown.
    if (!scan_.start(prefix_, settings_.port, SpinEdit_timeout->value(), reason)) {
        search_finished();
        show_error(QStringLiteral("Unable to finish the search.\r\nError: ") + reason);
    }
}

void TForm_config_wizard::stop_clicked() {
    // Only Stop is hidden here; the other controls are reset in search_finished, which runs on the
    // scan's finished signal.
    Button_stop->hide();
    scan_.stop();
}

void TForm_config_wizard::search_finished() {
    Button_stop->hide();
    ProgressBar_search->hide();
    Label_trying->hide();
    Label_trying->setText(QStringLiteral("0.0.0.0"));
    Button_find->setEnabled(true);
}

void TForm_config_wizard::reject() {
    // Any answer but yes keeps the wizard open.
    if (messages().ask(QStringLiteral("Do you want to exit from the Configuration Process?"),
                       Question::yes_no) != Answer::yes)
        return;
    // A running search is stopped before the dialog closes.
    if (scan_.running())
        scan_.stop();
    QDialog::reject();
}

} // namespace quillchart::configtool
