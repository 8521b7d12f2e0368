/*
 * Presents the roll-up menu to Qt's accessibility layer as a tree of group bars and items, with
 * the row objects made on demand. row() creates the object for a (group, item) pair, registers it
 * in Qt's cache and afterwards returns the same one. Rows keep only their two numbers and read
 * names, rectangles and states from the menu when asked, so nothing has to be copied when the menu
 * changes. The constructor ties the menu's signals to announceFocus() and announceState(), which
 * look up the row concerned and send the event.
 */
#include "platform/qt/window/accessible_rollup_menu.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "platform/qt/window/rollup_menu.h"

namespace qm::qt {
namespace {

// One row of the menu: a group's bar (item -1) or an item of a group. It holds no pointer to the
// menu's interface, only to the menu, and asks the cache for the interface when it needs it.
class AccessibleRollupRow : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleRollupRow(RollupMenu* menu, int group, int item) : menu_(menu), group_(group), item_(item) {}

    bool isValid() const override { return !menu_.isNull(); }
    // A row has no QObject behind it, so Qt cannot find it by object; it is reached by the id
    // under which row() registered it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return tree() ? tree()->window() : nullptr; }

    QAccessibleInterface* parent() const override {
        AccessibleRollupMenu* menu = tree();
        if (!menu) return nullptr;
        // An item's parent is its group's bar, and a bar's parent is the menu, which mirrors
        // child() on both levels.
        return isBar() ? static_cast<QAccessibleInterface*>(menu) : menu->row(group_, -1);
    }
    // Items are counted for closed groups too; state() tells which of them are showing.
    int childCount() const override { return isBar() && menu_ ? menu_->itemCount(group_) : 0; }
    QAccessibleInterface* child(int index) const override {
        if (!isBar() || index < 0 || index >= childCount() || !tree()) return nullptr;
        return tree()->row(group_, index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Comparing pointers works because row() returns the same interface for the same pair each
        // time.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Items of a closed group have an empty rect(), which contains no point, so they are never
        // hit.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* item = child(i); item->rect().contains(x, y)) return item;
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (!menu_ || kind != QAccessible::Name) return {};
        // The second text is the name without the blanks that line captions up ("国内", not "国  内").
        const QString name = isBar() ? menu_->groupSecondText(group_) : menu_->itemSecondText(group_, item_);
        if (!name.isEmpty()) return name;
        return (isBar() ? menu_->groupCaption(group_) : menu_->itemCaption(group_, item_)).simplified();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!menu_) return {};
        // itemRect() takes no group, so isShowing() must come first: with group 1 open, item 2 of
        // group 0 would otherwise get the place of item 2 of group 1.
        const QRect local = isBar() ? menu_->barRect(group_) : (isShowing() ? menu_->itemRect(item_) : QRect());
        return local.isEmpty() ? QRect() : QRect(menu_->mapToGlobal(local.topLeft()), local.size());
    }
    // A menu item, group bar and item alike: Qt's bridge would hand a tree item on as a table cell,
    // which screen readers read with a table's rows and columns.
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!menu_) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // Both conditions are needed: the menu keeps a keyboard row even while another widget has
        // the focus.
        state.focused = menu_->hasFocus() && menu_->keyboardRow() == RollupMenu::Row{group_, item_};
        if (isBar()) {
            state.expandable = true;
            state.expanded = menu_->openGroup() == group_;
            state.collapsed = !state.expanded;
        } else {
            state.selectable = true;
            // Selection is judged by the current group and item, not by which group is open;
            // whether the item can be seen is reported separately below.
            state.selected = menu_->currentGroup() == group_ && menu_->currentItem() == item_;
            if (!isShowing()) state.invisible = true;
            else if (menu_->itemRect(item_).isEmpty()) state.offscreen = true;  // scrolled out of the list
        }
        if (!menu_->isVisible()) state.invisible = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is a second base class, and its address differs
        // from that of the row once it is passed as void*.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!menu_) return;
        // A press does what a click does: an item of a closed group cannot be clicked, nor pressed.
        if (name == pressAction()) menu_->activate({group_, item_});
        if (name == setFocusAction() && (isBar() || isShowing())) {
            // The row is set before the focus, so that the announcement that follows the focus
            // change already finds the right row.
            menu_->setKeyboardRow({group_, item_});
            menu_->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == pressAction() ? QStringList{QStringLiteral("Return"), QStringLiteral("Space")} : QStringList{};
    }

private:
    bool isBar() const { return item_ < 0; }
    bool isShowing() const { return menu_ && (isBar() || menu_->openGroup() == group_); }
    AccessibleRollupMenu* tree() const {
        // The cast relies on the installed factory making an AccessibleRollupMenu for each
        // RollupMenu, so the factory must be in place before the menu's interface is first asked
        // for.
        return menu_ ? static_cast<AccessibleRollupMenu*>(QAccessible::queryAccessibleInterface(menu_.data())) : nullptr;
    }

    QPointer<RollupMenu> menu_;
    int group_, item_;
};

}  // namespace

AccessibleRollupMenu::AccessibleRollupMenu(RollupMenu* menu) : QAccessibleWidget(menu, QAccessible::Tree) {
    announcedGroup_ = menu->currentGroup();
    announcedItem_ = menu->currentItem();
    // The cache deletes this interface when the menu goes, and with it these connections' context.
    QObject::connect(menu, &RollupMenu::keyboardRowChanged, menu, [this] {
        // Moves made without the focus stay silent; the row is announced when the menu next gains
        // it.
        if (this->menu()->hasFocus()) announceFocus();
    });
    QObject::connect(menu, &RollupMenu::openGroupChanged, menu, [this](int previous) {
        // The flags name what changed, not the new values, so both are set for the closing and the
        // opening bar alike. A group of -1 gives no row and announces nothing.
        QAccessible::State expansion;
        expansion.expanded = true;
        expansion.collapsed = true;
        announceState(previous, -1, expansion);
        announceState(this->menu()->openGroup(), -1, expansion);
    });
    QObject::connect(menu, &RollupMenu::currentItemChanged, menu, [this] {
        QAccessible::State selection;
        selection.selected = true;
        // The old row goes first, while its numbers are still stored. Going from item 2 of group 0
        // to item 0 of group 1 announces (0, 2), stores (1, 0), then announces that.
        announceState(announcedGroup_, announcedItem_, selection);
        announcedGroup_ = this->menu()->currentGroup();
        announcedItem_ = this->menu()->currentItem();
        announceState(announcedGroup_, announcedItem_, selection);
    });
    // Qt announces the menu itself when it takes the focus; the row follows right after.
    QObject::connect(qApp, &QApplication::focusChanged, menu, [this](QWidget*, QWidget* now) {
        if (now == this->menu()) QTimer::singleShot(0, this->menu(), [this] {
            // The focus is checked again because it may have moved on before the delayed call
            // runs; with the menu as context, the call is dropped if the menu is destroyed first.
            if (this->menu()->hasFocus()) announceFocus();
        });
    });
}

AccessibleRollupMenu::~AccessibleRollupMenu() {
    // No QObject's end would remove the rows from Qt's cache, so they are deleted here by id.
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
}

RollupMenu* AccessibleRollupMenu::menu() const { return static_cast<RollupMenu*>(widget()); }

QAccessibleInterface* AccessibleRollupMenu::row(int group, int item) const {
    // The group is checked before itemCount() is asked about it. Null for numbers out of range
    // lets callers pass -1 for "no group" without a test of their own.
    if (group < 0 || group >= menu()->groupCount() || item < -1 || item >= menu()->itemCount(group)) return nullptr;
    const auto key = std::make_pair(group, item);
    auto found = rows_.find(key);
    // For the first group, the key (0, -1) is the bar and (0, 0) its first item. A row is made at
    // its first request, even from const queries, hence the mutable map.
    if (found == rows_.end())
        found = rows_.emplace(key, QAccessible::registerAccessibleInterface(new AccessibleRollupRow(menu(), group, item)))
                    .first;
    return QAccessible::accessibleInterface(found->second);
}

int AccessibleRollupMenu::childCount() const { return menu()->groupCount(); }

QAccessibleInterface* AccessibleRollupMenu::child(int index) const { return row(index, -1); }

int AccessibleRollupMenu::indexOfChild(const QAccessibleInterface* child) const {
    for (int group = 0; group < childCount(); ++group)
        if (row(group, -1) == child) return group;
    return -1;
}

QAccessibleInterface* AccessibleRollupMenu::childAt(int x, int y) const {
    const QPoint local = menu()->mapFromGlobal(QPoint(x, y));
    // Only the rows the menu draws are tried, and a hit on an item returns the item itself rather
    // than its group's bar.
    for (const RollupMenu::Row& drawn : menu()->rows()) {
        const QRect area = drawn.item < 0 ? menu()->barRect(drawn.group) : menu()->itemRect(drawn.item);
        if (area.contains(local)) return row(drawn.group, drawn.item);
    }
    return nullptr;
}

QAccessibleInterface* AccessibleRollupMenu::focusChild() const {
    if (!menu()->hasFocus()) return nullptr;
    const RollupMenu::Row at = menu()->keyboardRow();
    return row(at.group, at.item);
}

void AccessibleRollupMenu::announceFocus() const {
    if (QAccessibleInterface* focused = focusChild()) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleRollupMenu::announceState(int group, int item, QAccessible::State changed) const {
    if (QAccessibleInterface* changedRow = row(group, item)) {
        QAccessibleStateChangeEvent event(changedRow, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace qm::qt
