/*
 * Takes a program from launch to exit, with texts and switches from a program_profile. run builds
 * the application, ends when another instance answers, opens the log and installs the data module
 * and its configuration. It then loops the logon dialog until a connection succeeds or the user
 * cancels, and shows the main window and runs the event loop. TStartup owns the instance guard,
 * the log and the data module across those steps, so they must run in run's order.
 */
#include "common/startup_unit.h"

#include "common/Form_connecting_unit.h"
#include "common/datamodule_unit.h"
#include "common/log_feedback_ui_unit.h"
#include "common/logon_form_unit.h"
#include "common/logs_class_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "common/program_paths_unit.h"
#include "common/single_instance_unit.h"
#include "common/widget_messages_unit.h"
#include "ink/ink_functions_unit.h"

#include <QGuiApplication>
#include <QPrinterInfo>
#include <QScreen>

#include <exception>

namespace quillchart {

program_profile doctordesk_profile() {
    program_profile p;
    p.application_title = QStringLiteral("Quillchart - Medical Staff");
    p.log_file_name = QStringLiteral("Quillchartd.log");
    p.first_log_line = QStringLiteral("Application Started (Medical Staff)");
    p.last_log_line = QStringLiteral("Application Closed");
    p.application_kind = application_kind_code::doctordesk;
    p.logon_caption = QStringLiteral("Quillchart Doctor. Logon");
    // login() compares this kind with the user's user_type after connecting; the other two
    // profiles use 4 and 1.
    p.required_user_kind = 2;
    p.refusal_message = QStringLiteral("Sorry, This application is only for Medical Staff users.");
    p.connecting_text = QStringLiteral("Connecting to database ...");
    p.wrong_login_fragments = {QStringLiteral("Access denied"),
                               QStringLiteral("Unknown user name or password")};
    p.other_failure_prefix = QStringLiteral("Cannot connect to Quillchart Database.\r\nReason: ");
    p.loop_error_prefix = QStringLiteral("Error at point 0\r\nReason: ");
    return p;
}

program_profile frontdesk_profile() {
    // Starts from the doctor profile, so the failure and loop-error prefixes and every default it
    // does not reset carry over.
    program_profile p = doctordesk_profile();
    p.application_title = QStringLiteral("Quillchart - Office Staff");
    p.log_file_name = QStringLiteral("Quillcharts.log");
    p.first_log_line = QStringLiteral("Application Started - Office Staff");
    p.last_log_line = QStringLiteral("Application Closed - Office Staff");
    p.application_kind = application_kind_code::frontdesk;
    p.logon_caption = QStringLiteral("Quillchart - Office Staff. Logon");
    p.required_user_kind = 4;
    p.refusal_message = QStringLiteral("Sorry, This application is only for Office Staff users.");
    p.connecting_text = QStringLiteral("Connecting to Database ... ");
    p.wrong_login_fragments = {QStringLiteral("Access denied"), QStringLiteral("Login fail")};
    p.log_last_line_on_cancel = true;
    return p;
}

program_profile admintool_profile() {
    program_profile p;
    p.application_title = QStringLiteral("Quillchart - Manager");
    p.single_instance = false;
    p.log_file_name = QStringLiteral("Quillcharta.log");
    p.first_log_line = QStringLiteral("Application Started (Manager)");
    p.last_log_line = QStringLiteral("Application Closed (Manager)");
    p.application_kind = application_kind_code::admintool;
    p.logon_caption = QStringLiteral("Quillchart - Manager. Logon");
    p.required_user_kind = 1;
    p.refusal_message = QStringLiteral("Sorry, This application is only for Sysadmin users.");
    p.connecting_text = QStringLiteral("Connecting to database ...");
    p.wrong_login_fragments = {QStringLiteral("Login fail")};
    p.other_failure_prefix = QStringLiteral("Cannot connect to Quillchart Database.\r\nError: ");
    p.loop_error_prefix = QStringLiteral("Error at point 0\r\nError: ");
    p.connecting_notice_for_main_window = false;
    p.reconnects = false;
    return p;
}

QString login_retry_message(const program_profile& profile, const QString& reason) {
    // A reason holding any wrong-login fragment gives the one wrong-login message, and fragments
    // are checked before the not-allowed text. Any other reason is kept whole after the profile's
    // prefix, which login() uses to choose a warning.
    for (const QString& fragment : profile.wrong_login_fragments)
        if (reason.contains(fragment))
            return wrong_login_message;
    if (reason.contains(QLatin1String("is not allowed to connect")))
        return not_allowed_message;
    return profile.other_failure_prefix + reason;
}

workstation_facts current_workstation_facts() {
    workstation_facts facts;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        facts.screen_width = screen->geometry().width();
        facts.screen_height = screen->geometry().height();
    }
    facts.printer_names = QPrinterInfo::availablePrinterNames();
    return facts;
}

TStartup::TStartup(program_profile profile, QString program_path)
    : profile_(std::move(profile)), program_path_(std::move(program_path)) {}

TStartup::~TStartup() = default;

bool TStartup::another_instance_running() {
    // Programs that allow many instances create no guard and never claim the socket.
    if (!profile_.single_instance)
        return false;
    instance_ = std::make_unique<TSingle_instance>(profile_.application_title);
    // An answer means the other instance was already asked to come forward, so this one only tells
    // the user and stops.
    if (instance_->another_instance_running()) {
        show_information(already_running_message);
        return true;
    }
    // Claiming only after nobody answered avoids taking a live instance's name; later raise
    // requests bring every visible main form forward.
    instance_->claim();
    QObject::connect(instance_.get(), &TSingle_instance::raise_requested, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<Tmain_form*>(window) && window->isVisible()) {
                window->showNormal();
                window->raise();
                window->activateWindow();
            }
        }
    });
    return false;
}

Tlogs& TStartup::open_log() {
    logs_ = std::make_unique<Tlogs>(local_file_path(program_path_, profile_.log_file_name),
                                    widget_log_feedback());
    logs_->write_log(profile_.first_log_line, log_type::note);
    return *logs_;
}

void TStartup::set_data_module(std::unique_ptr<TDataModule1> data_module) {
    data_module_ = std::move(data_module);
    TCFG& cfg = data_module_->cfg;
    // With no settings file name in the profile, the INI is named after the program; otherwise the
    // named file in the same folder is used.
    cfg.file_name = profile_.settings_file_name.isEmpty()
                        ? program_ini_path(program_path_)
                        : local_file_path(program_path_, profile_.settings_file_name);
    cfg.read(current_workstation_facts());
    cfg.application_kind = profile_.application_kind;
    data_module_->Database1.alias = cfg.database;
    // The signature is kept as ISF or, as configured, as a JPEG of it.
    data_module_->user.save_as_isf = cfg.save_ink_as == 1;
    // Converts stored ISF bytes with maximum compression and copies the JPEG into a QByteArray, so
    // callers need no ink types.
    data_module_->user.isf_to_jpeg = [](const QByteArray& isf) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(isf.constData());
        const std::vector<std::uint8_t> jpeg = ink::isf_stream_to_jpeg(
            {bytes, std::size_t(isf.size())}, ink::CompressionCode::maximum);
        return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    };
    // Runs last, so a program's own setup sees the configuration already read and applied.
    if (profile_.configure_data_module)
        profile_.configure_data_module(*data_module_);
}

login_outcome TStartup::login(Tlogon_dialog& window) {
    TDataModule1& module = *data_module_;
    window.setWindowTitle(profile_.logon_caption);
    window.set_pen(module.cfg.pen_size, module.cfg.pen_ignore_presure);
    window.set_user_name(module.cfg.user_name);
    window.focus_first(!window.user_name().isEmpty());

    QString reason;
    for (;;) {
        // An empty reason marks the first pass; after a failure the password is cleared and the
        // reason shown before the dialog reopens.
        if (!reason.isEmpty()) {
            window.clear_password();
            const QString message = login_retry_message(profile_, reason);
            // Only reasons that fell through to the profile's prefix are warnings; the wrong-login
            // and not-allowed messages are information.
            if (message.startsWith(profile_.other_failure_prefix))
                show_warning(message);
            else
                show_information(message);
        }
        if (window.exec() != QDialog::Accepted)
            return login_outcome::cancelled;

        show_connecting(profile_.connecting_text);
        const QString password = window.password();
        const QString user_name = window.user_name();
        bool connected = false;
        // A throw from connect_user becomes the reason, so the loop reopens the dialog instead of
        // ending the program.
        try {
            connected = module.connect_user(user_name, password, reason);
        } catch (const std::exception& error) {
            reason = exception_text(error);
        }
        hide_connecting();
        if (!connected)
            continue;

        QString save_error;
        // A failed save is only logged; the logon has already succeeded.
        if (!module.cfg.save(save_error) && logs_)
            logs_->write_log(QStringLiteral("Unable to save the configuration.\r\nReason: ") + save_error,
                             log_type::error);
        // A connected user of another kind is refused with no retry, after the configuration was
        // saved.
        if (module.user.user_type != profile_.required_user_kind) {
            show_information(profile_.refusal_message);
            return login_outcome::refused_kind;
        }
        return login_outcome::logged_in;
    }
}

void TStartup::show_main_window(Tmain_form& window, const std::function<void()>& build_ink_controls) {
    if (profile_.connecting_notice_for_main_window)
        show_connecting(profile_.application_title);
    // Only profiles that reconnect hand the database to the log's watcher; finish clears that
    // pointer again.
    if (profile_.reconnects && logs_)
        watch_for_lost_link(*logs_, data_module_->Database1);
    window.set_caption();
    // A first size that uses the work area: the day sheet and the chart need the room. The
    // window never starts larger than the screen, nor smaller than its own layout wants.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a 1920x1040 work area, 90 percent is 1728x936; that is raised to the size hint where
        // the hint is larger, then cut to 1920x1040.
        window.resize(window.sizeHint().expandedTo(area.size() * 0.9).boundedTo(area.size()));
        window.move(area.center() - window.rect().center());
    }
    window.show();
    // Ink control failures are reported and logged but never stop the program, since the window is
    // already shown.
    if (build_ink_controls) {
        try {
            build_ink_controls();
        } catch (const std::exception& error) {
            show_warning(QStringLiteral("Unable to create ink controls."));
            if (logs_)
                logs_->write_log(QStringLiteral("Unable to create ink controls. \r\nReason: ") +
                                     exception_text(error),
                                 log_type::error);
        }
    }
    // Any notice shown at the start stays up until the window and its ink controls exist.
    hide_connecting();
}

void TStartup::finish() {
    if (logs_)
        logs_->write_log(profile_.last_log_line, log_type::note);
    // The module is destroyed after the last log line is written; the log then drops its pointer
    // to the database that module held.
    data_module_.reset();
    if (logs_)
        logs_->watched_connection = nullptr;
}

int TStartup::run(int argc, char** argv, const program_profile& profile,
                  const data_module_factory& make_data_module, const logon_factory& make_logon,
                  const main_window_factory& make_main_window) {
    TStartup startup(profile, QString::fromLocal8Bit(argv[0]));
    std::unique_ptr<TApplication> application;
    // Each setup step that can throw has its own numbered point in the error box, and a failure
    // ends with status 1.
    try {
        application = std::make_unique<TApplication>(argc, argv);
        QApplication::setApplicationName(profile.application_title);
    } catch (const std::exception&) {
        show_error(QStringLiteral("Error at point 01"));
        return 1;
    }
    TWidget_messages message_boxes;
    // A second instance exits with status 0 once the first was asked to come forward.
    if (startup.another_instance_running())
        return 0;
    try {
        application->logs = &startup.open_log();
    } catch (const std::exception&) {
        show_error(QStringLiteral("Error at point 02"));
        return 1;
    }
    try {
        startup.set_data_module(make_data_module(*startup.logs()));
    } catch (const std::exception&) {
        show_error(QStringLiteral("Error at point 03"));
        return 1;
    }

    std::unique_ptr<Tlogon_dialog> logon;
    try {
        logon = make_logon();
    } catch (const std::exception& error) {
        const QString message = exception_text(error);
        // A failure whose text is the class-not-registered message is shown as the install
        // message; any failure falls back to the keyboard form.
        show_warning(message == class_not_registered_message ? install_ink_components_message : message);
    }
    if (!logon)
        logon = std::make_unique<Tlogon_form_keyboard>();

    const login_outcome outcome = startup.login(*logon);
    logon.reset();
    if (outcome == login_outcome::cancelled) {
        if (profile.log_last_line_on_cancel)
            startup.logs()->write_log(profile.last_log_line, log_type::note);
        // Both early exits destroy the data module here, since finish runs only after the event
        // loop; only a cancel may log the last line, as the profile says.
        startup.data_module_.reset();
        return 0;
    }
    if (outcome == login_outcome::refused_kind) {
        startup.data_module_.reset();
        return 0;
    }

    int status = 0;
    {
        // The scope destroys the main window before finish destroys the data module it was built
        // on.
        std::unique_ptr<Tmain_form> window = make_main_window(*startup.data_module());
        startup.show_main_window(*window);
        try {
            status = QApplication::exec();
        } catch (const std::exception& error) {
            // An exception out of the event loop is logged with the profile's prefix, and the
            // status stays 0.
            startup.logs()->write_log(profile.loop_error_prefix + exception_text(error), log_type::error);
        }
    }
    startup.finish();
    return status;
}

} // namespace quillchart
