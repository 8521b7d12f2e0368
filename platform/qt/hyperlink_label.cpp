/*
 * A label in link blue that opens its address in the system when the left button is released over
 * it.
 */
#include "platform/qt/hyperlink_label.h"

#include <QMouseEvent>
#include <QUrl>

#include "platform/qt/system_links.h"

namespace qm::qt {

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(colours);
}

bool HyperlinkLabel::open() const {
    if (address_.isEmpty()) return false;
    // fromUserInput fills in a missing scheme, so a bare host name becomes an http URL.
    return openInSystem(QUrl::fromUserInput(address_));
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A click is a press and a release over the link.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

}  // namespace qm::qt
