#pragma once

// The history of one vital sign of a patient: a small window near the pointer listing the
// latest five values, or all of them on request, newest first.

#include "doctor/vitals_unit.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quillchart {

class Tlogs;

namespace ink {
class TInk_view_panel;
}

// Where a window of the given size opens for a pointer on the desktop (its work area): left
// at the pointer, or the pointer minus the width right of the desktop's middle, kept 5 pixels
// from the left edge and 20 from the right; top at the pointer, 140 higher within 60 pixels
// of the bottom, and moved up further when the window would still leave the desktop.
QPoint vitals_history_position(QPoint pointer, QSize window_size, const QRect& desktop);

// Colours kept as blue-green-red values, as the row colours are.
QColor colour_from_bgr(quint32 value);

// A text value's font: 12 point bold, 10 point regular when that is wider than the column,
// 8 point when 10 is still too wide.
QFont vital_value_font(const QString& text, int column_width, QFont base);

class TForm_vitals_history : public QWidget {
    Q_OBJECT
public:
    static constexpr int row_height = 60;
    static inline const QColor first_row_colour = colour_from_bgr(0xEEEBEB);
    static inline const QColor second_row_colour = colour_from_bgr(0xFFECD2);

    TForm_vitals_history(gateway_connection& database, const QString& kind, int patient_id,
                         bool save_as_isf, QWidget* parent = nullptr);

    // Opens the window near the pointer with the latest five values; it closes itself when
    // they cannot be read (the reason has been shown). Deleted when closed.
    static TForm_vitals_history* open_near(gateway_connection& database, const QString& kind,
                                           int patient_id, QPoint pointer, bool save_as_isf,
                                           QWidget* parent = nullptr);

    // Replaces the rows with the values read. On failure shows the reason and keeps the rows.
    bool load(vital_history extent);

    // The program's log unless set; row failures are written there.
    void set_logs(Tlogs* logs) { logs_ = logs; }

    int value_column_width() const { return value_column_width_; }
    int row_count() const { return int(rows_.size()); }
    QWidget* row_panel(int index) const { return rows_.at(index).panel; }
    QLabel* row_label(int index) const { return rows_.at(index).label; }
    ink::TInk_view_panel* row_value(int index) const { return rows_.at(index).value; }

    QScrollArea* ScrollBox_history = nullptr;
    QPushButton* Button_show_more_info = nullptr;

private:
    struct Row {
        QWidget* panel = nullptr;
        QLabel* label = nullptr;
        ink::TInk_view_panel* value = nullptr;
    };

    void clear_rows();
    void show_rows(const result_set& rows);
    bool show_value(ink::TInk_view_panel& panel, const result_set& rows, int row,
                    QString& reason) const;
    void show_more_info();
    // The height the rows and the button need, within the height of the desktop.
    void fit_to_desktop();

    gateway_connection& database_;
    QString kind_;
    int patient_id_ = 0;
    bool save_as_isf_ = true;
    int value_column_width_ = 150;
    Tlogs* logs_ = nullptr;
    QWidget* rows_box_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    std::vector<Row> rows_;
};

} // namespace quillchart
