#pragma once
// The browsers' context menu: only entries that work, in Chinese. Over a page: back, forward,
// reload, copy, select all and, over a link, copy its address and open it in the system web
// browser. In a text field or other editable part of a page: the editing menu (undo, redo, cut,
// copy, paste, delete, select all), each entry enabled as it applies there. No page source, no
// developer tools, nothing that saves or opens windows of the engine's own.
class QPoint;
class QWebEngineView;

namespace qm::qt {

// Pops the menu up at pos (in view's coordinates) for the view's last context menu request.
void showBrowserContextMenu(QWebEngineView* view, const QPoint& pos);

}  // namespace qm::qt
