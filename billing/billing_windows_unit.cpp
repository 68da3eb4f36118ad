/*
 * Shared helpers for the billing windows. Failures go to the log and to the user, and a check
 * decides whether pen controls can be offered. Each code field's list of valid codes is loaded
 * from the server into the handwriting recognizer. A definition popup shows a server help text
 * near a given point. The popup reads its text in its constructor, so show_definition only picks a
 * caption and a position and runs it modally.
 */
#include "billing/billing_windows_unit.h"

#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_recognizers.h"
#include "ink/recognition_engine_unit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quillchart {

void report_billing_failure(const QString& reason) {
    // Logged before any dialog, so the full reason is kept even when the user sees only the
    // permission message.
    if (Tlogs* logs = program_logs())
        logs->write_log(reason, log_type::error);
    if (is_permission_refusal(reason))
        show_warning(QStringLiteral("You do not have permission for this option."));
    else
        show_warning(reason);
}

bool billing_pen_controls_available() {
    // True with at least one installed recognizer, or when the first command-line argument equals
    // "PILOTS" in any case; with no argument value(1) is empty.
    return ink::Recognizers::system().count() > 0 ||
           QCoreApplication::arguments().value(1).toUpper() == QLatin1String("PILOTS");
}

QString code_field_factoid(code_item item) {
    switch (item) {
    case code_item::procedure:
        return QStringLiteral("BILLING_PROCEDURE_CODE");
    case code_item::diagnosis:
        return QStringLiteral("BILLING_DIAGNOSIS_CODE");
    case code_item::supply:
        return QStringLiteral("BILLING_SUPPLY_CODE");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("NUMBER");
}

void feed_code_list(gateway_connection& database, code_item item) {
    const auto recognizer = recognition::handwriting_recognizer();
    // Without a recognizer there is nothing to feed, so the query is not run at all.
    if (!recognizer)
        return;
    result_set rows;
    QString reason;
    if (!database.open_query(sp_bill_select_code_words_call(item), rows,
                             QStringLiteral("Unable to read the code list.\r\nReason: "), reason)) {
        // A failed read is only logged, never shown to the user.
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        return;
    }
    std::vector<std::string> codes;
    codes.reserve(std::size_t(rows.row_count()));
    // The first column of each row becomes one code.
    for (int row = 0; row < rows.row_count(); ++row)
        codes.push_back(rows.value(row, 0).toString().toStdString());
    recognizer->set_word_list(
        code_field_factoid(item).toStdString(),
        codes.empty() ? nullptr
                      : std::make_shared<recognition::HandwritingLexicon>(std::move(codes)));
}

QString definition_caption(int number) {
    static const char* const captions[] = {"Definition of Focused",  "Definition of Expanded",
                                           "Definition of Detailed", "Definition of Cromprehensive",
                                           "Definition of SIMP",     "Definition of LOW",
                                           "Definition of MED",      "Definition of HIGH",
                                           "Details of History",     "Details of Examination"};
    // Numbers 1 to 10 pick a caption; any other number leaves the window title empty.
    return number >= 1 && number <= 10 ? QLatin1String(captions[number - 1]) : QString();
}

QPoint definition_position(const QPoint& position, int number, int screen_width) {
    constexpr int shift = 344;
    // Only numbers 5 to 8 move, shifted 344 px to the left when x plus 344 passes the screen
    // width: x 1700 on a 1920-wide screen gives 2044, so the popup opens at 1356.
    if (number >= 5 && number <= 8 && position.x() + shift > screen_width)
        return position - QPoint(shift, 0);
    return position;
}

// The widgets are built before the query so that a failure or a missing text can be written into
// the text box instead of a separate warning.
TForm_definition_of::TForm_definition_of(gateway_connection& database, const QString& caption,
                                         int number, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Form_definition_of"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    RichEdit_text = new QTextEdit(this);
    RichEdit_text->setObjectName(QStringLiteral("RichEdit_text"));
    RichEdit_text->setReadOnly(true);
    RichEdit_text->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit_text->setStyleSheet(QStringLiteral("QTextEdit { background: #FFFBF0; }"));
    layout->addWidget(RichEdit_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_close = new QPushButton(QStringLiteral("Close"), this);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 300);

    result_set rows;
    QString reason;
    if (!database.open_query(sp_general_get_text_help_call(number), rows,
                             QStringLiteral("Unable to show the information.\r\nReason: "),
                             reason)) {
        if (Tlogs* logs = program_logs())
            logs->write_log(reason, log_type::error);
        RichEdit_text->setPlainText(
            is_permission_refusal(reason)
                ? QStringLiteral("You do not have permission for this option.")
                : reason);
        return;
    }
    if (rows.empty()) {
        RichEdit_text->setPlainText(QStringLiteral("Information not found."));
        return;
    }
    const QString text = rows.value(0, QStringLiteral("all_text")).toString();
    // Text that looks like markup is shown as HTML, anything else as plain text.
    if (Qt::mightBeRichText(text))
        RichEdit_text->setHtml(text);
    else
        RichEdit_text->setPlainText(text);
}

void show_definition(QWidget* owner, const QPoint& position, int number,
                     gateway_connection& database) {
    // The popup lives on the stack and runs modally, so it is destroyed when exec returns.
    TForm_definition_of popup(database, definition_caption(number), number, owner);
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // The owner's screen comes first, then the primary screen; with neither, a width of 1024 is
    // assumed.
    popup.move(definition_position(position, number, screen ? screen->geometry().width() : 1024));
    popup.exec();
}

} // namespace quillchart
