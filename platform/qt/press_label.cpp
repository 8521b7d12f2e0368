/*
 * Turns a left-button press into one signal with the position rounded to whole pixels and the held
 * modifiers packed into an int.
 */
#include "platform/qt/press_label.h"

#include <QMouseEvent>

namespace qm::qt {

// The bits add up: Shift with Alt gives 1 | 4 = 5.
int modifierBits(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= 1;
    if (modifiers & Qt::ControlModifier) bits |= 2;
    if (modifiers & Qt::AltModifier) bits |= 4;
    return bits;
}

PressLabel::PressLabel(QWidget* parent) : QLabel(parent) {}

void PressLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        emit leftPressed(at.x(), at.y(), modifierBits(event->modifiers()));
    }
}

}  // namespace qm::qt
