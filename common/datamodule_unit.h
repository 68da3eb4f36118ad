#pragma once

#include "common/configuration_unit.h"
#include "common/gateway_unit.h"
#include "common/logs_class_unit.h"
#include "common/user_unit.h"

#include <QString>
#include <optional>

namespace quillchart {

// Category of the audit rows that mark a session's start and end.
inline constexpr int session_log_category = 1;

procedure_call sp_general_set_sql_format_call();
procedure_call sp_general_check_msde_call();
procedure_call sp_spaceused_call();
procedure_call sp_general_schema_version_call();
procedure_call sp_logs_save_call(const QString& patient_file_id, int category,
                                 const QString& log_info);

// Display patterns of the configured format indexes; empty outside the table, which
// leaves the current format in force.
QString date_format_pattern(int index);
QString time_format_pattern(int index);

// The share of the desktop edition's 2000 MB limit that a database_size such as
// "1700.00 MB" uses, computed in single precision. Throws
// gateway_error when the size is not a number.
float database_space_percentage(const QString& database_size);
// The warning for a share above 80 %, none otherwise.
std::optional<QString> database_space_warning(float percentage);
// Where the warning sends the reader.
inline const QString vendor_web_address = QStringLiteral("https://quillchart.example");

// The data module of doctordesk, frontdesk and admintool: the connection, the session's
// working records and the work around opening and closing a session.
class TDataModule1 {
public:
    // logs may be null (no local log); it is not owned. Notices go through the message facade.
    explicit TDataModule1(Tlogs* logs = nullptr);
    // Closes the session, writing its "user logged out" row.
    virtual ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Opens the session with the user's own login: the connection with its after-connect
    // work, the user's own record and, in doctordesk and frontdesk, the size check. On
    // failure the connection is closed again and the reason is the failure's own text.
    bool connect_user(const QString& user_name, const QString& password, QString& reason);

    // One audit row through "sp_logs_save;1", in no transaction of its own.
    bool save_audit_log(const QString& log_text, const QString& patient_file_id, int category,
                        QString& reason);

    // Warns when the desktop edition of the old server nears its size limit. The server
    // reports no such limit, so the check stops after its first step.
    void check_database_space();

    QString date_format_pattern() const {
        return quillchart::date_format_pattern(cfg.ShortDateFormat);
    }
    QString time_format_pattern() const {
        return quillchart::time_format_pattern(cfg.ShortTimeFormat);
    }

    gateway_connection Database1;
    TCFG cfg;
    TUser user;

protected:
    // doctordesk and frontdesk: opens the inbox-check thread's own connection once the user's
    // record is read; throwing refuses the login with the error's text. close_session_extras
    // closes it again when the login fails after it.
    virtual void open_session_extras() {}
    virtual void close_session_extras() noexcept {}

private:
    void after_connect(gateway_connection& connection);
    void before_disconnect(gateway_connection& connection);
    void log_error(const QString& text, log_type type) const;

    Tlogs* logs_;
};

} // namespace quillchart
