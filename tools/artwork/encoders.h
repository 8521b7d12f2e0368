#pragma once
// File encodings of the artwork: a classic single-image .ico, PNG and baseline JPEG.
#include <QByteArray>
#include <QImage>

namespace qm::artwork_gen {

// One image at 32 bits per pixel: ICONDIR (6) + ICONDIRENTRY (16) + BITMAPINFOHEADER (40) +
// BGRA pixels bottom-up + 1-bit AND mask (rows padded to 32 bits). The image must be at most 256 wide.
QByteArray encodeIco(const QImage& image);

QByteArray encodePng(const QImage& image);

// Baseline (not progressive) JPEG with three colour components, quality 1 to 100.
QByteArray encodeJpeg(const QImage& image, int quality);

}  // namespace qm::artwork_gen
