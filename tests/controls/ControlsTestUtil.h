#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace controls_test {

// Mouse messages delivered the way the window system would, with the
// button state that a drag carries.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons held = Qt::LeftButton) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    if (type == QEvent::MouseButtonRelease) held = Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void SendFocusOut(QWidget* w) {
    QFocusEvent e(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(w, &e);
}

} // namespace controls_test
