#pragma once
// The one drawing style of the client's artwork: shapes filled with a glossy blue gradient, a dark
// outline and a soft white highlight over their upper half.
#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace qm::artwork_gen {

inline const QColor kBlue{38, 118, 214};
inline const QColor kDeepBlue{14, 58, 128};
inline const QColor kPaleBlue{214, 232, 252};

// Fills path with a vertical gradient of base (light at the top, dark at the bottom), outlines it
// with a darker shade of base and lays a gloss over the upper half of its bounding box.
void glossyFill(QPainter& painter, const QPainterPath& path, const QColor& base, qreal outlineWidth = 1.0);

// The same without the gloss: for small inner parts that would look noisy with it.
void flatFill(QPainter& painter, const QPainterPath& path, const QColor& base, qreal outlineWidth = 1.0);

// A five-pointed star around center with the given outer radius.
QPainterPath starPath(QPointF center, qreal outerRadius);

}  // namespace qm::artwork_gen
