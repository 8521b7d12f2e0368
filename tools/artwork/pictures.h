#pragma once
// The window icon picture and the site logo picture.
#include <QImage>

class QPainter;

namespace qm::artwork_gen {

// size x size (128 for the window icon), ARGB: a white quill on a glossy blue tile. Every size is
// the same drawing, scaled before it is painted, so small icons stay sharp.
QImage makeIconPicture(int size = 128);

// The icon's drawing in the coordinates of the 128-pixel icon, on any paint device (a picture, or
// the scalable icon's SVG).
void paintIcon(QPainter& painter);

// 128 x 64, RGB: the wordmark "QUILLMERE" over a finely patterned blue gradient.
QImage makeLogoPicture();

}  // namespace qm::artwork_gen
