/*
 * Connects doctordesk's chart and its Patients tab to the forms and documents windows.
 * open_patient_documents is the one place here that creates the documents window.
 * connect_chart_forms gives the chart callbacks that call it or open the form list, and
 * add_documents_button places a button after Chart whose click reads the selected row and calls
 * it.
 */
#include "doctor/documents_entry_unit.h"

#include "common/messages_unit.h"
#include "doctor/Form_progress_notes_unit.h"
#include "forms/Form_documents_unit.h"
#include "forms/Form_fill_unit.h"
#include "patients/patients_panel_unit.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace quillchart {

void open_patient_documents(patient_workspace& workspace, int patient_id,
                            const QString& patient_name, QWidget* owner) {
    auto* window = new forms::TForm_documents(workspace, patient_id, patient_name, owner);
    // The window deletes itself when closed, so nothing here keeps hold of it; its list is loaded
    // before it is shown.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open_list();
    window->show();
}

void connect_chart_forms(TForm_progress_notes& chart, patient_workspace& workspace,
                         const Tpatient& patient) {
    // Both callbacks check this QPointer, so a click that arrives after the chart is gone does
    // nothing. The workspace is captured by reference and must outlive the chart, while the
    // patient is copied as it stands at connection.
    QPointer<TForm_progress_notes> owner(&chart);
    chart.set_open_forms([&workspace, patient, owner] {
        if (owner)
            forms::open_form_for_patient(workspace, patient, owner);
    });
    chart.set_open_documents([&workspace, patient, owner] {
        if (owner)
            open_patient_documents(workspace, patient.patient_id, patient.caption_line(), owner);
    });
}

QPushButton* add_documents_button(TPatients_panel& panel, patient_workspace& workspace) {
    auto* button = new QPushButton(QStringLiteral("Documents"), &panel);
    button->setObjectName(QStringLiteral("Button_documents"));
    // The button goes right after Chart in whichever of the panel's box layouts holds Chart; if
    // none holds it, the button is created but not placed in any layout.
    for (QBoxLayout* row : panel.findChildren<QBoxLayout*>()) {
        const int chart = row->indexOf(panel.Button_chart);
        if (chart >= 0) {
            row->insertWidget(chart + 1, button);
            break;
        }
    }
    // panel and workspace are captured by reference; the connection ends with the panel, but the
    // workspace must outlive it.
    QObject::connect(button, &QPushButton::clicked, &panel, [&panel, &workspace] {
        const int row = panel.current_row();
        if (row < 0 || row >= panel.patient_list().row_count()) {
            show_information(QStringLiteral("Please select an Patient."));
            return;
        }
        const result_set& list = panel.patient_list();
        // The name is built as last, first from the list row, matching the chart's caption order.
        const QString name = list.value(row, QStringLiteral("last_name")).toString() +
                             QStringLiteral(", ") +
                             list.value(row, QStringLiteral("first_name")).toString();
        // panel.window() makes the top-level window, not the panel, the owner of the documents
        // window.
        open_patient_documents(workspace, list.value(row, QStringLiteral("patient_id")).toInt(),
                               name, panel.window());
    });
    return button;
}

} // namespace quillchart
