#include "quill.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>

#include "glossy.h"

namespace qm::artwork_gen {

void drawQuill(QPainter& painter, const QRectF& box, qreal opacity) {
    painter.save();
    painter.setOpacity(opacity);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100.0, box.height() / 100.0);

    // The vane: a long leaf shape along the shaft, with two small notches on its lower edge.
    QPainterPath vane;
    vane.moveTo(27, 78);
    vane.cubicTo(12, 54, 36, 20, 88, 8);
    vane.cubicTo(84, 26, 74, 40, 62, 50);
    vane.lineTo(56, 50);
    vane.lineTo(58, 55);
    vane.cubicTo(52, 61, 46, 64, 41, 67);
    vane.lineTo(36, 66);
    vane.lineTo(37, 70);
    vane.cubicTo(33, 73, 30, 76, 27, 78);
    vane.closeSubpath();
    QLinearGradient white(QPointF(20, 20), QPointF(70, 70));
    white.setColorAt(0.0, QColor(255, 255, 255));
    white.setColorAt(1.0, QColor(196, 222, 250));
    painter.setPen(QPen(QColor(20, 70, 150), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(white);
    painter.drawPath(vane);

    // Barbs: fine lines from the shaft outwards, cut to the vane (as a shape, not a clip, so that
    // the scalable icon's SVG holds the same picture).
    QPainterPath barbs;
    for (int i = 0; i < 9; ++i) {
        const qreal t = 0.12 + i * 0.095;
        const QPointF onShaft(22 + t * 64, 84 - t * 74);
        barbs.moveTo(onShaft);
        barbs.lineTo(onShaft + QPointF(-14, -20));
        barbs.moveTo(onShaft);
        barbs.lineTo(onShaft + QPointF(20, 8));
    }
    QPainterPathStroker barbPen;
    barbPen.setWidth(1.1);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 165, 225));
    painter.drawPath(barbPen.createStroke(barbs).intersected(vane));
    painter.restore();

    // The shaft and the nib.
    painter.setPen(QPen(QColor(20, 70, 150), 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 90), QPointF(82, 14));
    QPainterPath nib;
    nib.moveTo(9, 97);
    nib.lineTo(13, 86);
    nib.lineTo(20, 92);
    nib.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(14, 40, 90));
    painter.drawPath(nib);
    painter.restore();
}

}  // namespace qm::artwork_gen
