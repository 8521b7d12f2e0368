/*
 * Decides which keys count as a press and when a focus frame is drawn. The event filter that
 * pressOnEnter() installs relies on the same isPressKey() test.
 */
#include "platform/qt/window/keyboard_focus.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace qm::qt {
namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Space passes through, because QAbstractButton already handles it.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (!isPressKey(key)) return false;
        static_cast<QAbstractButton*>(watched)->animateClick();
        return true;
    }
};

}  // namespace

bool showsKeyboardFocus(const QWidget* widget) {
    // Qt sets this window attribute when the keyboard moves the focus, so focus gained by a click
    // shows no frame.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusFrame(QWidget* widget, QPainter& painter, const QRect& area) {
    if (!showsKeyboardFocus(widget)) return;
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = area;
    option.backgroundColor = widget->palette().color(widget->backgroundRole());
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

bool isPressKey(const QKeyEvent* event) {
    if (event->isAutoRepeat()) return false;
    // Shift and the keypad modifier are let through; the keypad's Enter carries the latter.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace qm::qt

namespace qm::qt {

// The button is the filter's parent, so both are deleted together.
void pressOnEnter(QAbstractButton* button) { button->installEventFilter(new EnterPresses(button)); }

}  // namespace qm::qt
