#pragma once
// The category roll-up menu as a screen reader sees it: a tree whose children are the groups (with
// their expanded or collapsed state) and whose groups' children are their items (the item of the
// open group that is current is selected; items of closed groups are there but not showing). The
// row the keyboard stands on is focused, and its moves are announced.
#include <map>
#include <utility>

#include <QAccessibleWidget>

namespace qm::qt {

class RollupMenu;

class AccessibleRollupMenu : public QAccessibleWidget {
public:
    explicit AccessibleRollupMenu(RollupMenu* menu);
    ~AccessibleRollupMenu() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    RollupMenu* menu() const;
    // The interface of a group's bar (item -1) or of an item, made once and kept until the menu goes.
    QAccessibleInterface* row(int group, int item) const;

private:
    void announceFocus() const;
    void announceState(int group, int item, QAccessible::State changed) const;

    mutable std::map<std::pair<int, int>, QAccessible::Id> rows_;
    int announcedGroup_ = -1, announcedItem_ = -1;  // the current item last announced
};

}  // namespace qm::qt
