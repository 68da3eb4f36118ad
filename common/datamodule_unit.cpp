/*
 * Builds the stored-procedure calls the data module runs, turns format indexes into Qt date and
 * time patterns, and measures database size against a fixed limit. TDataModule1 hooks its
 * connection so that each open checks the schema version, sets the server's date format and logs
 * the login, and each close logs the logout unless a lost link is being reopened. connect_user
 * opens the connection with the configured database and the given login, loads the user's record,
 * and for doctordesk and frontdesk opens the session extras and checks space. Any failure closes
 * everything and returns the reason. The destructor closes the connection and then saves the
 * configuration.
 */
#include "common/datamodule_unit.h"

#include "common/messages_unit.h"

#include <QLocale>
#include <array>

namespace quillchart {

procedure_call sp_general_set_sql_format_call() {
    return std::move(procedure_call(QStringLiteral("sp_general_set_sql_format"))
                         .with_keyword(QStringLiteral("EXEC")));
}

procedure_call sp_general_check_msde_call() {
    return procedure_call(QStringLiteral("sp_general_check_msde"));
}

procedure_call sp_spaceused_call() {
    return procedure_call(QStringLiteral("sp_spaceused"));
}

procedure_call sp_general_schema_version_call() {
    return procedure_call(QStringLiteral("sp_general_schema_version"));
}

// The three values are bound by name as parameters of group one.
procedure_call sp_logs_save_call(const QString& patient_file_id, int category,
                                 const QString& log_info) {
    procedure_call call(QStringLiteral("sp_logs_save"));
    call.in_group_one()
        .text(patient_file_id, QStringLiteral("@patient_file_id"))
        .integer(category, QStringLiteral("@category"))
        .text(log_info, QStringLiteral("@log_info"));
    return call;
}

// Indexes 0 to 17 are valid, for example 10 gives "yyyy-MM-dd"; any other index gives an empty
// string.
QString date_format_pattern(int index) {
    static const std::array<const char*, 18> patterns = {
        "M/d/yyyy",   "M/d/yy",   "MM/dd/yyyy", "MM/dd/yy", "dd/MM/yyyy",  "dd/MM/yy",
        "yyyy/MM/dd", "yy/MM/dd", "yyyy/M/d",   "yy/M/d",   "yyyy-MM-dd",  "yyyy-dd-MM",
        "dd-MM-yyyy", "dd-MM-yy", "MM-dd-yyyy", "MM-dd-yy", "dd-MMM-yyyy", "dd-MMM-yy"};
    return index >= 0 && index < int(patterns.size())
               ? QString::fromLatin1(patterns[std::size_t(index)])
               : QString();
}

// Indexes 0 to 3 are valid, for example 2 gives "HH:mm:ss"; any other index gives an empty string.
QString time_format_pattern(int index) {
    static const std::array<const char*, 4> patterns = {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"};
    return index >= 0 && index < int(patterns.size())
               ? QString::fromLatin1(patterns[std::size_t(index)])
               : QString();
}

// " 1500.00 MB" is trimmed, loses its last two characters and is trimmed again to "1500.00", which
// gives 75. The C locale reads a dot as the decimal point whatever the user's locale.
float database_space_percentage(const QString& database_size) {
    // The unit is the last two characters ("MB").
    QString number = database_size.trimmed();
    number.chop(2);
    number = number.trimmed();
    bool ok = false;
    const float megabytes = QLocale::c().toFloat(number, &ok);
    if (!ok)
        throw gateway_error(QStringLiteral("'%1' is not a valid floating point value").arg(number));
    // The result is a percentage of 2000 MB.
    return megabytes * 100.0f / 2000.0f;
}

std::optional<QString> database_space_warning(float percentage) {
    // The negated test also rejects NaN, and exactly 80 gives no warning.
    if (!(percentage > 80.0f))
        return std::nullopt;
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("The Quillchart database is a ") +
           locale.toString(double(percentage), 'f', 2) +
           QStringLiteral("% of the maximun allowed size for MSDE.\r\n"
                          "You must update your Database or Quillchart.\r\n"
                          "Please contact Quillchart. ") +
           vendor_web_address;
}

TDataModule1::TDataModule1(Tlogs* logs) : logs_(logs) {
    Database1.after_connect = [this](gateway_connection& connection) { after_connect(connection); };
    Database1.before_disconnect = [this](gateway_connection& connection) {
        before_disconnect(connection);
    };
}

TDataModule1::~TDataModule1() {
    // The connection is closed first, so the logout hook runs before the configuration is written.
    Database1.close();
    // What the windows kept in the configuration during the session (pane sizes and the
    // like) is written at the end; a module that never read a file has nothing to write.
    if (!cfg.file_name.isEmpty()) {
        QString error;
        if (!cfg.save(error))
            log_error(QStringLiteral("Unable to save the configuration.\r\nReason: ") + error,
                      log_type::error);
    }
}

void TDataModule1::log_error(const QString& text, log_type type) const {
    if (logs_)
        logs_->write_log(text, type);
}

void TDataModule1::after_connect(gateway_connection& connection) {
    // Checked before anything else runs: an unknown schema may not have the procedures below.
    const result_set version = connection.execute(sp_general_schema_version_call());
    // An empty result counts as version 0.
    const int server_version = version.empty() ? 0 : version.value(0, 0).toInt();
    if (server_version > client_schema_version)
        throw gateway_error(
            QStringLiteral("The database is newer (version %1) than this program knows (version "
                           "%2).\r\nPlease install the new version of Quillchart.")
                .arg(server_version)
                .arg(client_schema_version));
    if (server_version < client_schema_version)
        throw gateway_error(
            QStringLiteral("The database (version %1) is older than this program needs (version "
                           "%2).\r\nPlease upgrade the database first.")
                .arg(server_version)
                .arg(client_schema_version));

    // Rethrown with a message that names the step; it reaches connect_user's handler, which closes
    // the connection.
    try {
        connection.execute(sp_general_set_sql_format_call());
    } catch (const std::exception& error) {
        throw gateway_error(
            QStringLiteral("Unabe to set the date format in the server.\r\nReason: ") +
            exception_text(error));
    }

    // A failed login log does not stop the connection: the user is told and the reason is logged.
    QString reason;
    if (!save_audit_log(QStringLiteral("user logged in"), QString(), session_log_category,
                        reason)) {
        const QString text = QStringLiteral("Unable to registry the \"logged in\" log. ");
        show_information(text);
        log_error(text + QStringLiteral("\r\n") + reason, log_type::error);
    }
}

// The logout is logged only when the connection closes without a reconnect in progress, or when
// there is no log object.
void TDataModule1::before_disconnect(gateway_connection&) {
    // Reopening a lost link is not the end of the session.
    if (logs_ && logs_->reconnecting())
        return;
    QString reason;
    if (!save_audit_log(QStringLiteral("user logged out"), QString(), session_log_category,
                        reason)) {
        const QString text = QStringLiteral("Unable to registry the \"logged out\" log. ");
        show_information(text);
        log_error(text + QStringLiteral("\r\n") + reason, log_type::error);
    }
}

bool TDataModule1::save_audit_log(const QString& log_text, const QString& patient_file_id,
                                  int category, QString& reason) {
    return Database1.execute_query(sp_logs_save_call(patient_file_id, category, log_text),
                                   unable_to(QStringLiteral("save a log")), reason);
}

bool TDataModule1::connect_user(const QString& user_name, const QString& password,
                                QString& reason) {
    // Any earlier connection is closed before the new alias and login are set.
    reason.clear();
    Database1.close();
    Database1.alias = cfg.database;
    Database1.set_login(user_name, password);
    user.login_name = user_name;
    user.password = password;
    // ISF saving is on only when save_ink_as is 1.
    user.save_as_isf = cfg.save_ink_as == 1;
    try {
        Database1.open();
        QString load_reason;
        if (!user.load_self(Database1, load_reason))
            throw gateway_error(load_reason);
        if (cfg.application_kind == application_kind_code::doctordesk ||
            cfg.application_kind == application_kind_code::frontdesk) {
            open_session_extras();
            check_database_space();
        }
        // The configuration records the login only after everything succeeds, so a failed logon
        // keeps the last name.
        cfg.user_name = user_name;
        cfg.password = password;
        cfg.user_id = user.user_id;
        return true;
    } catch (const std::exception& error) {
        // Undoes the extras and the connection, and logs the failure as a note instead of an
        // error.
        close_session_extras();
        Database1.close();
        reason = exception_text(error);
        log_error(QStringLiteral("Cannot logon.\r\nMessage: \r\n") + reason, log_type::note);
        return false;
    }
}

// No row or a zero from the edition check skips the size check. Any failure here is caught and
// reported, so it never fails the logon.
void TDataModule1::check_database_space() {
    try {
        const result_set edition = Database1.execute(sp_general_check_msde_call());
        if (edition.empty() || edition.value(0, 0).toInt() == 0)
            return;
        const result_set space = Database1.execute(sp_spaceused_call());
        if (space.empty())
            throw gateway_error(QStringLiteral("The server did not report the database size."));
        const float percentage =
            database_space_percentage(space.value(0, QStringLiteral("database_size")).toString());
        if (const std::optional<QString> warning = database_space_warning(percentage))
            show_warning(*warning);
    } catch (const std::exception& error) {
        const QString text =
            QStringLiteral("Unable to check the space in the database.\r\nReason: ") +
            exception_text(error);
        log_error(text, log_type::error);
        show_information(text);
    }
}

} // namespace quillchart
