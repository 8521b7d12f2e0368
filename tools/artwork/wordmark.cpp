/*
 * Builds the name as one path of pen strokes. Each letter function returns a path that starts at x
 * 0, with y pointing down, and the width it takes up; makeWordmark shifts the letters along a
 * running x and joins them. Widths run between stroke centres, so the pen's thickness comes on
 * top.
 */
#include "wordmark.h"

#include <QTransform>

namespace qm::artwork_gen {

namespace {

constexpr qreal kLetterGap = 2.6;

struct Letter {
    QPainterPath path;
    qreal width;
};

Letter letterQ() {
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, 8, 10));
    p.moveTo(4.8, 6.8);
    p.lineTo(8.4, 10.6);
    return {p, 8.4};
}

Letter letterU() {
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(0, 6.5);
    p.arcTo(QRectF(0, 3, 7, 7), 180, 180);
    p.lineTo(7, 0);
    return {p, 7};
}

Letter letterI() {
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(0, 10);
    // A lone vertical has width 0, so the letter gap alone keeps it apart from its neighbours.
    return {p, 0};
}

Letter letterL() {
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(0, 10);
    p.lineTo(5.5, 10);
    return {p, 5.5};
}

Letter letterM() {
    QPainterPath p;
    p.moveTo(0, 10);
    p.lineTo(0, 0);
    p.lineTo(4.2, 6.5);
    p.lineTo(8.4, 0);
    p.lineTo(8.4, 10);
    return {p, 8.4};
}

Letter letterE() {
    QPainterPath p;
    p.moveTo(6, 0);
    p.lineTo(0, 0);
    p.lineTo(0, 10);
    p.lineTo(6, 10);
    p.moveTo(0, 5);
    p.lineTo(4.8, 5);
    return {p, 6};
}

Letter letterR() {
    QPainterPath p;
    p.moveTo(0, 10);
    p.lineTo(0, 0);
    p.lineTo(3.5, 0);
    p.arcTo(QRectF(1, 0, 5.5, 5.6), 90, -180);
    p.lineTo(0, 5.6);
    p.moveTo(3.2, 5.6);
    p.lineTo(6.5, 10);
    return {p, 6.5};
}

}  // namespace

Wordmark makeWordmark() {
    const Letter letters[] = {letterQ(), letterU(), letterI(), letterL(), letterL(),
                              letterM(), letterE(), letterR(), letterE()};
    Wordmark mark;
    qreal x = 0;
    for (const Letter& letter : letters) {
        mark.strokes.addPath(QTransform::fromTranslate(x, 0).map(letter.path));
        x += letter.width + kLetterGap;
    }
    // Takes off the gap after the last letter: 53.3 units of letters and eight gaps of 2.6 make
    // 74.1.
    mark.width = x - kLetterGap;
    return mark;
}

}  // namespace qm::artwork_gen
