/*
 * Reports presses of a label through one signal, leftPressed, whether they come from the mouse, a
 * key or a call of press(). The pressable_ flag governs the focus, the keys, press() and the focus
 * frame, but mouse presses are reported without it.
 */
#include "platform/qt/window/press_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/window/keyboard_focus.h"

namespace qm::qt {

// Shift with Alt gives 1 | 4 = 5; other modifiers leave no bit.
int modifierBits(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= 1;
    if (modifiers & Qt::ControlModifier) bits |= 2;
    if (modifiers & Qt::AltModifier) bits |= 4;
    return bits;
}

PressLabel::PressLabel(QWidget* parent) : QLabel(parent) {}

void PressLabel::setPressable(bool pressable) {
    pressable_ = pressable;
    setFocusPolicy(pressable ? Qt::TabFocus : Qt::NoFocus);
}

void PressLabel::press() {
    if (pressable_) emit leftPressed(0, 0, 0);
}

void PressLabel::keyPressEvent(QKeyEvent* event) {
    // Keys that aren't handled go to QLabel, which can leave them to the parent.
    if (!pressable_ || !isPressKey(event)) return QLabel::keyPressEvent(event);
    event->accept();
    press();
}

void PressLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!pressable_) return;
    QPainter painter(this);
    paintFocusFrame(this, painter, rect());
}

void PressLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        emit leftPressed(at.x(), at.y(), modifierBits(event->modifiers()));
    }
}

}  // namespace qm::qt
