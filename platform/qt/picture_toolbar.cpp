/*
 * Builds a row of flat picture buttons from a list of entries and reports clicks by entry index.
 * The constructor cuts each button's picture out of one shared strip with toolbarStripCell(), and
 * buttons_ keeps one slot per entry so that button() can find a button again under the same index.
 */
#include "platform/qt/picture_toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace qm::qt {
namespace {

QString fromView(std::string_view text) {
    // A string_view need not end in a zero byte, so the length goes along with the pointer.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFrame* makeSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(8);
    return line;
}

}  // namespace

QPixmap toolbarStripCell(const QPixmap& strip, int index) {
    if (index < 0 || strip.isNull()) return {};
    // Cells are numbered row by row: index kToolbarStripColumns gives column 0, row 1.
    const int column = index % kToolbarStripColumns;
    const int row = index / kToolbarStripColumns;
    const QRect cell(column * kToolbarCellSize, row * kToolbarCellSize, kToolbarCellSize, kToolbarCellSize);
    // A cell even partly outside the strip gives a null pixmap, and the constructor then sets no
    // icon.
    if (!strip.rect().contains(cell)) return {};
    return strip.copy(cell);
}

PictureToolbar::PictureToolbar(std::span<const ToolbarEntry> entries, const QPixmap& strip, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ToolbarEntry& entry = entries[i];
        if (entry.separator) {
            // A separator takes a null slot, so later buttons keep their entry's index: with a
            // separator at 1, entry 2 is still buttons_[2].
            buttons_.push_back(nullptr);
            row->addWidget(makeSeparator(this));
            continue;
        }
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kToolbarCellSize, kToolbarCellSize));
        button->setText(fromView(entry.caption));
        const QPixmap picture = toolbarStripCell(strip, entry.imageIndex);
        if (!picture.isNull()) button->setIcon(QIcon(picture));
        if (!entry.tip.empty()) button->setToolTip(fromView(entry.tip));
        const int index = static_cast<int>(i);
        connect(button, &QToolButton::clicked, this, [this, index] { emit entryClicked(index); });
        buttons_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);
}

// Null means an index out of range or a separator, so callers must test the result.
QToolButton* PictureToolbar::button(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

}  // namespace qm::qt
