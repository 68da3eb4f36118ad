// admintool: start-up, logon and the main window.
#include "admin/main_form_admin_unit.h"
#include "common/logon_form_unit.h"
#include "common/startup_unit.h"

using namespace quillchart;

// TStartup::run gets three factories: one for the data module, one for the logon form and one for
// the main window, which receives the module.
int main(int argc, char* argv[]) {
    return TStartup::run(
        argc, argv, admintool_profile(),
        [](Tlogs& logs) { return std::make_unique<TDataModule_admin>(&logs); },
        [] { return std::make_unique<Tlogon_form_keyboard>(); },
        [](TDataModule1& module) {
            // This downcast holds only because the module factory above builds a
            // TDataModule_admin.
            return std::make_unique<Tmain_form_admin>(static_cast<TDataModule_admin&>(module));
        });
}
