/*
 * Builds the transcriber's program_profile on top of doctordesk_profile. It overrides the titles,
 * log texts, required user kind 8, refusal text and settings file name, and turns reconnects off.
 * Its configure_data_module callback reads the settings file and copies the data source, last user
 * name and date and time formats into the shared data module.
 */
#include "transcriber/transcriber_start_unit.h"

#include "transcriber/main_form_transcriber_unit.h"

namespace quillchart {

program_profile transcriber_profile() {
    program_profile p = doctordesk_profile();
    p.application_title = QStringLiteral("Quillchart - Transcription Editor");
    p.log_file_name = QStringLiteral("transedt.log");
    p.first_log_line = QStringLiteral("Quillchart - Transcription Editor");
    p.last_log_line = QStringLiteral("Application Closed");
    p.logon_caption = QStringLiteral("Quillchart - Transcription Editor. Logon");
    p.required_user_kind = 8;
    p.refusal_message = QStringLiteral("Sorry, This application is only for Transcription users.");
    p.settings_file_name = transcriber_settings::file_name;
    p.reconnects = false;
    // The cast requires that the module passed in is really a TDataModule_transcriber. The
    // settings must be read before any field is copied out of them.
    p.configure_data_module = [](TDataModule1& module) {
        auto& transcriber = static_cast<TDataModule_transcriber&>(module);
        transcriber.settings_path = module.cfg.file_name;
        transcriber.settings.read(transcriber.settings_path);
        module.Database1.alias = transcriber.settings.database_name;
        // An empty saved name leaves cfg.user_name as it was rather than blanking it.
        if (!transcriber.settings.last_user_name.isEmpty())
            module.cfg.user_name = transcriber.settings.last_user_name;
        module.cfg.ShortDateFormat = transcriber.settings.date_format;
        module.cfg.ShortTimeFormat = transcriber.settings.time_format;
    };
    return p;
}

} // namespace quillchart
