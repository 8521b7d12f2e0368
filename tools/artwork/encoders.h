#pragma once
// File encodings of the artwork: a classic single-image .ico, PNG and baseline JPEG.
#include <QByteArray>
#include <QImage>
#include <vector>

namespace qm::artwork_gen {

// One image at 32 bits per pixel: ICONDIR (6) + ICONDIRENTRY (16) + BITMAPINFOHEADER (40) +
// BGRA pixels bottom-up + 1-bit AND mask (rows padded to 32 bits). The image must be at most 256 wide.
QByteArray encodeIco(const QImage& image);

// Several images in one icon file (the program file's icon at every size): one ICONDIRENTRY each,
// then the images in the same order and form as above.
QByteArray encodeIco(const std::vector<QImage>& images);

QByteArray encodePng(const QImage& image);

// Baseline (not progressive) JPEG with three colour components, quality 1 to 100.
QByteArray encodeJpeg(const QImage& image, int quality);

}  // namespace qm::artwork_gen
