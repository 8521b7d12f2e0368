/*
 * Builds a fresh menu for each request from the state of the view, its page and the last context
 * menu request, then pops it up without waiting. Entries that cannot act now are greyed, while the
 * link entries appear only over a link. The actions run after the function has returned, so they
 * hold their own copies or guarded pointers.
 */
#include "platform/qt/browser_context_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "platform/qt/system_links.h"

namespace qm::qt {

void showBrowserContextMenu(QWebEngineView* view, const QPoint& pos) {
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    if (request == nullptr) return;
    QWebEnginePage* page = view->page();
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("browserContextMenu"));
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);

    // Entries made plainly and connected, the same on every Qt 6 (addAction's overloads differ).
    auto add = [menu](const QString& caption, auto act, bool enabled) {
        QAction* entry = menu->addAction(caption);
        QObject::connect(entry, &QAction::triggered, menu, act);
        entry->setEnabled(enabled);
    };
    auto addPageAction = [&](const QString& caption, QWebEnginePage::WebAction action, bool enabled) {
        // The page may go while the menu is open; the QPointer then turns the action into nothing.
        add(caption, [page = QPointer<QWebEnginePage>(page), action] {
            if (page) page->triggerAction(action);
        }, enabled);
    };
    addPageAction(QStringLiteral("后退"), QWebEnginePage::Back, page->history()->canGoBack());
    addPageAction(QStringLiteral("前进"), QWebEnginePage::Forward, page->history()->canGoForward());
    addPageAction(QStringLiteral("重新加载"), QWebEnginePage::Reload, true);
    menu->addSeparator();
    // Either sign is enough: selected text enables the entry even when the CanCopy flag is unset.
    addPageAction(QStringLiteral("复制"), QWebEnginePage::Copy,
                  request->editFlags().testFlag(QWebEngineContextMenuRequest::CanCopy) ||
                      !request->selectedText().isEmpty());
    addPageAction(QStringLiteral("全选"), QWebEnginePage::SelectAll, true);

    const QUrl link = request->linkUrl();
    if (link.isValid() && !link.isEmpty()) {
        menu->addSeparator();
        add(QStringLiteral("复制链接地址"), [link] {
            QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded));
        }, true);
        // A link that systemMayOpen refuses keeps its entry, greyed; its address can still be
        // copied.
        add(QStringLiteral("在系统浏览器中打开链接"), [link] { openInSystem(link); }, systemMayOpen(link));
    }
    menu->popup(view->mapToGlobal(pos));
}

}  // namespace qm::qt
