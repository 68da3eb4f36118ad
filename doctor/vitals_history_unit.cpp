/*
 * Shows the stored history of one vital kind for one patient in a small tool window. open_near
 * builds the form, loads the latest five rows through load_vital_history and places it near the
 * pointer with vitals_history_position. Each row becomes a panel with a date-and-user label and a
 * value view that shows text, ink or a JPEG. "Show more info" reloads every row and hides the
 * button. After each load fit_to_desktop resizes the window to its rows and keeps it on the work
 * area. Row failures are collected, written to the log and reported once per load.
 */
#include "doctor/vitals_history_unit.h"

#include "common/logs_class_unit.h"
#include "common/main_form_unit.h"
#include "common/messages_unit.h"
#include "ink/ink_functions_unit.h"
#include "ink/ink_panel_unit.h"
#include "patients/short_formats_unit.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <span>

namespace quillchart {

namespace {

QString history_caption(const QString& kind) {
    if (kind == vital_table_bp)
        return QStringLiteral("Blood Pressure History");
    if (kind == vital_table_weight)
        return QStringLiteral("Weight History");
    return QStringLiteral("Other History");
}

// Falls back to the primary screen when no screen contains the point, and to a fixed 1024x768 area
// when there is no screen at all.
QRect desktop_at(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// Example: desktop (0,0,1920,1040), pointer (1500,1000), window 315x300. The pointer is right of
// 960, so left = 1500 - 315 = 1185, which is within 5..1585. Because 1040 - 1000 = 40 < 60, top =
// 860; the window would then end at 1160, so it is moved up to 1040 - 300 = 740.
QPoint vitals_history_position(QPoint pointer, QSize window_size, const QRect& desktop) {
    const int desktop_right = desktop.left() + desktop.width();
    const int desktop_bottom = desktop.top() + desktop.height();
    int left = pointer.x() > desktop.left() + desktop.width() / 2
                   ? pointer.x() - window_size.width()
                   : pointer.x();
    // The left-edge bound is applied last, so on a desktop narrower than the window plus 25 pixels
    // the left edge wins.
    left = std::max(std::min(left, desktop_right - 20 - window_size.width()), desktop.left() + 5);
    int top = pointer.y();
    if (desktop_bottom - pointer.y() < 60)
        top -= 140;
    // A tall window would still hang below the desktop; its top stays visible before all.
    top = std::max(std::min(top, desktop_bottom - window_size.height()), desktop.top());
    return {left, top};
}

// The lowest byte is red and the highest used byte is blue, so 0x0000FF gives pure red; bits above
// 23 are ignored.
QColor colour_from_bgr(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// base is taken by value, so the caller's font keeps its size and weight; at 8 point the text is
// returned even if it is still too wide.
QFont vital_value_font(const QString& text, int column_width, QFont base) {
    base.setPointSize(12);
    base.setBold(true);
    if (QFontMetrics(base).horizontalAdvance(text) <= column_width)
        return base;
    base.setPointSize(10);
    base.setBold(false);
    if (QFontMetrics(base).horizontalAdvance(text) <= column_width)
        return base;
    base.setPointSize(8);
    return base;
}

TForm_vitals_history::TForm_vitals_history(gateway_connection& database, const QString& kind,
                                           int patient_id, bool save_as_isf, QWidget* parent)
    : QWidget(parent, Qt::Tool), database_(database), kind_(kind), patient_id_(patient_id),
      save_as_isf_(save_as_isf), logs_(program_logs()) {
    setObjectName(QStringLiteral("Form_vitals_history"));
    setWindowTitle(history_caption(kind));
    // Blood pressure and weight get a 150-pixel value column in a 315-pixel window; every other
    // kind gets 200 in 365.
    const bool narrow = kind == vital_table_bp || kind == vital_table_weight;
    value_column_width_ = narrow ? 150 : 200;
    setFixedWidth(narrow ? 315 : 365);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ScrollBox_history = new QScrollArea(this);
    ScrollBox_history->setObjectName(QStringLiteral("ScrollBox_history"));
    ScrollBox_history->setFrameShape(QFrame::NoFrame);
    ScrollBox_history->setWidgetResizable(true);
    ScrollBox_history->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_box_ = new QWidget(ScrollBox_history);
    rows_layout_ = new QVBoxLayout(rows_box_);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(0);
    // The stretch stays last in rows_layout_, and show_rows inserts each panel before it, so rows
    // stay packed at the top.
    rows_layout_->addStretch(1);
    ScrollBox_history->setWidget(rows_box_);
    layout->addWidget(ScrollBox_history, 1);

    Button_show_more_info = new QPushButton(QStringLiteral("Show more info"), this);
    Button_show_more_info->setObjectName(QStringLiteral("Button_show_more_info"));
    layout->addWidget(Button_show_more_info);
    connect(Button_show_more_info, &QPushButton::clicked, this,
            &TForm_vitals_history::show_more_info);

    // QKeySequence::Cancel is Escape on the usual platforms, so Escape closes the window and,
    // through WA_DeleteOnClose, deletes it.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);
    // With no rows yet, this sizes the window for one row plus the button.
    fit_to_desktop();
}

TForm_vitals_history* TForm_vitals_history::open_near(gateway_connection& database,
                                                      const QString& kind, int patient_id,
                                                      QPoint pointer, bool save_as_isf,
                                                      QWidget* parent) {
    auto* form = new TForm_vitals_history(database, kind, patient_id, save_as_isf, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Loading happens before the window is moved, so form->size() already reflects the rows when
    // the position is computed. On failure the warning has already been shown and the form is
    // deleted without being shown.
    if (!form->load(vital_history::last_five)) {
        delete form;
        return nullptr;
    }
    form->move(vitals_history_position(pointer, form->size(), desktop_at(pointer)));
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

bool TForm_vitals_history::load(vital_history extent) {
    result_set rows;
    QString reason;
    if (!load_vital_history(database_, kind_, patient_id_, extent, rows, reason)) {
        if (logs_)
            logs_->write_log(reason, log_type::error);
        // A permission refusal is replaced by a fixed message; any other reason is shown as read,
        // and the existing rows are kept.
        show_warning(is_permission_refusal(reason)
                         ? QStringLiteral("You do not have permission for this option.")
                         : reason);
        return false;
    }
    // Rows are replaced only after a successful read, so a failed "Show more info" leaves the five
    // rows on screen.
    clear_rows();
    show_rows(rows);
    fit_to_desktop();
    return true;
}

void TForm_vitals_history::show_more_info() {
    // The button is hidden only on success, then fit_to_desktop runs again so the height no longer
    // includes the button.
    if (load(vital_history::all)) {
        Button_show_more_info->hide();
        fit_to_desktop();
    }
}

void TForm_vitals_history::clear_rows() {
    // Deleting each panel also deletes its label and value view, which are its children, and
    // removes the panel from rows_layout_.
    for (const Row& row : rows_)
        delete row.panel;
    rows_.clear();
}

void TForm_vitals_history::show_rows(const result_set& rows) {
    QStringList failures;
    // Every failure beeps at once, but only one log entry and one error message are produced,
    // after all rows have been tried.
    const auto fail = [&failures](int number, const QString& reason) {
        failures << QStringLiteral("item %1:").arg(number) + reason;
        QApplication::beep();
    };
    for (int index = 0; index < rows.row_count(); ++index) {
        const int number = index + 1;
        Row row;
        try {
            row.panel = new QWidget(rows_box_);
            row.panel->setObjectName(QStringLiteral("Panel_row_%1").arg(number));
            row.panel->setFixedHeight(row_height);
            row.panel->setAutoFillBackground(true);
            QPalette colours = row.panel->palette();
            // Rows alternate between the two colours, with the first row using first_row_colour.
            colours.setColor(QPalette::Window,
                             index % 2 == 0 ? first_row_colour : second_row_colour);
            row.panel->setPalette(colours);
            auto* row_layout = new QHBoxLayout(row.panel);
            row_layout->setContentsMargins(4, 2, 2, 2);
            row_layout->setSpacing(4);
            row.label = new QLabel(row.panel);
            row.label->setObjectName(QStringLiteral("Label_date_user_%1").arg(number));
            row.label->setWordWrap(true);
            QFont label_font = row.label->font();
            label_font.setPointSize(10);
            label_font.setBold(true);
            row.label->setFont(label_font);
            row_layout->addWidget(row.label, 1);
            row.value = new ink::TInk_view_panel(row.panel);
            row.value->setObjectName(QStringLiteral("Panel_value_%1").arg(number));
            row.value->setFixedSize(value_column_width_, row_height - 4);
            row_layout->addWidget(row.value);
            rows_layout_->insertWidget(int(rows_.size()), row.panel);
            rows_.push_back(row);
        } catch (const std::exception& error) {
            // The row was not pushed into rows_, so deleting its panel here leaves rows_ matching
            // the panels in the layout; numbering still counts the skipped row.
            delete row.panel;
            fail(number,
                 QStringLiteral("Unable to add show record.\r\nReason: ") + exception_text(error));
            continue;
        }

        try {
            row.label->setText(
                short_date_text(rows.value(index, QStringLiteral("a_date_time")).toDate()) +
                QLatin1Char(' ') + rows.value(index, QStringLiteral("user_in")).toString());
        } catch (const std::exception& error) {
            row.label->setText(QStringLiteral("Error"));
            fail(number, QStringLiteral("Unable to show Label. Item: %1.\r\nReason: ").arg(number) +
                             exception_text(error));
        }

        QString reason;
        // A failed value leaves the row in place with an empty view; only its reason is collected.
        if (!show_value(*row.value, rows, index, reason))
            fail(number, QStringLiteral("Unable to show vital information. Item: %1.\r\nReason: ")
                                 .arg(number) +
                             reason);
    }
    if (failures.isEmpty())
        return;
    if (logs_)
        logs_->write_log(failures.join(QStringLiteral("\r\n")), log_type::error);
    show_error(QStringLiteral("Unable to show all information. Contact your technical support."));
}

bool TForm_vitals_history::show_value(ink::TInk_view_panel& panel, const result_set& rows, int row,
                                      QString& reason) const {
    try {
        TVitals vital(kind_, save_as_isf_);
        vital.str_value = rows.value(row, QStringLiteral("str_value")).toString();
        // A non-empty str_value means a text value, and the image column is not read at all for
        // that row.
        if (!vital.str_value.isEmpty()) {
            panel.setFont(vital_value_font(vital.str_value, value_column_width_, panel.font()));
            panel.set_caption(vital.str_value);
            // Even 8 point may not hold a long value: the whole of it stays one hover away.
            if (QFontMetrics(panel.font()).horizontalAdvance(vital.str_value) > panel.width())
                panel.setToolTip(vital.str_value);
            return true;
        }
        vital.image_value = rows.value(row, QStringLiteral("image_value")).toByteArray();
        // Any bytes that are not JPEG are treated as an ink stream and drawn directly; JPEG bytes
        // go through to_picture, which decodes them because image_is_ink is false.
        vital.image_is_ink = !ink::is_jpeg(ink::bytes_of(vital.image_value));
        if (vital.image_is_ink)
            return panel.show_ink(ink::bytes_of(vital.image_value), reason);
        QImage picture;
        return vital.to_picture(reason, picture) && panel.show_picture(picture, true, reason);
    } catch (const std::exception& error) {
        reason = exception_text(error);
        return false;
    }
}

void TForm_vitals_history::fit_to_desktop() {
    // Before the window is shown, the desktop under the cursor is used, because the window has no
    // position yet.
    const QRect desktop = desktop_at(isVisible() ? geometry().center() : QCursor::pos());
    // An empty history still reserves one 60-pixel row, and the desktop height minus 40 caps the
    // total.
    int wanted = std::max(1, row_count()) * row_height;
    if (!Button_show_more_info->isHidden())
        wanted += Button_show_more_info->sizeHint().height();
    // Room for the title bar, which the work area does not count.
    const int height = std::min(wanted, desktop.height() - 40);
    resize(width(), height);
    if (isVisible()) {
        const int frame_height = frameGeometry().height();
        // frameGeometry includes the title bar, so a window grown by "Show more info" is moved up
        // until its frame ends on the work area.
        move(x(), std::max(desktop.top(),
                           std::min(y(), desktop.top() + desktop.height() - frame_height)));
    }
}

} // namespace quillchart
