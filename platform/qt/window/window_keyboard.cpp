#include "platform/qt/window/window_keyboard.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>
#include <QWebEngineView>

#include "platform/qt/browser/download_manager.h"
#include "platform/qt/window/form_window.h"
#include "platform/qt/window/picture_toolbar.h"
#include "platform/qt/window/press_label.h"

namespace qm::qt {
namespace {

// The widget that takes the focus when Tab reaches the control; null when the control is no stop.
QWidget* tabStopOf(const FormControl& control) {
    QWidget* widget = control.widget;
    if (widget == nullptr || !widget->isEnabled()) return nullptr;
    switch (control.kind) {
        case ControlKind::Toolbar:
            if (auto* toolbar = qobject_cast<PictureToolbar*>(widget)) return toolbar->keyboardButton();
            return nullptr;
        case ControlKind::RollupMenu:
        case ControlKind::Button:
        case ControlKind::Hyperlink:
            return widget;
        case ControlKind::Label:
        case ControlKind::PictureBox:
            if (auto* label = qobject_cast<PressLabel*>(widget); label && label->isPressable()) return widget;
            return nullptr;
        case ControlKind::StatusBar:
            // The download links (取消, 打开所在文件夹) while there are any.
            if (auto* links = widget->findChild<QLabel*>(QLatin1String(kDownloadLinksName)); links && !links->isHidden())
                return links;
            return nullptr;
        case ControlKind::Browser:
            // A browser that never showed a page has no view yet: nothing to read there.
            return widget->findChild<QWebEngineView*>();
        default:
            return nullptr;  // Flash players, frames, progress bars, timers
    }
}

// A later sibling, of the widget or of one of its containers, that is shown and covers it whole.
bool coveredBySibling(const QWidget* widget, const QWidget* window) {
    for (const QWidget* level = widget; level != nullptr && level != window; level = level->parentWidget()) {
        const QWidget* parent = level->parentWidget();
        if (parent == nullptr) break;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(level)) + 1; i > 0 && i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings.at(i));
            if (above != nullptr && !above->isHidden() && !above->isWindow() &&
                above->geometry().contains(level->geometry()))
                return true;
        }
    }
    return false;
}

}  // namespace

bool userSees(const QWidget* widget, const QWidget* window) {
    return widget != nullptr && widget->isVisibleTo(window) && !coveredBySibling(widget, window);
}

bool moveFocusInReadingOrder(FormWindow& window, bool next) {
    const auto& controls = window.controls();
    const QWidget* focus = QApplication::focusWidget();
    // The control that holds the focus: the innermost one, declared after its containers.
    int here = -1;
    for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
        const QWidget* widget = controls[static_cast<std::size_t>(i)]->widget;
        if (focus != nullptr && widget != nullptr && (widget == focus || widget->isAncestorOf(focus))) here = i;
    }
    const int count = static_cast<int>(controls.size());
    for (int step = 1; step <= count; ++step) {
        // Without focus in the window, the first stop (or the last, backwards) comes first.
        const int start = here >= 0 ? here : (next ? -1 : count);
        const int i = ((start + (next ? step : -step)) % count + count) % count;
        const FormControl& control = *controls[static_cast<std::size_t>(i)];
        QWidget* stop = tabStopOf(control);
        if (stop == nullptr || !userSees(control.widget, &window))
            continue;
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void addMenuAccessKeys(FormWindow& window, std::span<const MenuEntry> menu) {
    QMenuBar* bar = window.menuBar();
    if (bar == nullptr) return;
    auto opener = [bar](QMenu* group) {
        return [bar, group] { bar->setActiveAction(group->menuAction()); };
    };
    bool first = true;
    for (const MenuEntry& entry : menu) {
        if (entry.kind != MenuEntryKind::Group || !entry.shownInMenuBar) continue;
        QMenu* group = window.menuGroup(entry.caption);
        if (group == nullptr) continue;
        if (first) QObject::connect(new QShortcut(QKeySequence(Qt::Key_F10), &window), &QShortcut::activated, bar, opener(group));
        first = false;
        if (entry.accessKey < 'A' || entry.accessKey > 'Z') continue;
        const QKeySequence keys(QKeyCombination(Qt::AltModifier, Qt::Key(Qt::Key_A + (entry.accessKey - 'A'))));
        QObject::connect(new QShortcut(keys, &window), &QShortcut::activated, bar, opener(group));
    }
}

}  // namespace qm::qt
