/*
 * Lays out one tool button per entry in a row, with pictures cut from a shared strip, and turns a
 * click on any of them into entryClicked with the entry's index. Entries, slots of buttons_ and
 * reported indexes share one numbering, which the null slots of separators keep aligned. The
 * constructor's last step puts the keyboard on the first real button; from then on moveKeyboardTo
 * keeps keyboardIndex_ and the focus policies in step, and eventFilter calls it for the arrow
 * keys.
 */
#include "platform/qt/window/picture_toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include "platform/qt/window/keyboard_focus.h"

namespace qm::qt {
namespace {

QString fromView(std::string_view text) {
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

// Cell 6 lies at column 2, row 1, so its rectangle starts at (64, 32). A strip less than 64 pixels
// high doesn't hold all of it and gives a null pixmap, not a cut picture.
QPixmap toolbarStripCell(const QPixmap& strip, int index) {
    if (index < 0 || strip.isNull()) return {};
    const int column = index % kToolbarStripColumns;
    const int row = index / kToolbarStripColumns;
    const QRect cell(column * kToolbarCellSize, row * kToolbarCellSize, kToolbarCellSize, kToolbarCellSize);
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
            // The null slot keeps the later buttons at the index of their entry.
            buttons_.push_back(nullptr);
            row->addWidget(makeSeparator(this));
            continue;
        }
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);  // until the keyboard stands on it
        // Key events go to the focused button, not to its parent, so the toolbar has to filter
        // them there.
        button->installEventFilter(this);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kToolbarCellSize, kToolbarCellSize));
        button->setText(fromView(entry.caption));
        // A screen reader reads the caption without its padding blanks, and the tip as description.
        button->setAccessibleName(fromView(entry.caption).trimmed());
        button->setAccessibleDescription(fromView(entry.tip));
        const QPixmap picture = toolbarStripCell(strip, entry.imageIndex);
        if (!picture.isNull()) button->setIcon(QIcon(picture));
        if (!entry.tip.empty()) button->setToolTip(fromView(entry.tip));
        // Captured by value, because the signal fires long after the loop variable is gone.
        const int index = static_cast<int>(i);
        connect(button, &QToolButton::clicked, this, [this, index] { emit entryClicked(index); });
        buttons_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    // Stops as soon as moveKeyboardTo has set keyboardIndex_. With separators only, it stays -1
    // and keyboardButton() is null.
    for (std::size_t i = 0; i < buttons_.size() && keyboardIndex_ < 0; ++i)
        if (buttons_[i]) moveKeyboardTo(static_cast<int>(i), Qt::OtherFocusReason);
}

QToolButton* PictureToolbar::keyboardButton() const { return button(keyboardIndex_); }

// Only the button the keyboard stands on takes the focus by Tab: the toolbar is one stop.
void PictureToolbar::moveKeyboardTo(int index, Qt::FocusReason reason) {
    QToolButton* target = button(index);
    if (target == nullptr) return;
    // Read before keyboardIndex_ changes, since keyboardButton() would then mean the target. The
    // focus moves only when the toolbar already had it, so the call from the constructor takes it
    // from no other widget.
    const bool hadFocus = keyboardButton() != nullptr && keyboardButton()->hasFocus();
    if (QToolButton* previous = keyboardButton(); previous != nullptr && previous != target)
        previous->setFocusPolicy(Qt::NoFocus);
    keyboardIndex_ = index;
    target->setFocusPolicy(Qt::TabFocus);
    if (hadFocus) target->setFocus(reason);
}

bool PictureToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != keyboardButton()) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const int count = entryCount();
    // Finds the next button in a direction, skipping separators: with a separator at 1, a step
    // right from 0 gives 2. Home starts from -1 and End from count, one place outside the row, so
    // that the end slots are tested too. -1 means no button lies that way.
    auto step = [&](int from, int direction) {
        for (int i = from + direction; i >= 0 && i < count; i += direction)
            if (button(i)) return i;
        return -1;
    };
    int target = -1;
    Qt::FocusReason reason = Qt::TabFocusReason;
    switch (key->key()) {
        case Qt::Key_Right: target = step(keyboardIndex_, 1); break;
        case Qt::Key_Left: target = step(keyboardIndex_, -1); reason = Qt::BacktabFocusReason; break;
        case Qt::Key_Home: target = step(-1, 1); reason = Qt::BacktabFocusReason; break;
        case Qt::Key_End: target = step(count, -1); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Space presses a tool button on its own; Enter does the same here.
            if (!isPressKey(key)) return true;
            keyboardButton()->click();
            return true;
        default:
            return false;
    }
    if (target >= 0) moveKeyboardTo(target, reason);
    return true;  // the ends of the row keep the focus
}

// Null covers both a bad index and a separator, so callers need a single test.
QToolButton* PictureToolbar::button(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

}  // namespace qm::qt
