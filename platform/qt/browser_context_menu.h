#pragma once
// The browsers' context menu: only entries that work, in Chinese. Back, forward, reload, copy,
// select all and, over a link, copy its address and open it in the system web browser. No page
// source, no developer tools, nothing that saves or opens windows of the engine's own.
class QPoint;
class QWebEngineView;

namespace qm::qt {

// Pops the menu up at pos (in view's coordinates) for the view's last context menu request.
void showBrowserContextMenu(QWebEngineView* view, const QPoint& pos);

}  // namespace qm::qt
