/*
 * Draws a stack of bars with one open list and turns mouse input into changes of a few indexes.
 * Painting and hit testing both go through barRect and itemRect, so what is drawn is what can be
 * clicked. The open group and the current group are separate: a click on a bar moves only the open
 * one, and the current one follows when an item is clicked. scroll_ and hoverItem_ belong to the
 * open list and start afresh when another group opens.
 */
#include "platform/qt/rollup_menu.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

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

// The texts are copied into QStrings, so the declarations behind the span need not outlive the
// constructor.
RollupMenu::RollupMenu(std::span<const RollupGroup> groups, QWidget* parent) : QWidget(parent) {
    for (const RollupGroup& declared : groups) {
        Group group{fromView(declared.caption), fromView(declared.secondText), {}};
        for (const RollupItem& item : declared.items) group.items.push_back(fromView(item.caption));
        groups_.push_back(std::move(group));
    }
    // Without tracking, move events come only while a button is held, and the hover colour would
    // not follow the pointer.
    setMouseTracking(true);
    // paintEvent fills the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int RollupMenu::itemCount(int group) const {
    if (group < 0 || group >= groupCount()) return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(group)].items.size());
}

void RollupMenu::setCurrentGroup(int group) {
    if (group < 0 || group >= groupCount()) return;
    currentGroup_ = group;
    // The item index carries over to the new group when it fits there: item 2 stays 2 in a group
    // of five, but becomes -1 in a group of two.
    if (currentItem_ >= itemCount(group)) currentItem_ = -1;
    openGroupAt(group);
}

void RollupMenu::setCurrentItem(int item) {
    if (item < -1 || item >= itemCount(currentGroup_)) return;
    currentItem_ = item;
    update();
}

QRect RollupMenu::barRect(int group) const {
    if (group < 0 || group >= groupCount()) return {};
    // Bars up to the open one stack from the top, the rest from the bottom. With 4 groups, group 1
    // open and a height of 300, the bars start at 0, 22, 256 and 278.
    if (group <= openGroup_) return QRect(0, group * kBarHeight, width(), kBarHeight);
    const int fromBottom = groupCount() - group;
    return QRect(0, height() - fromBottom * kBarHeight, width(), kBarHeight);
}

QRect RollupMenu::listRect() const {
    const int top = (openGroup_ + 1) * kBarHeight;
    const int bottom = height() - (groupCount() - openGroup_ - 1) * kBarHeight;
    // In the same example the list runs from 44 to 256, 212 pixels high. The lower bound of 0
    // covers a widget too short for its bars.
    return QRect(0, top, width(), std::max(0, bottom - top));
}

QRect RollupMenu::itemRect(int item) const {
    if (item < 0 || item >= itemCount(openGroup_)) return {};
    const QRect list = listRect();
    const QRect row(0, list.top() + kListPadding + item * kItemHeight - scroll_, width(), kItemHeight);
    // Cutting the row to the list keeps a half-scrolled item from taking clicks or hover under a
    // bar.
    return row.intersected(list);
}

int RollupMenu::maxScroll() const {
    // With 12 items the content is 4 + 12 * 19 = 232 pixels, so a list 212 high can scroll by 20.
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
    // Opening the group that is already open keeps its scroll position.
    if (group != openGroup_) {
        openGroup_ = group;
        scroll_ = 0;
        hoverItem_ = -1;
    }
    update();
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
        // The uncut row places the text, so a partly visible item is not centred again in its
        // visible part; the painter's clip cuts off the rest.
        const QRect fullRow(0, list.top() + kListPadding + item * kItemHeight - scroll_, width(), kItemHeight);
        QColor text = kDarkBlue;
        // The current item keeps its dark text on yellow even while hovered.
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
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void RollupMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    if (const int bar = barAt(at); bar >= 0) {
        openGroupAt(bar);
        return;
    }
    if (const int item = itemAt(at); item >= 0) {
        // The indexes are set before the signal, so a slot that reads currentGroup() or
        // currentItem() sees the clicked item.
        currentGroup_ = openGroup_;
        currentItem_ = item;
        update();
        emit itemClicked(currentGroup_, currentItem_);
    }
}

void RollupMenu::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int item = itemAt(at);
    if (item != hoverItem_) {
        hoverItem_ = item;
        update();
    }
    // The cursor stays the arrow of every control: only the hover colour marks an item.
}

void RollupMenu::leaveEvent(QEvent*) {
    if (hoverItem_ != -1) {
        hoverItem_ = -1;
        update();
    }
}

void RollupMenu::wheelEvent(QWheelEvent* event) {
    // A wheel notch is 120 units, positive when turned away from the user, which moves back
    // towards the first item: one such notch takes scroll_ from 38 to 19.
    const int steps = event->angleDelta().y() / 120;
    const int scrolled = std::clamp(scroll_ - steps * kItemHeight, 0, maxScroll());
    if (scrolled != scroll_) {
        scroll_ = scrolled;
        update();
    }
    event->accept();
}

}  // namespace qm::qt
