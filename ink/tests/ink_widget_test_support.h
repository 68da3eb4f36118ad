#pragma once

// Pointer input for widget tests: real Qt events sent to the widget, as a pen, a finger or
// a mouse would produce them.

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <vector>

namespace quillchart::ink::testing {

inline void send_mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at the first point, moves through the rest and releases at the last.
inline void mouse_stroke(QWidget* widget, const std::vector<QPointF>& points) {
    send_mouse(widget, QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    for (std::size_t i = 1; i < points.size(); ++i) {
        send_mouse(widget, QEvent::MouseMove, points[i], Qt::LeftButton);
    }
    send_mouse(widget, QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

inline const QPointingDevice* test_stylus(QPointingDevice::PointerType type) {
    static QPointingDevice pen(
        "test pen", 1001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    static QPointingDevice eraser(
        "test eraser", 1002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    return type == QPointingDevice::PointerType::Eraser ? &eraser : &pen;
}

inline bool send_tablet(QWidget* widget, QEvent::Type type, QPointF at, qreal pressure,
                        QPointingDevice::PointerType pointer = QPointingDevice::PointerType::Pen) {
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent event(type, test_stylus(pointer), at, widget->mapToGlobal(at), pressure, 0, 0, 0,
                       0, 0, Qt::NoModifier, Qt::LeftButton, buttons);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace quillchart::ink::testing
