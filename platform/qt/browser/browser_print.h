#pragma once
// Printing a browser's page (Ctrl+P in the main window, window.print() in any page) through the
// system's print dialog.
class QWebEngineView;

namespace qm::qt {

// Opens the print dialog for the view's page and prints it once the user accepts; does nothing
// while a print of the same view is still under way.
void printBrowserPage(QWebEngineView* view);

}  // namespace qm::qt
