/*
 * Routes exceptions that escape Qt event delivery to one handler, and provides the shared base of
 * the main windows. TApplication::notify catches anything thrown while an event is delivered and
 * passes its text, with the application's Tlogs pointer (which may be null), to
 * handle_unhandled_error. program_logs reaches that same pointer through the running application
 * object. Tmain_form keeps a reference to the data module for its caption and asks the installed
 * message facade before it closes.
 */
#include "common/main_form_unit.h"

#include "common/datamodule_unit.h"
#include "common/logs_class_unit.h"
#include "common/messages_unit.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <exception>

namespace quillchart {

void handle_unhandled_error(const QString& message, Tlogs* logs) {
    // The texts are compared exactly. Only the invalid-input message returns early without
    // logging; the class-not-registered message shows its warning and then is logged like any
    // other error.
    if (message == invalid_input_message) {
        show_information(message);
        return;
    }
    if (message == class_not_registered_message)
        show_warning(install_ink_components_message);
    if (logs)
        logs->write_log(QStringLiteral("Unhandled Error: \r\n") + message, log_type::error);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QWidget* add_tab(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(QLatin1String(name));
    tabs->addTab(page, QLatin1String(caption));
    return page;
}

Tlogs* program_logs() {
    // qobject_cast gives null when no application exists or when it is a plain QApplication, so
    // callers must check the result.
    auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
    return application ? application->logs : nullptr;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        handle_unhandled_error(exception_text(error), logs);
    } catch (...) {
        handle_unhandled_error(QStringLiteral("Unknown error"), logs);
    }
    // Reached only after a caught exception: false reports the event as unhandled, and the program
    // keeps running.
    return false;
}

Tmain_form::Tmain_form(const QString& form_name, TDataModule1& data_module,
                       QString closing_question, QWidget* parent)
    : TForm_with_pos(form_name, parent), data_module_(data_module),
      closing_question_(std::move(closing_question)) {
    QPalette sky = palette();
    sky.setColor(QPalette::Window, QColor(166, 202, 240));
    setPalette(sky);
    setAutoFillBackground(true);
}

void Tmain_form::set_caption() {
    setWindowTitle(QStringLiteral("Quillchart - ") + data_module_.cfg.user_name);
}

void Tmain_form::closeEvent(QCloseEvent* event) {
    // An empty question closes without asking. Any answer but yes keeps the window open, including
    // the no that the default stderr facade gives.
    if (!closing_question_.isEmpty() &&
        messages().ask(closing_question_, Question::yes_no) != Answer::yes) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace quillchart
