// The desktop's icons as the artwork generator writes them: a PNG at every size a desktop asks for,
// and a scalable SVG that, drawn by an SVG renderer, is the same picture as the PNG.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <cstdlib>

#include "tests/support/test_paths.h"

namespace {

const std::filesystem::path kHicolor = qm::test::binaryDir() / "generated/artwork/hicolor";

QString hicolorFile(const std::string& relative) { return QString::fromStdString((kHicolor / relative).string()); }

TEST(ArtworkIcon, PngAtEveryDesktopSize) {
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size) + "/apps/quillmere.png";
        const QImage icon(hicolorFile(name));
        ASSERT_FALSE(icon.isNull()) << name;
        EXPECT_EQ(icon.size(), QSize(size, size)) << name;
        EXPECT_TRUE(icon.hasAlphaChannel()) << name;
    }
}

// Drawn at 128 pixels, the SVG matches the 128-pixel PNG nearly pixel for pixel: a gloss or a barb
// the SVG lost (a clip it cannot record) would differ over hundreds of pixels.
TEST(ArtworkIcon, ScalableSvgIsThePngPicture) {
    QSvgRenderer svg(hicolorFile("scalable/apps/quillmere.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 128, 128));
    QImage drawn(128, 128, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, 128, 128));
    painter.end();
    drawn = drawn.convertToFormat(QImage::Format_ARGB32);
    const QImage png = QImage(hicolorFile("128x128/apps/quillmere.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), drawn.size());

    int differing = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const QRgb a = drawn.pixel(x, y), b = png.pixel(x, y);
            const int worst = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (worst > 24) ++differing;
        }
    }
    EXPECT_LT(differing, 128 * 128 / 100) << "pixels that differ between the SVG and the PNG";
}

}  // namespace
