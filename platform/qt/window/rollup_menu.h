#pragma once
// A roll-up menu: a vertical stack of group bars in which the open group shows its items as a list
// under its bar (the bars of the later groups sit at the bottom). Clicking a bar opens its group;
// clicking an item makes it the current one and reports it. Group 0 is open at the start and no
// item is current (-1) until the first click.
//
// Keyboard: Tab reaches the menu (a click does not take the focus); Up and Down move between the
// rows as drawn (bars and the open group's items), Home and End to the first and last, Left from
// an item to its group's bar; Enter, Space (and Right on a bar) do what a click on the row does.
// The row the keyboard is on carries a dotted frame while the focus came by keyboard.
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

    // A row as drawn: a group's bar (item -1) or an item of that group.
    struct Row {
        int group = 0;
        int item = -1;
        bool operator==(const Row&) const = default;
    };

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

    QString groupCaption(int group) const;
    QString groupSecondText(int group) const;
    QString itemCaption(int group, int item) const;
    QString itemSecondText(int group, int item) const;

    // The row the keyboard is on, and every row in drawing order, top to bottom.
    Row keyboardRow() const { return keyboardRow_; }
    std::vector<Row> rows() const;
    // Puts the keyboard on a row (an item of a closed group is refused); scrolls it into view.
    void setKeyboardRow(Row row);
    // What a click on the row does: a bar opens its group, an item becomes current and is reported.
    void activate(Row row);

signals:
    void itemClicked(int group, int item);
    void keyboardRowChanged();
    void openGroupChanged(int previous);
    void currentItemChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Group {
        QString caption;
        QString tip;
        std::vector<QString> items;
        std::vector<QString> itemTips;
    };
    QRect listRect() const;
    int barAt(QPoint at) const;
    int itemAt(QPoint at) const;
    void openGroupAt(int group);
    int maxScroll() const;
    bool isShown(Row row) const;
    void scrollIntoView(int item);
    void click(Row row);
    void press(Row row);
    void paintKeyboardFrame(QPainter& painter);

    std::vector<Group> groups_;
    int openGroup_ = 0;
    int currentGroup_ = 0;
    int currentItem_ = -1;
    int hoverItem_ = -1;
    int scroll_ = 0;  // pixels the open list is scrolled up
    Row keyboardRow_;  // group 0's bar at the start
};

}  // namespace qm::qt
