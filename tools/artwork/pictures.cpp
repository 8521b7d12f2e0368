#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "glossy.h"
#include "quill.h"
#include "wordmark.h"

namespace qm::artwork_gen {

void paintIcon(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(5, 5, 118, 118), 24, 24);
    glossyFill(painter, tile, kBlue, 3.0);
    drawQuill(painter, QRectF(14, 12, 102, 104));
    // A last faint gloss across the top, over the quill too, so the whole tile reads as one.
    // It is cut to the tile as a shape, not a clip, so that the SVG icon holds the same picture.
    QLinearGradient wash(QPointF(0, 5), QPointF(0, 64));
    wash.setColorAt(0.0, QColor(255, 255, 255, 80));
    wash.setColorAt(1.0, QColor(255, 255, 255, 0));
    QPainterPath gloss;
    gloss.addEllipse(QRectF(-30, -70, 188, 134));
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawPath(gloss.intersected(tile));
}

QImage makeIconPicture(int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.scale(size / 128.0, size / 128.0);  // drawn in the coordinates of the 128-pixel icon
    paintIcon(painter);
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

namespace {

// A guilloche: many fine interlaced waves, the kind of detail printed on banknotes.
void drawGuilloche(QPainter& painter, int width, int height) {
    // The multipliers give neighbouring waves different phases, heights and baselines so that they
    // cross: the amplitude cycles through 9, 11.5, 14, 16.5 and 19.
    for (int wave = 0; wave < 28; ++wave) {
        QPainterPath path;
        const qreal phase = wave * 0.45;
        const qreal amplitude = 9 + (wave % 5) * 2.5;
        const qreal baseline = height * 0.5 + qSin(wave * 1.7) * 8;
        // Starts and ends two pixels outside the picture, so the line ends are not seen.
        for (int x = -2; x <= width + 2; ++x) {
            // A sine about 74 pixels long times a cosine about 299 long: the wave swells and
            // flattens across the width.
            const qreal y = baseline + amplitude * qSin(x * 0.085 + phase) * qCos(x * 0.021 + wave * 0.3);
            if (x == -2)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        painter.setPen(QPen(QColor(190, 220, 255, 60 + (wave % 4) * 14), 0.7));
        painter.drawPath(path);
    }
}

}  // namespace

QImage makeLogoPicture() {
    constexpr int kWidth = 128;
    constexpr int kHeight = 64;
    QImage logo(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(QPointF(0, 0), QPointF(kWidth, kHeight));
    sky.setColorAt(0.0, kDeepBlue);
    sky.setColorAt(0.55, kBlue);
    sky.setColorAt(1.0, QColor(90, 170, 240));
    // Covers every pixel, which is needed because a new QImage starts with undefined content.
    painter.fillRect(logo.rect(), sky);
    drawGuilloche(painter, kWidth, kHeight);
    drawQuill(painter, QRectF(80, 2, 46, 46), 0.35);

    // The wordmark, white with a dark shadow, centred.
    const Wordmark mark = makeWordmark();
    const qreal scale = 1.52;
    // Centres the scaled width: a mark 70 units wide would take 106.4 pixels and start at x =
    // 10.8.
    const QPointF origin((kWidth - mark.width * scale) / 2.0, 24);
    // The painter's scale also widens pens, so dividing by it first leaves 2.6 pixels on the
    // picture.
    QPen shadow(QColor(6, 24, 60, 200), 2.6 / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPen letters(QColor(255, 255, 255), 2.0 / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    // Moved before scaling, so the shadow's offset is 0.9 real pixels each way.
    painter.translate(origin + QPointF(0.9, 0.9));
    painter.scale(scale, scale);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(shadow);
    painter.drawPath(mark.strokes);
    painter.restore();
    painter.save();
    // The restore above dropped the shadow's offset and scale, so the letters start again from the
    // plain origin and cover all but the shadow's rim.
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.setPen(letters);
    painter.drawPath(mark.strokes);
    painter.restore();

    // A swoosh under the name and the gloss over the upper half.
    QPainterPath swoosh;
    swoosh.moveTo(12, 50);
    swoosh.cubicTo(40, 58, 80, 56, 118, 44);
    painter.setPen(QPen(QColor(250, 204, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(swoosh);
    // The wash and the ellipse both end at y = 32, half the height (-40 + 72).
    QLinearGradient wash(QPointF(0, 0), QPointF(0, kHeight / 2.0));
    wash.setColorAt(0.0, QColor(255, 255, 255, 90));
    wash.setColorAt(1.0, QColor(255, 255, 255, 10));
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawEllipse(QRectF(-20, -40, kWidth + 40, 72));
    painter.end();
    return logo;
}

}  // namespace qm::artwork_gen
