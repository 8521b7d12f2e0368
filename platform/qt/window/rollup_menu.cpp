/*
 * Draws a stack of group bars with one open list between them, and handles mouse, wheel and keys
 * on it. The open group, the current item and the keyboard's row are separate states: opening a
 * bar by click or key leaves the current item alone. Clicks and key activation both end in
 * press(), which opens a group or selects an item. The rectangles are worked out from openGroup_,
 * scroll_ and the widget's size at each call, so painting and hit testing agree without a stored
 * layout.
 */
#include "platform/qt/window/rollup_menu.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/qt/window/keyboard_focus.h"

namespace qm::qt {
namespace {

// The stored palette of the control.
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kDarkBlue(0, 60, 115);

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RollupMenu::RollupMenu(std::span<const RollupGroup> groups, QWidget* parent) : QWidget(parent) {
    // The texts are copied into QStrings, so the menu doesn't need the declarations after
    // construction.
    for (const RollupGroup& declared : groups) {
        Group group{fromView(declared.caption), fromView(declared.secondText), {}, {}};
        for (const RollupItem& item : declared.items) {
            group.items.push_back(fromView(item.caption));
            group.itemTips.push_back(fromView(item.secondText));
        }
        groups_.push_back(std::move(group));
    }
    // Without tracking, move events come only while a button is held, and the hover colour would
    // not follow the pointer.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

// Zero for a bad group lets the callers use the count as their range check for items.
int RollupMenu::itemCount(int group) const {
    if (group < 0 || group >= groupCount()) return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(group)].items.size());
}

// The item index carries over to the new group when it exists there: item 3 stays 3 in a group of
// five and becomes -1 in a group of three. openGroupChanged comes before currentItemChanged, and
// itemClicked isn't sent.
void RollupMenu::setCurrentGroup(int group) {
    if (group < 0 || group >= groupCount()) return;
    const Row before{currentGroup_, currentItem_};
    currentGroup_ = group;
    if (currentItem_ >= itemCount(group)) currentItem_ = -1;
    openGroupAt(group);
    if (before != Row{currentGroup_, currentItem_}) emit currentItemChanged();
}

void RollupMenu::setCurrentItem(int item) {
    if (item < -1 || item >= itemCount(currentGroup_)) return;
    if (item == currentItem_) return;
    currentItem_ = item;
    update();
    emit currentItemChanged();
}

QString RollupMenu::groupCaption(int group) const {
    return group >= 0 && group < groupCount() ? groups_[static_cast<std::size_t>(group)].caption : QString();
}

QString RollupMenu::groupSecondText(int group) const {
    return group >= 0 && group < groupCount() ? groups_[static_cast<std::size_t>(group)].tip : QString();
}

QString RollupMenu::itemCaption(int group, int item) const {
    if (item < 0 || item >= itemCount(group)) return {};
    return groups_[static_cast<std::size_t>(group)].items[static_cast<std::size_t>(item)];
}

QString RollupMenu::itemSecondText(int group, int item) const {
    if (item < 0 || item >= itemCount(group)) return {};
    return groups_[static_cast<std::size_t>(group)].itemTips[static_cast<std::size_t>(item)];
}

// With three groups and group 1 open with two items, the rows are bar 0, bar 1, items 0 and 1 of
// group 1, bar 2. Up and Down walk this list, so its order has to match barRect and itemRect.
std::vector<RollupMenu::Row> RollupMenu::rows() const {
    std::vector<Row> drawn;
    for (int group = 0; group <= openGroup_ && group < groupCount(); ++group) drawn.push_back({group, -1});
    for (int item = 0; item < itemCount(openGroup_); ++item) drawn.push_back({openGroup_, item});
    for (int group = openGroup_ + 1; group < groupCount(); ++group) drawn.push_back({group, -1});
    return drawn;
}

bool RollupMenu::isShown(Row row) const {
    if (row.group < 0 || row.group >= groupCount()) return false;
    if (row.item == -1) return true;
    return row.group == openGroup_ && row.item >= 0 && row.item < itemCount(row.group);
}

void RollupMenu::setKeyboardRow(Row row) {
    if (!isShown(row)) return;
    // Scrolling comes before the comparison, so that a row the wheel has moved out of view returns
    // even when the keyboard is already on it.
    if (row.item >= 0) scrollIntoView(row.item);
    if (row == keyboardRow_) return;
    keyboardRow_ = row;
    update();
    emit keyboardRowChanged();
}

void RollupMenu::scrollIntoView(int item) {
    const QRect list = listRect();
    // With a list 60 pixels high and scroll 0, item 4 starts at 4 + 4 * 19 = 80 and ends at 99, so
    // the list scrolls by 99 - 60 = 39 to show it whole.
    const int top = kListPadding + item * kItemHeight;  // in list coordinates, unscrolled
    int scrolled = scroll_;
    if (top < scrolled) scrolled = top;
    if (top + kItemHeight > scrolled + list.height()) scrolled = top + kItemHeight - list.height();
    scrolled = std::clamp(scrolled, 0, maxScroll());
    if (scrolled != scroll_) {
        scroll_ = scrolled;
        update();
    }
}

void RollupMenu::activate(Row row) {
    // press() does no range check of its own, so a row that isn't drawn has to be refused here.
    if (!isShown(row)) return;
    setKeyboardRow(row);
    press(row);
}

// A click: the keyboard row follows the pointer (without scrolling), then the row acts.
void RollupMenu::click(Row row) {
    if (row != keyboardRow_) {
        keyboardRow_ = row;
        emit keyboardRowChanged();
    }
    press(row);
}

void RollupMenu::press(Row row) {
    if (row.item == -1) {
        openGroupAt(row.group);
        return;
    }
    // Compared before the fields are overwritten. currentItemChanged is sent only for a real
    // change, while itemClicked is sent for each press, also on the item that is already current.
    const bool changed = currentGroup_ != row.group || currentItem_ != row.item;
    currentGroup_ = row.group;
    currentItem_ = row.item;
    update();
    if (changed) emit currentItemChanged();
    emit itemClicked(currentGroup_, currentItem_);
}

// Bars up to the open one stack from the top, later ones from the bottom. In a menu 300 high with
// four groups and group 1 open, the bars start at 0, 22, 256 and 278, which leaves the list 44 to
// 256.
QRect RollupMenu::barRect(int group) const {
    if (group < 0 || group >= groupCount()) return {};
    if (group <= openGroup_) return QRect(0, group * kBarHeight, width(), kBarHeight);
    const int fromBottom = groupCount() - group;
    return QRect(0, height() - fromBottom * kBarHeight, width(), kBarHeight);
}

QRect RollupMenu::listRect() const {
    const int top = (openGroup_ + 1) * kBarHeight;
    const int bottom = height() - (groupCount() - openGroup_ - 1) * kBarHeight;
    // A widget too low for its bars gets an empty list, not one of negative height.
    return QRect(0, top, width(), std::max(0, bottom - top));
}

QRect RollupMenu::itemRect(int item) const {
    if (item < 0 || item >= itemCount(openGroup_)) return {};
    const QRect list = listRect();
    const QRect row(0, list.top() + kListPadding + item * kItemHeight - scroll_, width(), kItemHeight);
    // Cut to the list, so a half-scrolled item can't be hit through a bar, and one that is
    // scrolled out gives an empty rectangle.
    return row.intersected(list);
}

int RollupMenu::maxScroll() const {
    const int content = kListPadding + itemCount(openGroup_) * kItemHeight;
    return std::max(0, content - listRect().height());
}

int RollupMenu::barAt(QPoint at) const {
    for (int group = 0; group < groupCount(); ++group) {
        if (barRect(group).contains(at)) return group;
    }
    return -1;
}

int RollupMenu::itemAt(QPoint at) const {
    for (int item = 0; item < itemCount(openGroup_); ++item) {
        if (itemRect(item).contains(at)) return item;
    }
    return -1;
}

void RollupMenu::openGroupAt(int group) {
    const int previous = openGroup_;
    if (group != openGroup_) {
        openGroup_ = group;
        // Scroll and hover belong to the list that closes and mean nothing in the new one.
        scroll_ = 0;
        hoverItem_ = -1;
        // The keyboard stays on its row; an item of the group that closed hands over to its bar.
        if (keyboardRow_.item >= 0 && keyboardRow_.group != group) {
            keyboardRow_ = {keyboardRow_.group, -1};
            emit keyboardRowChanged();
        }
    }
    // Runs also when the group was already open, because setCurrentGroup relies on it to repaint a
    // changed current item.
    update();
    if (previous != openGroup_) emit openGroupChanged(previous);
}

void RollupMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.fillRect(rect(), kWhite);

    // The open list: dark blue text on white, the hovered item in blue, the current one on yellow.
    const QRect list = listRect();
    painter.save();
    painter.setClipRect(list);
    const bool currentIsOpen = currentGroup_ == openGroup_;
    for (int item = 0; item < itemCount(openGroup_); ++item) {
        const QRect row = itemRect(item);
        if (row.isEmpty()) continue;
        // The text is centred in the whole row, not in its visible part, so it doesn't shift while
        // the item scrolls under a bar; the clip cuts it off.
        const QRect fullRow(0, list.top() + kListPadding + item * kItemHeight - scroll_, width(), kItemHeight);
        QColor text = kDarkBlue;
        // The current item wins over the hover: under the pointer it keeps dark blue text on
        // yellow.
        if (currentIsOpen && item == currentItem_) {
            painter.fillRect(fullRow.adjusted(6, 1, -6, -1), kYellow);
        } else if (item == hoverItem_) {
            text = kBlue;
        }
        painter.setPen(text);
        painter.drawText(fullRow, Qt::AlignCenter,
                         groups_[static_cast<std::size_t>(openGroup_)].items[static_cast<std::size_t>(item)]);
    }
    painter.restore();

    // The bars: white captions on dark blue, the open group's caption in yellow.
    for (int group = 0; group < groupCount(); ++group) {
        const QRect bar = barRect(group);
        painter.fillRect(bar, kDarkBlue);
        painter.setPen(kGrey);
        painter.drawLine(bar.bottomLeft(), bar.bottomRight());
        painter.setPen(group == openGroup_ ? kYellow : kWhite);
        painter.drawText(bar, Qt::AlignCenter, groups_[static_cast<std::size_t>(group)].caption);
    }
    painter.setPen(kGrey);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, hence the
    // -1 to keep it inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (showsKeyboardFocus(this)) paintKeyboardFrame(painter);
}

// A dotted frame just inside the row: yellow on a bar, dark blue on an item.
void RollupMenu::paintKeyboardFrame(QPainter& painter) {
    const Row row = keyboardRow_;
    QRect frame;
    QColor colour = kYellow;
    if (row.item == -1) {
        frame = barRect(row.group).adjusted(2, 2, -3, -3);
    } else {
        const QRect list = listRect();
        const QRect fullRow(0, list.top() + kListPadding + row.item * kItemHeight - scroll_, width(), kItemHeight);
        frame = fullRow.adjusted(3, 0, -4, -1);
        colour = kDarkBlue;
        // Keeps the frame of a partly scrolled item from running over the bars.
        painter.setClipRect(list);
    }
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.setClipping(false);
}

void RollupMenu::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QWidget::keyPressEvent(event);
    const std::vector<Row> drawn = rows();
    const auto at = std::find(drawn.begin(), drawn.end(), keyboardRow_);
    // Signed, so that index - 1 can reach -1 before Up clamps it to 0. Up on the first row and
    // Down on the last stay where they are.
    const std::ptrdiff_t index = at == drawn.end() ? 0 : at - drawn.begin();
    const auto last = static_cast<std::ptrdiff_t>(drawn.size()) - 1;
    switch (event->key()) {
        case Qt::Key_Up:
            setKeyboardRow(drawn[static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, index - 1))]);
            break;
        case Qt::Key_Down:
            setKeyboardRow(drawn[static_cast<std::size_t>(std::min(last, index + 1))]);
            break;
        case Qt::Key_Home:
            setKeyboardRow(drawn.front());
            break;
        case Qt::Key_End:
            setKeyboardRow(drawn.back());
            break;
        case Qt::Key_Left:
            if (keyboardRow_.item >= 0) setKeyboardRow({keyboardRow_.group, -1});
            break;
        case Qt::Key_Right:
            if (keyboardRow_.item == -1) activate(keyboardRow_);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key is ignored but still accepted below, so its repeats don't reach the
            // parent.
            if (!event->isAutoRepeat()) activate(keyboardRow_);
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void RollupMenu::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The frame depends on the focus, so gaining or losing it needs a repaint.
    update();
}

void RollupMenu::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void RollupMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // A press that hits neither a bar nor an item, such as one in the blank part of the list, does
    // nothing.
    if (const int bar = barAt(at); bar >= 0) {
        click({bar, -1});
        return;
    }
    if (const int item = itemAt(at); item >= 0) click({openGroup_, item});
}

void RollupMenu::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Over a bar this is -1, which clears the hover. Repainting only on a change spares one for
    // each pixel of movement.
    const int item = itemAt(at);
    if (item != hoverItem_) {
        hoverItem_ = item;
        update();
    }
    // The cursor stays the arrow of every control: only the hover colour marks an item.
}

void RollupMenu::leaveEvent(QEvent*) {
    // No move event follows once the pointer is outside, so the hover has to be cleared here.
    if (hoverItem_ != -1) {
        hoverItem_ = -1;
        update();
    }
}

void RollupMenu::wheelEvent(QWheelEvent* event) {
    // One notch of a usual wheel is 120, so it scrolls by one item; a positive delta moves towards
    // the top.
    const int steps = event->angleDelta().y() / 120;
    const int scrolled = std::clamp(scroll_ - steps * kItemHeight, 0, maxScroll());
    if (scrolled != scroll_) {
        scroll_ = scrolled;
        update();
    }
    // Accepted at the ends of the list as well, so that a scrolling parent doesn't move instead.
    event->accept();
}

}  // namespace qm::qt
