/*
 * Prints a view's page through the system print dialog, one job at a time for each view. A
 * property on the view marks the job from before the dialog until printFinished or a cancel.
 */
#include "platform/qt/browser_print.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

#include "core/log.h"

namespace qm::qt {

namespace {

constexpr char kPrinting[] = "quillmerePrinting";

}  // namespace

void printBrowserPage(QWebEngineView* target) {
    const QPointer<QWebEngineView> view = target;
    if (view == nullptr || view->property(kPrinting).toBool()) return;
    view->setProperty(kPrinting, true);
    // The printer must live until the engine has finished with it, after this function returns.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(view->title());
    QPrintDialog dialog(printer, view->window());
    dialog.setObjectName(QStringLiteral("printDialog"));
    // exec() runs its own event loop, in which the view can be destroyed, so the pointer is
    // checked again.
    if (dialog.exec() != QDialog::Accepted || !view) {
        delete printer;
        if (view) view->setProperty(kPrinting, false);
        return;
    }
    QObject::connect(view, &QWebEngineView::printFinished, view, [view = view.data(), printer](bool ok) {
        if (!ok) logMessage(LogLevel::Warning, "print: the page could not be printed");
        delete printer;
        view->setProperty(kPrinting, false);
        // Without this, the next job's printFinished would also run this handler and delete its
        // printer a second time.
        QObject::disconnect(view, &QWebEngineView::printFinished, view, nullptr);
    });
    view->print(printer);
}

}  // namespace qm::qt
