// claimimport: the patient list importer. The first argument "TEXT" or "EZCLAIM" shows only that
// tab.
#include "claimbridge/ezclaim_database_unit.h"
#include "claimimport/Form_patient_importer_unit.h"
#include "common/program_paths_unit.h"
#include "common/widget_messages_unit.h"

#include <QApplication>

using namespace quillchart;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TWidget_messages message_boxes;
    const QStringList arguments = application.arguments();
    TForm_patient_importer window(arguments.value(1),
                                  local_files_folder(QString::fromLocal8Bit(argv[0])),
                                  default_ezclaim_odbc_ini());
    window.show();
    return application.exec();
}
