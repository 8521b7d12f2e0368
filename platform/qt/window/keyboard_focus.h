#pragma once
// What the controls that draw themselves share about keyboard focus: the focus frame shows only
// while the focus came by keyboard (Tab, arrows), never after a mouse click, and the keys that
// press a focused control.
class QAbstractButton;
class QKeyEvent;
class QPainter;
class QRect;
class QWidget;

namespace qm::qt {

// True when the widget has the focus and its window got it by keyboard.
bool showsKeyboardFocus(const QWidget* widget);

// Draws the style's focus frame around `area` of the widget (for labels and pictures).
void paintFocusFrame(QWidget* widget, QPainter& painter, const QRect& area);

// Enter, Return or Space without Ctrl, Alt or Meta, not repeated: what presses a focused control.
bool isPressKey(const QKeyEvent* event);

// A push button pressed by Enter as well as by Space (Qt's buttons outside dialogs take Space only).
void pressOnEnter(QAbstractButton* button);

}  // namespace qm::qt
