// doctordesk: start-up, logon and the main window.
#include "doctor/main_form_doctor_unit.h"
#include "common/logon_form_unit.h"
#include "common/startup_unit.h"
#include "ink/recognition_engine_unit.h"

using namespace quillchart;

int main(int argc, char* argv[]) {
    // With the engine, handwriting fields recognise; without it they are keyboard fields.
    std::string recognizer_missing;
    recognition::install_handwriting_recognizer(recognizer_missing);
    return TStartup::run(
        argc, argv, doctordesk_profile(),
        [](Tlogs& logs) { return std::make_unique<TDataModule_doctor_side>(&logs); },
        [] { return std::make_unique<Tlogon_form>(); },
        [](TDataModule1& module) {
            return std::make_unique<Tmain_form_doctor>(static_cast<TDataModule_doctor_side&>(module));
        });
}
