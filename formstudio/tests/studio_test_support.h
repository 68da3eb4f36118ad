#pragma once

// A design made through the designer's window, shared by its tests.

#include "forms/form_info_unit.h"
#include "formstudio/form_studio_unit.h"

#include <QAction>
#include <QTest>

namespace quillchart::formstudio::test {

inline void trigger(TForm_studio& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) {
            action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no action ") + text));
}

// Kept for looking at the windows: QC_SCREENSHOT_DIR names a folder.
inline void screenshot(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("QC_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QWidget* page_of(TForm_studio& window) {
    return window.findChild<QWidget*>(QStringLiteral("form_page"));
}

// A 6 x 4 inch page with a drawn box holding two field codes, and a captioned bold box.
inline void make_design(TForm_studio& window) {
    QImage paper(576, 384, QImage::Format_RGB32);
    paper.fill(Qt::white);
    for (int x = 0; x < paper.width(); x += 7)
        paper.setPixel(x, x % paper.height(), qRgb(20, 40, 200));
    window.set_form_size(6.0, 4.0);
    window.set_picture(paper);

    trigger(window, QStringLiteral("Box"));
    QWidget* page = page_of(window);
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(48, 96));
    QTest::mouseMove(page, QPoint(150, 120));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(240, 120));
    TShape_smart* drawn = window.selected_box();
    QVERIFY(drawn);
    drawn->field_labels << forms::field_code_labels()[3] << forms::field_code_labels()[2];

    TShape_smart* caption = window.add_box(QRect(96, 192, 144, 48));
    QFont font(QStringLiteral("DejaVu Sans"), 14);
    font.setBold(true);
    window.set_box_font(caption, font);
    window.set_box_caption(caption, QStringLiteral("Consent to treatment"));
    window.set_document_type(forms::form_status::hand_out);
}

} // namespace quillchart::formstudio::test
