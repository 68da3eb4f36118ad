#pragma once

#include "configtool/config_settings_unit.h"
#include "configtool/network_scan_unit.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>

// configtool's wizard: the kind of station, then on the server computer the data source of
// the local server, on a client the data source of a server named by the user or found by
// searching the local network.

namespace quillchart::configtool {

class TForm_config_wizard : public QDialog {
    Q_OBJECT
public:
    // The search log is cleared here. this_computer is this computer's IPv4 address; the
    // search tries its network's addresses.
    TForm_config_wizard(const config_settings& settings, const QString& log_file_name,
                        const QString& this_computer = this_computer_address(),
                        QWidget* parent = nullptr);

    // Whether the data source is the system's (when run as root) or the user's own.
    bool system_data_source = false;

    // "Next >>" on the first page, or "Finish" on the others.
    void next_clicked();
    void back_clicked();
    // Creates the data source for server; true when it was written.
    bool create_data_source(const QString& server);
    // The search of the local network.
    void find_clicked();
    void stop_clicked();
    TNetwork_scan& scan() { return scan_; }
    const QString& network_prefix_to_search() const { return prefix_; }

    void reject() override; // asks first

    QStackedWidget* Pages = nullptr;
    QWidget* Page_station = nullptr;
    QWidget* Page_server = nullptr;
    QWidget* Page_client = nullptr;
    QRadioButton* RadioButton_server = nullptr;
    QRadioButton* RadioButton_client = nullptr;
    QLabel* Label_address = nullptr; // address / computer name
    QLabel* Label_port = nullptr;
    QLineEdit* Edit_server = nullptr;
    QListWidget* ListBox_addresses = nullptr;
    QListWidget* ListBox_names = nullptr;
    QSpinBox* SpinEdit_timeout = nullptr;
    QPushButton* Button_find = nullptr;
    QPushButton* Button_stop = nullptr;
    QProgressBar* ProgressBar_search = nullptr;
    QLabel* Label_trying = nullptr;
    QTextBrowser* RichEdit_help = nullptr;
    QPushButton* Button_back = nullptr;
    QPushButton* Button_next = nullptr;
    QPushButton* Button_cancel = nullptr;

private:
    void build_station_page();
    void build_server_page();
    void build_client_page();
    void write_log(const QString& line);
    void search_finished();

    config_settings settings_;
    search_log log_;
    QString this_computer_;
    QString prefix_;
    bool log_failed_ = false;
    TNetwork_scan scan_;
};

} // namespace quillchart::configtool
