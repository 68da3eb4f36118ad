#pragma once

#include "common/form_with_pos_unit.h"

#include <QApplication>

class QTabWidget;

namespace quillchart {

class TDataModule1;
class Tlogs;

// What the programs show for an error that no window caught.
inline const QString invalid_input_message =
    QStringLiteral("Invalid input value.  Use escape key to abandon changes");
inline const QString class_not_registered_message = QStringLiteral("Class not registered");
inline const QString install_ink_components_message =
    QStringLiteral("You must install the Ink Components in this computer.");

// The application-wide handler: the invalid-input message is shown as information and
// nothing else happens; a missing pen component shows its warning; everything else is
// logged only.
void handle_unhandled_error(const QString& message, Tlogs* logs);

// The programs' application object: an exception escaping an event handler goes to
// handle_unhandled_error instead of ending the program.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    Tlogs* logs = nullptr;
};

// The running program's log; null outside the programs (in tests, for instance).
Tlogs* program_logs();

// A new empty page of a main window's page control, named for tests and styles.
QWidget* add_tab(QTabWidget* tabs, const char* name, const char* caption);

// Base of the main windows of doctordesk, frontdesk and admintool: sky blue, keeps its
// place, shows the login in its caption and asks before it closes.
class Tmain_form : public TForm_with_pos {
    Q_OBJECT
public:
    Tmain_form(const QString& form_name, TDataModule1& data_module, QString closing_question,
               QWidget* parent = nullptr);

    // "Quillchart - " + the login name.
    void set_caption();
    TDataModule1& data_module() const { return data_module_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TDataModule1& data_module_;
    QString closing_question_;
};

} // namespace quillchart
