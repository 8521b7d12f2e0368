#include "platform/qt/browser/browser_print.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/browser/download_manager.h"
#include "platform/qt/browser/download_names.h"

namespace qm::qt {

namespace {

constexpr char kPrinting[] = "quillmerePrinting";

// The name a printed copy of the page is proposed under: the page's title made a safe file name by
// the download rules (the page chooses its title, and a title is no path), as a PDF in the download
// folder, where no file holds the name yet.
QString proposedPdfPath(const QString& title) {
    QString name = safeDownloadName(title);
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name = safeDownloadName(name + QStringLiteral(".pdf"));
    const QDir folder(DownloadManager::downloadFolder());
    const QString free = freeDownloadName(folder, name);
    return folder.filePath(free.isEmpty() ? name : free);
}

}  // namespace

void printBrowserPage(QWebEngineView* target) {
    const QPointer<QWebEngineView> view = target;
    if (view == nullptr || view->property(kPrinting).toBool()) return;
    view->setProperty(kPrinting, true);
    // The printer must live until the engine has finished with it, after this function returns.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    const QString pdf = proposedPdfPath(view->title());
    printer->setDocName(QFileInfo(pdf).completeBaseName());
    printer->setOutputFileName(pdf);
    QPrintDialog dialog(printer, view->window());
    dialog.setObjectName(QStringLiteral("printDialog"));
    if (dialog.exec() != QDialog::Accepted || !view) {
        delete printer;
        if (view) view->setProperty(kPrinting, false);
        return;
    }
    QObject::connect(view, &QWebEngineView::printFinished, view, [view = view.data(), printer](bool ok) {
        if (!ok) logMessage(LogLevel::Warning, "print: the page could not be printed");
        delete printer;
        view->setProperty(kPrinting, false);
        QObject::disconnect(view, &QWebEngineView::printFinished, view, nullptr);
    });
    view->print(printer);
}

}  // namespace qm::qt
