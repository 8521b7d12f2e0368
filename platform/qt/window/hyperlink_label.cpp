/*
 * Mouse release and key press both end in open(), which turns the stored address into a URL for
 * the system; painting lays the focus frame over the finished label.
 */
#include "platform/qt/window/hyperlink_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "platform/qt/web/system_links.h"
#include "platform/qt/window/keyboard_focus.h"

namespace qm::qt {

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(colours);
    setFocusPolicy(Qt::TabFocus);
}

bool HyperlinkLabel::open() const {
    if (address_.isEmpty()) return false;
    // An address without a scheme still works: fromUserInput puts http before a bare host name.
    return openInSystem(QUrl::fromUserInput(address_));
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A click is a press and a release over the link.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

}  // namespace qm::qt

namespace qm::qt {

void HyperlinkLabel::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat does not count as a press, so holding Enter opens the address once.
    if (!isPressKey(event)) return QLabel::keyPressEvent(event);
    event->accept();
    open();
}

void HyperlinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    paintFocusFrame(this, painter, rect());
}

}  // namespace qm::qt
