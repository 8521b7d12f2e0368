#pragma once
// A label or picture that reports a left-button press (not a release) with the pointer position
// and the modifier keys, as a static control of the home platform does. One whose press does
// something can be made pressable: Tab reaches it (a click does not take the focus) and Enter or
// Space reports a press at its top-left corner without modifiers.
#include <QLabel>

namespace qm::qt {

// Modifier bits of a press: 1 Shift, 2 Ctrl, 4 Alt.
int modifierBits(Qt::KeyboardModifiers modifiers);

class PressLabel : public QLabel {
    Q_OBJECT
public:
    explicit PressLabel(QWidget* parent = nullptr);

    bool isPressable() const { return pressable_; }
    void setPressable(bool pressable);
    // A press from the keyboard or an assistive tool.
    void press();

signals:
    void leftPressed(int x, int y, int modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressable_ = false;
};

}  // namespace qm::qt
