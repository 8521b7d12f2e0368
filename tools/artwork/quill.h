#pragma once
// A quill feather drawn with shapes, shared by the icon and the logo.
#include <QPainter>
#include <QRectF>

namespace qm::artwork_gen {

// Draws the quill inside box (nib at the bottom left, tip at the top right).
void drawQuill(QPainter& painter, const QRectF& box, qreal opacity = 1.0);

}  // namespace qm::artwork_gen
