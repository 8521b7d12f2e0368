#pragma once
// The title bar the program draws itself for a fixed-size window where the compositor draws none
// (GNOME's mutter, weston) and Qt would draw its own: Qt 6.4's offers a maximise button on every
// window, which a window of fixed size must not show. This one holds the icon's place, the title,
// a minimise and a close button; a drag on it moves the window, as the compositor does.
#include <QWidget>

namespace qm::qt {

// True where the platform is Wayland and the compositor is known to offer no server-side
// decorations (no zxdg_decoration_manager_v1): asked once a run.
bool compositorDrawsNoTitleBars();

class OwnTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;  // as tall as Qt's own title bar, so the layout is the same
    explicit OwnTitleBar(QWidget& window);

    QRect minimiseButton() const;
    QRect closeButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget& window_;
    QRect pressed_;  // the button the pointer went down on
};

// Makes window frameless with an OwnTitleBar at the head of its column layout, above the menu bar.
// The bar counts as the frame: the declared outer size stays the window's size.
void attachOwnTitleBar(QWidget& window);

}  // namespace qm::qt
