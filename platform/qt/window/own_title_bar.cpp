/*
 * Paints a title bar as a child widget of a window, and turns mouse input on it into close,
 * minimise and move requests for that window. Painting and hit testing take the button rectangles
 * from the same two methods, so what is drawn and what reacts agree. A press records the button
 * hit and the release acts on it; a press elsewhere starts a move at once. Attaching removes the
 * window's frame first, then puts the bar into its layout.
 */
#include "platform/qt/window/own_title_bar.h"

#include <utility>

#include <QEvent>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "core/log.h"
#include "platform/qt/host/wayland_globals.h"

namespace qm::qt {
namespace {

constexpr int kButtonSize = 18;
constexpr int kButtonSpacing = 5;
constexpr int kRightMargin = 8;
const QColor kBarColour(0x2e, 0x5a, 0x83);
const QColor kTextColour(Qt::white);
const QColor kInactiveTextColour(0xc8, 0xd4, 0xe0);

// Draws the bar anew when the window's title or activity changes.
class RepaintOnChange : public QObject {
public:
    // The bar is the parent, so the filter is deleted with it and bar_ stays valid for the
    // filter's whole life.
    explicit RepaintOnChange(OwnTitleBar& bar) : QObject(&bar), bar_(bar) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange) bar_.update();
        // False lets the window handle the event itself as well.
        return false;
    }

private:
    OwnTitleBar& bar_;
};

}  // namespace

bool compositorDrawsNoTitleBars() {
    // Unknown (a build that cannot ask): Qt's own decisions stand.
    static const bool answer = waylandCompositorOffers("zxdg_decoration_manager_v1") == false;
    return answer;
}

OwnTitleBar::OwnTitleBar(QWidget& window) : QWidget(&window), window_(window) {
    setObjectName(QStringLiteral("ownTitleBar"));
    setFixedHeight(kHeight);
    window.installEventFilter(new RepaintOnChange(*this));
}

QRect OwnTitleBar::closeButton() const {
    // Counted from the right edge: in a bar 400 wide the button starts at x = 400 - 8 - 18 = 374
    // and y = (30 - 18) / 2 = 6; the minimise button then starts at 374 - 23 = 351.
    return QRect(width() - kRightMargin - kButtonSize, (kHeight - kButtonSize) / 2, kButtonSize, kButtonSize);
}

QRect OwnTitleBar::minimiseButton() const { return closeButton().translated(-(kButtonSize + kButtonSpacing), 0); }

void OwnTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBarColour);
    const QColor text = window_.isActiveWindow() ? kTextColour : kInactiveTextColour;
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(text);
    // Ends one spacing short of the minimise button: with that button at 351, the area runs from 5
    // for 341 pixels, up to 346. Longer titles are elided to this width.
    const QRect titleArea(kButtonSpacing, 0, minimiseButton().left() - 2 * kButtonSpacing, kHeight);
    painter.drawText(titleArea, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(window_.windowTitle(), Qt::ElideRight, titleArea.width()));
    QPen pen(text, 2);
    painter.setPen(pen);
    const QRect minimise = minimiseButton().adjusted(5, 5, -5, -5);
    painter.drawLine(minimise.bottomLeft(), minimise.bottomRight());
    // Switched on only now, for the slanted strokes of the cross; the level minimise line is drawn
    // without it.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cross = QRectF(closeButton()).adjusted(5, 5, -5, -5);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());
}

void OwnTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (closeButton().contains(at) || minimiseButton().contains(at)) {
        pressed_ = closeButton().contains(at) ? closeButton() : minimiseButton();
        return;
    }
    pressed_ = {};
    // The window system carries out the move from here. The handle is null until the native window
    // exists.
    if (QWindow* native = window_.windowHandle()) native->startSystemMove();
}

void OwnTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before any early return, so a release of any button ends the press and no later
    // release can act on it.
    const QRect pressed = std::exchange(pressed_, QRect());
    if (event->button() != Qt::LeftButton || pressed.isNull() || !pressed.contains(event->position().toPoint())) return;
    if (pressed == closeButton()) {
        window_.close();
    } else {
        window_.showMinimized();
    }
}

// Call this before the window is shown, since changing the flags of a visible widget hides it.
void attachOwnTitleBar(QWidget& window) {
    // The frame hints alone: Qt keeps no frameless hint beside title or button hints.
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* bar = new OwnTitleBar(window);
    // The bar heads the window's column, above its menu bar (which then becomes the column's
    // second row, since a layout's own menu bar always takes the top).
    if (auto* column = qobject_cast<QBoxLayout*>(window.layout())) {
        QWidget* menuBar = column->menuBar();
        column->setMenuBar(nullptr);
        column->insertWidget(0, bar, 0);
        if (menuBar != nullptr) {
            // A fixed vertical policy keeps the menu bar at its hinted height when the column has
            // room to spare.
            menuBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            column->insertWidget(1, menuBar, 0);
        }
    }
    logMessage(LogLevel::Info, "window " + window.objectName().toStdString() +
                                   ": the title bar is the program's own (the compositor draws none)" +
                                   ((window.windowFlags() & Qt::FramelessWindowHint) ? "" : "; still framed"));
}

}  // namespace qm::qt
