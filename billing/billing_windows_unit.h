#pragma once

// What the billing windows share: how a failure is reported, whether pen controls show, the
// code lists the code fields recognise against, and the definitions pop-up of the levels.

#include "billing/billing_unit.h"

#include <QDialog>
#include <QPoint>

class QTextEdit;
class QPushButton;

namespace quillchart {

// The failure of a billing action: logged with type 1, then shown as "You do not have
// permission for this option." when the server refused for lack of rights, else as itself.
void report_billing_failure(const QString& reason);

// True when the "Ink" box and the "X" buttons show: a recogniser is installed or the program
// was started with "PILOTS".
bool billing_pen_controls_available();

// The factoid of a code field: its recogniser ranks what it reads against the codes of the
// field's table, so that a handwritten code comes back as a listed code.
QString code_field_factoid(code_item item);
// Reads the codes of a table and gives them to the installed recogniser for the field's
// factoid. Without a recogniser it does nothing; a failure is logged and leaves the field a
// plain number field.
void feed_code_list(gateway_connection& database, code_item item);

// "Definition of ..." pop-up: the text of one level's definition, read-only, on cream.
class TForm_definition_of : public QDialog {
    Q_OBJECT
public:
    TForm_definition_of(gateway_connection& database, const QString& caption, int number,
                        QWidget* parent = nullptr);
    QTextEdit* RichEdit_text = nullptr;
    QPushButton* Button_close = nullptr;
};

// The caption of each level label's definition, by number: 1 "Definition of Focused" ..
// 10 "Details of Examination".
QString definition_caption(int number);
// Opens the pop-up at the screen position; for numbers 5 to 8 it moves 344 pixels left when
// it would run off the screen.
void show_definition(QWidget* owner, const QPoint& position, int number,
                     gateway_connection& database);
// Where the pop-up of a number opens for a click at position on a screen screen_width wide.
QPoint definition_position(const QPoint& position, int number, int screen_width);

} // namespace quillchart
