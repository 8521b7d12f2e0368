#pragma once
// A row of flat picture buttons with their captions under the pictures, cut from one image strip of
// 32 x 32 cells (cell k at column k % 4, row k / 4). Separators are entries too: a click reports
// the entry's index with separators counted.
//
// Keyboard: the toolbar is one stop of the Tab order. Tab lands on the button the keyboard last
// stood on (the first one at the start); Left and Right move between the buttons, Home and End
// to the first and last; Enter or Space presses the focused button as a click does. A click does
// not take the focus.
#include <span>

#include <QPixmap>
#include <QWidget>

#include "platform/form.h"

class QToolButton;

namespace qm::qt {

inline constexpr int kToolbarCellSize = 32;
inline constexpr int kToolbarStripColumns = 4;

// Cell k of the strip, or a null pixmap when k is negative or lies outside the strip.
QPixmap toolbarStripCell(const QPixmap& strip, int index);

class PictureToolbar : public QWidget {
    Q_OBJECT
public:
    PictureToolbar(std::span<const ToolbarEntry> entries, const QPixmap& strip, QWidget* parent = nullptr);

    // The button of an entry; null for separators and indexes out of range.
    QToolButton* button(int index) const;
    int entryCount() const { return static_cast<int>(buttons_.size()); }
    // The button that Tab lands on.
    QToolButton* keyboardButton() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void entryClicked(int index);

private:
    void moveKeyboardTo(int index, Qt::FocusReason reason);

    std::vector<QToolButton*> buttons_;  // one slot per entry, null for separators
    int keyboardIndex_ = -1;             // entry of the button Tab lands on
};

}  // namespace qm::qt
