/*
 * Turns images into the bytes of icon, PNG and JPEG files. The icon format is put together by
 * hand: each image becomes a header, its pixels and a mask, and a directory giving the size and
 * offset of each goes in front. PNG and JPEG go through Qt's image writer into memory. Failures
 * are thrown as runtime_error, so a returned array is a complete file.
 */
#include "encoders.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <cstdint>
#include <stdexcept>

namespace qm::artwork_gen {

namespace {

// Icon fields are little-endian on disk, so the bytes are ordered explicitly whatever the
// machine's own order.
void appendLe16(QByteArray& out, std::uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray& out, std::uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray encodeWith(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array is complete once the writer has
    // succeeded.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error(std::string("cannot encode ") + format + ": " + writer.errorString().toStdString());
    return bytes;
}

// The BITMAPINFOHEADER, pixels and AND mask of one icon image.
QByteArray encodeIconImage(const QImage& source) {
    // Converts premultiplied pixels back to plain colour values with separate alpha, and fixes the
    // layout that the QRgb row reads below rely on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // A directory entry has one byte for each side, with 0 standing for 256, so nothing larger
    // fits. A null image has size 0 and is refused here too.
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        throw std::runtime_error("icon images are 1 to 256 pixels on each side");
    // Mask rows take one bit a pixel, rounded up to whole 32-bit words: 16 pixels need 4 bytes, 48
    // need 8.
    const int maskRowBytes = ((width + 31) / 32) * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(width) * height * 4;
    // For a 16x16 image that is 1024 bytes of pixels and 64 of mask.
    const std::uint32_t maskBytes = static_cast<std::uint32_t>(maskRowBytes) * height;

    QByteArray out;
    // BITMAPINFOHEADER: the height counts the XOR image and the AND mask together.
    appendLe32(out, 40);
    appendLe32(out, static_cast<std::uint32_t>(width));
    // A 16-pixel-high icon says 32 here.
    appendLe32(out, static_cast<std::uint32_t>(height * 2));
    appendLe16(out, 1);
    appendLe16(out, 32);
    appendLe32(out, 0);  // BI_RGB
    appendLe32(out, pixelBytes + maskBytes);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    // Pixels, bottom row first, as B, G, R, A (QImage ARGB32 is 0xAARRGGBB).
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            appendLe32(out, row[x]);
    }
    // AND mask: a set bit marks a fully transparent pixel, for readers that ignore the alpha.
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray maskRow(maskRowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Partly
            // transparent pixels leave their bit clear.
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = static_cast<char>(maskRow[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(maskRow);
    }
    return out;
}

}  // namespace

QByteArray encodeIco(const QImage& image) { return encodeIco(std::vector<QImage>{image}); }

QByteArray encodeIco(const std::vector<QImage>& images) {
    // The directory stores the count in 16 bits.
    if (images.empty() || images.size() > 0xFFFF) throw std::runtime_error("an icon file holds 1 to 65535 images");
    std::vector<QByteArray> encoded;
    // Encoded before the directory is written, because its entries need the final lengths. This
    // also checks each size before width and height are cut down to a byte.
    for (const QImage& image : images) encoded.push_back(encodeIconImage(image));

    QByteArray out;
    // ICONDIR: reserved, type 1 (icon), the number of images.
    appendLe16(out, 0);
    appendLe16(out, 1);
    appendLe16(out, static_cast<std::uint16_t>(images.size()));
    // ICONDIRENTRY each: 256 is written as 0; no palette; 1 plane, 32 bits; size and offset.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    // With five images the data starts at 6 + 5 * 16 = 86. If the first is 16x16, it takes 40 +
    // 1024 + 64 = 1128 bytes, so the second starts at 1214.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int width = images[i].width();
        const int height = images[i].height();
        out.append(static_cast<char>(width == 256 ? 0 : width));
        out.append(static_cast<char>(height == 256 ? 0 : height));
        out.append('\0');
        out.append('\0');
        appendLe16(out, 1);
        appendLe16(out, 32);
        appendLe32(out, static_cast<std::uint32_t>(encoded[i].size()));
        appendLe32(out, offset);
        offset += static_cast<std::uint32_t>(encoded[i].size());
    }
    // Must follow the order of the entries, since the offsets were added up in that order.
    for (const QByteArray& image : encoded) out.append(image);
    return out;
}

// Quality -1 leaves the choice to Qt; PNG is lossless, so the pixels do not depend on it.
QByteArray encodePng(const QImage& image) { return encodeWith(image, "PNG", -1); }

QByteArray encodeJpeg(const QImage& image, int quality) {
    // JPEG has no alpha channel, so the image is reduced to three 8-bit colours first.
    return encodeWith(image.convertToFormat(QImage::Format_RGB888), "JPG", quality);
}

}  // namespace qm::artwork_gen
