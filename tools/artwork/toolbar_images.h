#pragma once
// The channel toolbar's picture strip: 80 images of 32 x 32 pixels, four to a row (image k at column
// k mod 4, row k div 4), 128 x 672 pixels with alpha as the transparency mask.
#include <QImage>

namespace qm::artwork_gen {

inline constexpr int kToolbarImageSize = 32;
inline constexpr int kToolbarImageCount = 80;
inline constexpr int kToolbarColumns = 4;
inline constexpr int kToolbarRows = 21;  // 84 cells; the last four stay empty

QImage makeToolbarStrip();

}  // namespace qm::artwork_gen
