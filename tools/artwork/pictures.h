#pragma once
// The window icon picture and the site logo picture.
#include <QImage>

namespace qm::artwork_gen {

// 128 x 128, ARGB: a white quill on a glossy blue tile.
QImage makeIconPicture();

// 128 x 64, RGB: the wordmark "QUILLMERE" over a finely patterned blue gradient.
QImage makeLogoPicture();

}  // namespace qm::artwork_gen
