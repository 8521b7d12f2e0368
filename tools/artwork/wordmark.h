#pragma once
// The name "QUILLMERE" built from strokes, so that no font is needed.
#include <QPainterPath>

namespace qm::artwork_gen {

// The letters as one open path, cap height 10 units, starting at x 0; width() gives its advance.
struct Wordmark {
    QPainterPath strokes;
    qreal width = 0;
};
Wordmark makeWordmark();

}  // namespace qm::artwork_gen
