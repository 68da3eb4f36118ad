// claimbridge: start-up, logon and the main window.
#include "claimbridge/Form_main_EZClaim_interface_unit.h"
#include "claimbridge/claimbridge_program_unit.h"
#include "common/logon_form_unit.h"
#include "common/program_paths_unit.h"

#include <QCoreApplication>

using namespace quillchart;

int main(int argc, char* argv[]) {
    // argv[0] is captured by value, so the main-window factory, which TStartup::run calls later,
    // can still resolve the settings file from the program path.
    const QString program = QString::fromLocal8Bit(argv[0]);
    return TStartup::run(
        argc, argv, claimbridge_profile(),
        [](Tlogs& logs) { return std::make_unique<TDataModule1>(&logs); },
        [] { return std::make_unique<Tlogon_form_keyboard>(); },
        [program](TDataModule1& module) {
            // Unlike the admin tool, this takes the plain TDataModule1 with no downcast, together
            // with the settings file path and the default EZClaim ODBC ini.
            return std::make_unique<TForm_main_EZClaim_interface>(
                module, local_file_path(program, claimbridge_settings_file),
                default_ezclaim_odbc_ini());
        });
}
