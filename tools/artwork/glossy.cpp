/*
 * Paints paths with a vertical gradient and outline, and builds a star outline. The glossy fill
 * runs the flat fill first and lays its translucent highlight on top, so the order matters. Both
 * fit their gradients to the path's bounding box and restore the painter's state.
 */
#include "glossy.h"

#include <QLinearGradient>
#include <QtMath>

namespace qm::artwork_gen {

namespace {

QPen outlinePen(const QColor& base, qreal width) {
    QPen pen(base.darker(190), width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

}  // namespace

void flatFill(QPainter& painter, const QPainterPath& path, const QColor& base, qreal outlineWidth) {
    const QRectF box = path.boundingRect();
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0.0, base.lighter(150));
    body.setColorAt(0.55, base);
    body.setColorAt(1.0, base.darker(135));
    painter.save();
    // In Qt a pen of width 0 still draws a one-pixel line, so a width of 0 or less selects no pen.
    painter.setPen(outlineWidth > 0 ? outlinePen(base, outlineWidth) : QPen(Qt::NoPen));
    painter.setBrush(body);
    painter.drawPath(path);
    painter.restore();
}

void glossyFill(QPainter& painter, const QPainterPath& path, const QColor& base, qreal outlineWidth) {
    flatFill(painter, path, base, outlineWidth);
    const QRectF box = path.boundingRect();
    // The gloss: a white wash that fades out towards the middle, clipped to the shape.
    QRectF shine(box.left() - box.width() * 0.25, box.top() - box.height() * 0.55, box.width() * 1.5,
                 box.height() * 1.05);
    // Wash and ellipse both end at half height: for a box from y 0 to 100 the ellipse spans -55 to
    // 50.
    QLinearGradient wash(box.topLeft(), QPointF(box.left(), box.top() + box.height() * 0.5));
    wash.setColorAt(0.0, QColor(255, 255, 255, 190));
    wash.setColorAt(1.0, QColor(255, 255, 255, 25));
    QPainterPath shineShape;
    shineShape.addEllipse(shine);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawPath(shineShape.intersected(path));  // a shape, not a clip: the SVG icon keeps it
    painter.restore();
}

QPainterPath starPath(QPointF center, qreal outerRadius) {
    QPainterPath star;
    const qreal innerRadius = outerRadius * 0.45;
    // Tips and notches alternate every 36 degrees, starting straight up since y grows downwards:
    // radius 10 around (0, 0) gives (0, -10), then a notch 4.5 out at -54 degrees.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? outerRadius : innerRadius;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point(center.x() + radius * qCos(angle), center.y() + radius * qSin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    return star;
}

}  // namespace qm::artwork_gen
