#pragma once
// A label or picture that reports a left-button press (not a release) with the pointer position
// and the modifier keys, as a static control of the home platform does.
#include <QLabel>

namespace qm::qt {

// Modifier bits of a press: 1 Shift, 2 Ctrl, 4 Alt.
int modifierBits(Qt::KeyboardModifiers modifiers);

class PressLabel : public QLabel {
    Q_OBJECT
public:
    explicit PressLabel(QWidget* parent = nullptr);

signals:
    void leftPressed(int x, int y, int modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace qm::qt
