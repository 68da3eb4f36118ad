// transcriber: start-up, logon and the editor window.
#include "common/logon_form_unit.h"
#include "common/startup_unit.h"
#include "transcriber/main_form_transcriber_unit.h"
#include "transcriber/transcriber_start_unit.h"

using namespace quillchart;

// Starts the transcriber through TStartup::run with its profile and three factories: the data
// module built on the logs, the keyboard logon form, and the main form.
int main(int argc, char* argv[]) {
    return TStartup::run(
        argc, argv, transcriber_profile(),
        [](Tlogs& logs) { return std::make_unique<TDataModule_transcriber>(&logs); },
        [] { return std::make_unique<Tlogon_form_keyboard>(); },
        [](TDataModule1& module) {
            // The downcast relies on module being the TDataModule_transcriber made by the first
            // factory.
            return std::make_unique<Tmain_form_transcriber>(static_cast<TDataModule_transcriber&>(module));
        });
}
