/*
 * Builds a popup menu for the view's latest context menu request and shows it at the click. An
 * editable target gets the editing entries, any other part of a page gets the navigation ones, and
 * a link under the pointer adds two more in both cases. Enabled states are worked out once, while
 * the menu is being built; the work itself happens later, when an entry is triggered, so the
 * handlers keep guarded page pointers or copies of values, not the request.
 */
#include "platform/qt/browser/browser_context_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "platform/qt/web/system_links.h"

namespace qm::qt {

namespace {

// The editing menu of a text field, as desktop programs have it. The engine has no action that
// deletes the selection; the editing command does it where the page's focus is.
template <class AddPageAction>
void addEditingEntries(QMenu* menu, QWebEnginePage* page, QWebEngineContextMenuRequest::EditFlags can,
                       AddPageAction addPageAction) {
    using Flag = QWebEngineContextMenuRequest;
    addPageAction(QStringLiteral("撤销"), QWebEnginePage::Undo, can.testFlag(Flag::CanUndo));
    addPageAction(QStringLiteral("重做"), QWebEnginePage::Redo, can.testFlag(Flag::CanRedo));
    menu->addSeparator();
    addPageAction(QStringLiteral("剪切"), QWebEnginePage::Cut, can.testFlag(Flag::CanCut));
    addPageAction(QStringLiteral("复制"), QWebEnginePage::Copy, can.testFlag(Flag::CanCopy));
    // Paste needs both the engine's flag and text on the clipboard; with an image alone there the
    // entry stays grey.
    addPageAction(QStringLiteral("粘贴"), QWebEnginePage::Paste,
                  can.testFlag(Flag::CanPaste) && !QGuiApplication::clipboard()->text().isEmpty());
    QAction* remove = menu->addAction(QStringLiteral("删除"));
    // The script runs in ApplicationWorld, apart from the page's own scripts, so a page that
    // redefines execCommand does not change what this entry does. The QPointer turns null if the
    // page goes while the menu is open.
    QObject::connect(remove, &QAction::triggered, menu, [page = QPointer<QWebEnginePage>(page)] {
        if (page) page->runJavaScript(QStringLiteral("document.execCommand('delete')"), QWebEngineScript::ApplicationWorld);
    });
    remove->setEnabled(can.testFlag(Flag::CanDelete));
    menu->addSeparator();
    addPageAction(QStringLiteral("全选"), QWebEnginePage::SelectAll, can.testFlag(Flag::CanSelectAll));
}

}  // namespace

void showBrowserContextMenu(QWebEngineView* view, const QPoint& pos) {
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    if (request == nullptr) return;
    QWebEnginePage* page = view->page();
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("browserContextMenu"));
    // popup() returns at once, so the menu has to outlive this function; it deletes itself on
    // closing, or goes with the view, its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);

    // Entries made plainly and connected, the same on every Qt 6 (addAction's overloads differ).
    auto add = [menu](const QString& caption, auto act, bool enabled) {
        QAction* entry = menu->addAction(caption);
        QObject::connect(entry, &QAction::triggered, menu, act);
        entry->setEnabled(enabled);
    };
    // Capturing by reference is fine for this helper, which runs just while the menu is built. The
    // inner handler runs later and therefore holds its own copies of the page pointer and the
    // action.
    auto addPageAction = [&](const QString& caption, QWebEnginePage::WebAction action, bool enabled) {
        add(caption, [page = QPointer<QWebEnginePage>(page), action] {
            if (page) page->triggerAction(action);
        }, enabled);
    };
    if (request->isContentEditable()) {
        addEditingEntries(menu, page, request->editFlags(), addPageAction);
    } else {
        addPageAction(QStringLiteral("后退"), QWebEnginePage::Back, page->history()->canGoBack());
        addPageAction(QStringLiteral("前进"), QWebEnginePage::Forward, page->history()->canGoForward());
        addPageAction(QStringLiteral("重新加载"), QWebEnginePage::Reload, true);
        // While the page loads it can be stopped; the old page stays.
        if (page->isLoading()) addPageAction(QStringLiteral("停止"), QWebEnginePage::Stop, true);
        menu->addSeparator();
        // Either sign of a selection is enough: the engine's CanCopy flag or selected text in the
        // request.
        addPageAction(QStringLiteral("复制"), QWebEnginePage::Copy,
                      request->editFlags().testFlag(QWebEngineContextMenuRequest::CanCopy) ||
                          !request->selectedText().isEmpty());
        addPageAction(QStringLiteral("全选"), QWebEnginePage::SelectAll, true);
    }

    const QUrl link = request->linkUrl();
    if (link.isValid() && !link.isEmpty()) {
        menu->addSeparator();
        // The link is captured by value because the request belongs to the view and may have
        // changed by the time the entry is chosen. FullyEncoded gives a form that pastes as one
        // piece: a space in the path is copied as %20.
        add(QStringLiteral("复制链接地址"), [link] {
            QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded));
        }, true);
        // A link that systemMayOpen turns down still shows this entry, but greyed out.
        add(QStringLiteral("在系统浏览器中打开链接"), [link] { openInSystem(link); }, systemMayOpen(link));
    }
    menu->popup(view->mapToGlobal(pos));
}

}  // namespace qm::qt
