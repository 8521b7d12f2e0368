#pragma once
// A roll-up menu: a vertical stack of group bars in which the open group shows its items as a list
// under its bar (the bars of the later groups sit at the bottom). Clicking a bar opens its group;
// clicking an item makes it the current one and reports it. Group 0 is open at the start and no
// item is current (-1) until the first click.
#include <span>
#include <string_view>
#include <vector>

#include <QString>
#include <QWidget>

#include "platform/form.h"

namespace qm::qt {

class RollupMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 22;
    static constexpr int kItemHeight = 19;
    static constexpr int kListPadding = 4;  // above the first item

    RollupMenu(std::span<const RollupGroup> groups, QWidget* parent = nullptr);

    int groupCount() const { return static_cast<int>(groups_.size()); }
    int itemCount(int group) const;
    int openGroup() const { return openGroup_; }
    int currentGroup() const { return currentGroup_; }
    int currentItem() const { return currentItem_; }
    // Opening a group also makes it current; an index outside the menu is ignored.
    void setCurrentGroup(int group);
    // -1 clears the current item; other indexes outside the current group are ignored.
    void setCurrentItem(int item);

    // Where a group's bar and an item of the open group are drawn (for tests and hit testing).
    QRect barRect(int group) const;
    QRect itemRect(int item) const;  // empty when the item is scrolled out of the list

signals:
    void itemClicked(int group, int item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Group {
        QString caption;
        QString tip;
        std::vector<QString> items;
    };
    QRect listRect() const;
    int barAt(QPoint at) const;
    int itemAt(QPoint at) const;
    void openGroupAt(int group);
    int maxScroll() const;

    std::vector<Group> groups_;
    int openGroup_ = 0;
    int currentGroup_ = 0;
    int currentItem_ = -1;
    int hoverItem_ = -1;
    int scroll_ = 0;  // pixels the open list is scrolled up
};

}  // namespace qm::qt
