#pragma once

#include "common/configuration_unit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillchart {

class TDataModule1;
class Tlogon_dialog;
class Tlogs;
class Tmain_form;
class TSingle_instance;

// What differs between the programs that start alike.
struct program_profile {
    QString application_title; // also the single-instance key
    bool single_instance = true;
    QString log_file_name;
    QString first_log_line;
    QString last_log_line;
    application_kind_code application_kind = application_kind_code::none;
    QString logon_caption;
    int required_user_kind = 0;
    QString refusal_message;
    QString connecting_text;
    // Reason fragments that mean a wrong user name or password, searched in order.
    QStringList wrong_login_fragments;
    // Put before the reason of any other failed connect.
    QString other_failure_prefix;
    // Put before an error escaping the message loop.
    QString loop_error_prefix;
    // frontdesk writes its last log line also when the first logon is cancelled.
    bool log_last_line_on_cancel = false;
    // admintool builds its main window without the notice.
    bool connecting_notice_for_main_window = true;
    // doctordesk and frontdesk reopen a lost link; the others never do.
    bool reconnects = true;
    // The settings file beside the program; empty: the program's name + ".ini".
    QString settings_file_name;
    // Runs once the data module has read the settings, before the logon.
    std::function<void(TDataModule1&)> configure_data_module;
};

program_profile doctordesk_profile();
program_profile frontdesk_profile();
program_profile admintool_profile();

inline const QString already_running_message = QStringLiteral("The Application is already running.");
inline const QString wrong_login_message =
    QStringLiteral("Incorrect User Name or Password.\r\nPlease try again.");
inline const QString not_allowed_message =
    QStringLiteral("You are not allowed to connect from this computer.");

// What the logon loop shows for the previous attempt's reason.
QString login_retry_message(const program_profile& profile, const QString& reason);

// The workstation's screen and installed printers, for reading the configuration.
workstation_facts current_workstation_facts();

enum class login_outcome { logged_in, cancelled, refused_kind };

// The shared start-up of doctordesk, frontdesk and admintool, one step at a time so
// that tests can drive each with real windows.
class TStartup {
public:
    TStartup(program_profile profile, QString program_path);
    ~TStartup();

    const program_profile& profile() const { return profile_; }

    // True when another instance runs; it has been asked to come forward and the
    // message shown. Otherwise this instance now answers later ones.
    bool another_instance_running();
    // The log in the program's folder, with the first line.
    Tlogs& open_log();
    Tlogs* logs() const { return logs_.get(); }
    // Hands over the data module and reads the configuration into it.
    void set_data_module(std::unique_ptr<TDataModule1> data_module);
    TDataModule1* data_module() const { return data_module_.get(); }

    // The logon loop. The window is shown modally until a login succeeds or it is
    // cancelled; a refused kind ends with the refusal shown (the session is open and
    // closes with the data module).
    login_outcome login(Tlogon_dialog& window);
    // Builds and shows the main window around the notice.
    void show_main_window(Tmain_form& window, const std::function<void()>& build_ink_controls = {});
    // The last log line; the data module, and with it the session, ends here.
    void finish();

    // The whole start-up, for a program's main.
    using logon_factory = std::function<std::unique_ptr<Tlogon_dialog>()>;
    using main_window_factory = std::function<std::unique_ptr<Tmain_form>(TDataModule1&)>;
    using data_module_factory = std::function<std::unique_ptr<TDataModule1>(Tlogs&)>;
    static int run(int argc, char** argv, const program_profile& profile,
                   const data_module_factory& make_data_module, const logon_factory& make_logon,
                   const main_window_factory& make_main_window);

private:
    program_profile profile_;
    QString program_path_;
    std::unique_ptr<TSingle_instance> instance_;
    std::unique_ptr<Tlogs> logs_;
    std::unique_ptr<TDataModule1> data_module_;
};

} // namespace quillchart
