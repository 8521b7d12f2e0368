/*
 * Draws the toolbar's picture strip in code: an index picks a drawing routine, which paints on an
 * oversized canvas; the canvas is shrunk and copied into its cell of the strip. The routines share
 * one coordinate space and paint from back to front, so the order of the fills decides what hides
 * what. A routine that changes the transform or the clip saves the painter first and restores it
 * afterwards.
 */
#include "toolbar_images.h"

#include <QPainter>
#include <QPainterPath>

#include "glossy.h"

namespace qm::artwork_gen {

namespace {

// Every picture is drawn in a 32 x 32 unit box at four times the size and scaled down, which gives
// smooth edges at the final size.
constexpr int kSupersample = 4;

const QColor kWhite{250, 252, 255};
const QColor kRed{222, 60, 52};
const QColor kYellow{250, 204, 40};
const QColor kGreen{70, 176, 74};

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

// Takes the centre and the radii, not a bounding box: ellipse(16, 16, 11, 11) spans 5 to 27 both
// ways.
QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

// Head and shoulders of one person; (cx, top) is the top of the head, scale 1 fills the box.
void drawPerson(QPainter& p, qreal cx, qreal top, qreal scale, const QColor& colour) {
    // With cx 16, top 3 and scale 1, the body spans x 5.5 to 26.5 and y 16.5 to 30, and the head y
    // 3 to 16.
    QPainterPath shoulders;
    const qreal half = 10.5 * scale;
    const qreal bodyTop = top + 13.5 * scale;
    const qreal bottom = top + 27.0 * scale;
    shoulders.moveTo(cx - half, bottom);
    shoulders.cubicTo(cx - half, bodyTop, cx - half * 0.45, bodyTop, cx, bodyTop);
    shoulders.cubicTo(cx + half * 0.45, bodyTop, cx + half, bodyTop, cx + half, bottom);
    shoulders.closeSubpath();
    glossyFill(p, shoulders, colour);
    glossyFill(p, ellipse(cx, top + 6.5 * scale, 6.0 * scale, 6.5 * scale), colour);
}

void drawPencil(QPainter& p) {
    p.save();
    // With the origin at the box's centre, the pencil can be laid out flat along x, from the
    // eraser at -15 to the tip at 14.5. As y points down, the -45 degree turn lifts the tip to the
    // upper right, near (26.3, 5.7).
    p.translate(16, 16);
    p.rotate(-45);
    flatFill(p, roundedRect(-15, -4, 4, 8, 1.5), QColor(236, 128, 150));
    flatFill(p, roundedRect(-11.5, -4, 2.5, 8, 0.3), QColor(190, 196, 206));
    glossyFill(p, roundedRect(-9, -4, 16, 8, 0.5), kBlue);
    p.setPen(QPen(kDeepBlue, 0.6));
    p.drawLine(QPointF(-9, 0), QPointF(7, 0));
    QPainterPath wood;
    wood.moveTo(7, -4);
    wood.lineTo(14.5, 0);
    wood.lineTo(7, 4);
    wood.closeSubpath();
    flatFill(p, wood, QColor(238, 196, 140));
    QPainterPath lead;
    // The lead keeps the slope of the wood: at x 11.8 the cone is 4 * 2.7 / 7.5 = 1.44 units high
    // on either side of the axis.
    lead.moveTo(11.8, -1.45);
    lead.lineTo(14.5, 0);
    lead.lineTo(11.8, 1.45);
    lead.closeSubpath();
    flatFill(p, lead, QColor(60, 60, 70), 0.4);
    p.restore();
}

void drawOnePerson(QPainter& p) { drawPerson(p, 16, 3, 1.0, kBlue); }

void drawTwoPersons(QPainter& p) {
    // The rear figure is painted first, so that the front one overlaps it between x 12.1 and 20.4.
    drawPerson(p, 21, 3, 0.85, kBlue.lighter(125));
    drawPerson(p, 11.5, 7.5, 0.85, kBlue);
}

void drawCalculator(QPainter& p) {
    glossyFill(p, roundedRect(6, 2, 20, 28, 3), kBlue);
    flatFill(p, roundedRect(8.5, 4.5, 15, 6, 1), QColor(200, 236, 210), 0.7);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QColor key = (row == 3 && column == 2) ? QColor(240, 150, 40) : kWhite;
            // The last key starts at (18.9, 25.1) and ends at (22.9, 28.3), still inside the body,
            // which ends at (26, 30). Another row or a wider step would run over the edge.
            flatFill(p, roundedRect(8.5 + column * 5.2, 12.5 + row * 4.2, 4.0, 3.2, 0.8), key, 0.5);
        }
    }
}

void drawRingNotebook(QPainter& p) {
    glossyFill(p, roundedRect(7, 3, 21, 27, 2), kBlue);
    flatFill(p, roundedRect(11, 6, 14, 21, 1), kWhite, 0.6);
    p.setPen(QPen(QColor(120, 160, 220), 0.8));
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(13, 10 + line * 3.5), QPointF(23, 10 + line * 3.5));
    // The binding rings along the left edge.
    QPen ring(QColor(150, 156, 170), 1.6);
    ring.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < 6; ++i) {
        const qreal y = 6 + i * 4.2;
        // Each arc is stroked twice. The wide dark pen goes first, and the 1.6 unit grey one on
        // top leaves a dark edge of 0.4 on both sides.
        p.setPen(QPen(QColor(60, 64, 80), 2.4, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock: a start
        // at 30 degrees and a half turn.
        p.drawArc(QRectF(4, y - 1.4, 6, 2.8), 30 * 16, 180 * 16);
        p.setPen(ring);
        p.drawArc(QRectF(4, y - 1.4, 6, 2.8), 30 * 16, 180 * 16);
    }
}

void drawTabbedNotebook(QPainter& p) {
    const QColor tabs[] = {kRed, kYellow, kGreen};
    for (int i = 0; i < 3; ++i)
        flatFill(p, roundedRect(20, 6 + i * 7, 9, 5, 1.5), tabs[i], 0.6);
    // Painted after the tabs, the cover reaches x 25 and hides their inner five units, leaving
    // four to stick out.
    glossyFill(p, roundedRect(4, 3, 21, 27, 2), kBlue);
    p.setPen(QPen(kDeepBlue, 1.2));
    p.drawLine(QPointF(8, 3.5), QPointF(8, 29.5));
    flatFill(p, roundedRect(11, 8, 11, 6, 1), kWhite, 0.5);
}

void drawBrowserGlobe(QPainter& p) {
    glossyFill(p, roundedRect(2, 4, 28, 24, 2.5), kBlue);
    flatFill(p, roundedRect(4, 9, 24, 17, 1), kWhite, 0.6);
    const QColor dots[] = {kRed, kYellow, kGreen};
    for (int i = 0; i < 3; ++i)
        flatFill(p, ellipse(5.5 + i * 3, 6.5, 1.1, 1.1), dots[i], 0);
    // The globe: a sphere with its meridians and parallels.
    const QPointF centre(16, 17.5);
    const qreal radius = 7.5;
    glossyFill(p, ellipse(centre.x(), centre.y(), radius, radius), QColor(30, 140, 220));
    p.save();
    // The straight lines below are as long as the globe is wide, and the clip trims them to the
    // circle. The parallels 3.7 units from the centre end after about 6.5 units instead of 7.5.
    p.setClipPath(ellipse(centre.x(), centre.y(), radius, radius));
    p.setPen(QPen(QColor(230, 245, 255, 220), 0.7));
    // drawEllipse fills with the current brush, so without this the meridian would become a solid
    // oval.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius * 0.45, radius);
    p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    p.drawLine(QPointF(centre.x() - radius, centre.y() - 3.7), QPointF(centre.x() + radius, centre.y() - 3.7));
    p.drawLine(QPointF(centre.x() - radius, centre.y() + 3.7), QPointF(centre.x() + radius, centre.y() + 3.7));
    p.restore();
    // Green land masses on the globe.
    p.save();
    // The restore above also dropped the clip, so it is set again for the land.
    p.setClipPath(ellipse(centre.x(), centre.y(), radius, radius));
    flatFill(p, ellipse(13.5, 14.5, 3.2, 2.2), QColor(80, 190, 90, 220), 0);
    flatFill(p, ellipse(19, 20.5, 2.8, 3.2), QColor(80, 190, 90, 220), 0);
    p.restore();
}

void drawMusicNotes(QPainter& p) {
    // Two eighth notes joined by a beam.
    QPainterPath beam;
    beam.moveTo(11.2, 6);
    beam.lineTo(26.2, 3);
    beam.lineTo(26.2, 8);
    beam.lineTo(11.2, 11);
    beam.closeSubpath();
    QPainterPath notes = beam;
    notes.addRect(QRectF(11.2, 8, 2.2, 16));
    notes.addRect(QRectF(24.0, 5, 2.2, 16));
    QTransform tilt1;
    // A point goes through these calls in reverse order: the head turns about its own centre, then
    // moves into place. The second head lies 12.8 units right of the first and 3 above it, the
    // same offset as between the stems.
    tilt1.translate(8.2, 24.5);
    tilt1.rotate(-22);
    QTransform tilt2;
    tilt2.translate(21.0, 21.5);
    tilt2.rotate(-22);
    QPainterPath head;
    head.addEllipse(QPointF(0, 0), 5.0, 3.6);
    notes = notes.united(tilt1.map(head)).united(tilt2.map(head));
    glossyFill(p, notes, kBlue);
}

void drawScreen(QPainter& p) {
    QPainterPath base;
    base.moveTo(9, 29.5);
    base.lineTo(11, 26);
    base.lineTo(21, 26);
    base.lineTo(23, 29.5);
    base.closeSubpath();
    flatFill(p, base, kBlue.darker(115));
    flatFill(p, roundedRect(14, 21, 4, 6, 0.5), kBlue.darker(115), 0.6);
    // The frame ends at y 23 and hides the top two units of the stand, so the stand has to be
    // painted before it.
    glossyFill(p, roundedRect(2, 3, 28, 20, 2.5), kBlue);
    QPainterPath glass = roundedRect(4.5, 5.5, 23, 15, 1);
    QLinearGradient dark(QPointF(4.5, 5.5), QPointF(27.5, 20.5));
    dark.setColorAt(0.0, QColor(40, 70, 120));
    dark.setColorAt(1.0, QColor(8, 20, 48));
    p.save();
    p.setPen(QPen(kDeepBlue.darker(150), 0.6));
    p.setBrush(dark);
    p.drawPath(glass);
    // Set only after the glass is drawn, so the glass keeps its full outline while the square
    // corner of the reflection is cut to the rounded one.
    p.setClipPath(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    QPainterPath reflection;
    reflection.moveTo(4.5, 5.5);
    reflection.lineTo(18, 5.5);
    reflection.lineTo(4.5, 15);
    reflection.closeSubpath();
    p.drawPath(reflection);
    p.restore();
}

void drawWizardHat(QPainter& p) {
    QPainterPath cone;
    cone.moveTo(7, 25);
    cone.cubicTo(11, 17, 13, 9, 20, 2);
    cone.cubicTo(21, 8, 22, 17, 25.5, 25);
    cone.closeSubpath();
    QPainterPath brim;
    brim.addEllipse(QRectF(2, 22, 28, 8));
    // The brim goes first, so that the cone stands in front of its back edge: the brim starts at y
    // 22, the cone's base is at 25.
    glossyFill(p, brim, kBlue.darker(120));
    glossyFill(p, cone, kBlue);
    flatFill(p, starPath(QPointF(15.5, 17), 3.4), kYellow, 0.5);
    flatFill(p, starPath(QPointF(19.5, 10), 2.3), kYellow, 0.4);
    flatFill(p, starPath(QPointF(21.5, 20.5), 1.8), kYellow, 0.4);
    flatFill(p, starPath(QPointF(6, 8), 2.6), kYellow, 0.4);
}

void drawHouse(QPainter& p) {
    // The roof, painted later, hides the lower end of the chimney: its slope passes x 25 at y
    // 11.7, just above the chimney's end at 12.
    flatFill(p, roundedRect(21, 4, 4, 8, 0.5), kBlue.darker(130), 0.7);
    QPainterPath walls = roundedRect(6, 14, 20, 15, 0.8);
    glossyFill(p, walls, kPaleBlue.darker(108));
    QPainterPath roofFilled;
    roofFilled.moveTo(2, 16.5);
    roofFilled.lineTo(16, 3);
    roofFilled.lineTo(30, 16.5);
    roofFilled.closeSubpath();
    // Covers the upper corners of the walls: at x 6 the roof's edge is at y 12.6, while the walls
    // begin at 14.
    glossyFill(p, roofFilled, kBlue);
    flatFill(p, roundedRect(13, 19, 6, 10, 0.8), kBlue.darker(140), 0.6);
    flatFill(p, roundedRect(20, 18, 4, 4, 0.4), QColor(250, 226, 120), 0.5);
    flatFill(p, roundedRect(8, 18, 4, 4, 0.4), QColor(250, 226, 120), 0.5);
}

// Pictures that the toolbar never shows: plain glossy shapes that keep the strip in one style.
void drawPlaceholder(QPainter& p, int index) {
    // The strip has four columns as well, so the placeholders within one column share a shape.
    switch (index % 4) {
    case 0:
        glossyFill(p, roundedRect(5, 5, 22, 22, 5), kBlue);
        break;
    case 1:
        glossyFill(p, ellipse(16, 16, 11, 11), kBlue);
        break;
    case 2: {
        QPainterPath diamond;
        diamond.moveTo(16, 4);
        diamond.lineTo(28, 16);
        diamond.lineTo(16, 28);
        diamond.lineTo(4, 16);
        diamond.closeSubpath();
        glossyFill(p, diamond, kBlue);
        break;
    }
    default:
        glossyFill(p, starPath(QPointF(16, 17), 12), kBlue);
        break;
    }
}

void drawImage(QPainter& p, int index) {
    // These numbers must match the imageIndex values in kChannelToolbarEntries. An index without a
    // case gets a plain shape, so a mismatch shows up as a wrong picture and not as an error.
    switch (index) {
    case 19: drawPencil(p); break;
    case 75: drawOnePerson(p); break;
    case 29: drawTwoPersons(p); break;
    case 7: drawCalculator(p); break;
    case 42: drawRingNotebook(p); break;
    case 2: drawTabbedNotebook(p); break;
    case 45: drawBrowserGlobe(p); break;
    case 40: drawMusicNotes(p); break;
    case 34: drawScreen(p); break;
    case 77: drawWizardHat(p); break;
    case 33: drawHouse(p); break;
    default: drawPlaceholder(p, index); break;
    }
}

QImage renderImage(int index) {
    const int big = kToolbarImageSize * kSupersample;
    QImage canvas(big, big, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter's life before the canvas is read and scaled.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kSupersample, kSupersample);
        drawImage(painter, index);
    }
    return canvas.scaled(kToolbarImageSize, kToolbarImageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage makeToolbarStrip() {
    QImage strip(kToolbarColumns * kToolbarImageSize, kToolbarRows * kToolbarImageSize,
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int index = 0; index < kToolbarImageCount; ++index) {
        // Index 19 lands in column 3, row 4, at pixel (96, 128). Index 79 is in row 19, so row 20
        // stays transparent.
        const QPoint cell((index % kToolbarColumns) * kToolbarImageSize, (index / kToolbarColumns) * kToolbarImageSize);
        painter.drawImage(cell, renderImage(index));
    }
    // Painting has to be finished before the strip is converted from premultiplied to straight
    // alpha.
    painter.end();
    return strip.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace qm::artwork_gen
