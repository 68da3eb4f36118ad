/*
 * Builds the startup profile of the EZClaim interface program: its window title, its log file with
 * the lines written at start and close, the logon caption, the texts shown while connecting or
 * when connecting fails, the only user kind it admits with its refusal message, and whether it
 * logs on cancel and reconnects.
 */
#include "claimbridge/claimbridge_program_unit.h"

#include "claimbridge/Form_main_EZClaim_interface_unit.h"

namespace quillchart {

program_profile claimbridge_profile() {
    program_profile p;
    p.application_title = claimbridge_title;
    p.log_file_name = QStringLiteral("Quillezclaimez.log");
    p.first_log_line = QStringLiteral("Application Started.");
    p.last_log_line = QStringLiteral("Application Closed.");
    p.logon_caption = QStringLiteral("Quillchart - EZClaim Interface. Logon");
    // Bills are marked as waiting for EZClaim by office staff only.
    p.required_user_kind = 4;
    p.refusal_message = QStringLiteral("Sorry, This application is only for office users.");
    p.connecting_text = QStringLiteral("Connecting to Quillchart...");
    p.wrong_login_fragments = {QStringLiteral("Access denied"),
                               QStringLiteral("Unknown user name or password")};
    p.other_failure_prefix = QStringLiteral("Cannot connect to Quillchart Database.\r\nError: ");
    p.loop_error_prefix = QStringLiteral("Error at point 0\r\nError: ");
    p.log_last_line_on_cancel = true;
    p.reconnects = false;
    return p;
}

} // namespace quillchart
