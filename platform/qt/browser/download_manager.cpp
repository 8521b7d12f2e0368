#include "platform/qt/browser/download_manager.h"

#include <algorithm>
#include <utility>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineView>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "core/log.h"
#include "platform/os/private_directory.h"
#include "platform/qt/browser/download_names.h"
#include "platform/qt/browser/growth_watch.h"
#include "platform/qt/web/client_page.h"

namespace qm::qt {

namespace {

using Request = QWebEngineDownloadRequest;

// The title of the question whether to save a page's download.
constexpr char kQuestionTitle[] = "下载文件";

qint64 sizeLimitBytes = qint64(2) * 1024 * 1024 * 1024;

constexpr char kCancelLink[] = "quillmere:cancel";
constexpr char kCancelListLink[] = "quillmere:cancel-list";
constexpr char kOpenFolderLink[] = "quillmere:open-folder";

// A file's name as the notices show it (plain text): long names shortened in the middle.
QString shown(const QString& name) {
    const QString shortened = name.size() > 40 ? name.left(24) + QStringLiteral("…") + name.right(12) : name;
    return QStringLiteral("“") + shortened + QStringLiteral("”");
}

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString link(const char* href, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(href), text);
}

// The engine's reason for a transfer that ended before the length the server announced (the
// connection dropped); Qt WebEngine 6.4 passes it on but has no name for it.
constexpr int kServerContentLengthMismatch = 38;

// Why a download stopped, as the user understands it.
QString reasonText(Request::DownloadInterruptReason reason) {
    if (int(reason) == kServerContentLengthMismatch) return QStringLiteral("网络连接中断");
    switch (reason) {
        case Request::FileNoSpace:
        case Request::FileTooLarge:
            return QStringLiteral("磁盘空间不足");
        case Request::FileAccessDenied:
            return QStringLiteral("下载文件夹不能写入");
        case Request::FileNameTooLong:
            return QStringLiteral("文件名太长");
        case Request::FileFailed:
        case Request::FileTransientError:
        case Request::FileTooShort:
        case Request::FileHashMismatch:
            return QStringLiteral("无法写入文件");
        case Request::FileBlocked:
        case Request::FileVirusInfected:
        case Request::FileSecurityCheckFailed:
            return QStringLiteral("文件被系统拦截");
        case Request::NetworkFailed:
        case Request::NetworkTimeout:
        case Request::NetworkDisconnected:
        case Request::NetworkServerDown:
        case Request::NetworkInvalidRequest:
            return QStringLiteral("网络连接中断");
        case Request::ServerFailed:
        case Request::ServerBadContent:
        case Request::ServerUnauthorized:
        case Request::ServerCertProblem:
        case Request::ServerForbidden:
        case Request::ServerUnreachable:
            return QStringLiteral("网站没有提供这个文件");
        default:
            return QStringLiteral("下载出错");
    }
}

// Removes what a download that did not complete left in its folder: its partial file, or the
// name of the engine's own it keeps the bytes under for a resume (the partial name plus a suffix).
void removePartialFiles(const QString& folderPath, const QString& name) {
    QDir folder(folderPath);
    const QString partial = name + QLatin1String(kPartialDownloadSuffix);
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if ((entry == partial || entry.startsWith(partial + QLatin1Char('.'))) && !folder.remove(entry))
            logMessage(LogLevel::Warning, "download: cannot remove " + folder.filePath(entry).toStdString());
    }
}

QString recordPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("downloads-under-way"));
}

// The engine stages a download it waits to be told about in the user's data folder.
QString stagingFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString tooLargeText(const QString& name) {
    return QStringLiteral("%1没有保存：超过下载大小上限 %2").arg(shown(name), sizeText(sizeLimitBytes));
}

// The pane of download links. Reached by Tab (or Shift+Tab) it puts the keyboard on its first (or
// last) link at once, so that Enter follows it; Tab then moves from link to link and out.
class DownloadLinksLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
};

}  // namespace

DownloadManager::~DownloadManager() {
    // The engine would keep an unfinished download's file for a resume at the next start, which
    // this client never makes. Its notices go nowhere now: the window is being torn down.
    const QHash<Request*, Transfer> running = std::exchange(transfers_, {});
    byId_.clear();
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->cancel();
        removePartialFiles(it->folder, it->name);
        record_.end(it.key()->id());
        logMessage(LogLevel::Info, "download: " + it->name.toStdString() + " cancelled as the program ends");
    }
}

DownloadManager::DownloadManager(QWebEngineProfile* profile, QLabel* pane, QObject* parent)
    : QObject(parent), pane_(pane), record_(recordPath(), stagingFolder()) {
    // What a client that did not end in order left behind.
    const DownloadRecord::Leftovers leftovers = record_.takeLeftovers();
    for (const auto& [folder, name] : leftovers.downloads) {
        removePartialFiles(folder, name);
        logMessage(LogLevel::Info, "download: removed what the last run left of " + name.toStdString());
    }
    for (const QString& staging : leftovers.stagingFiles) {
        if (QFile::remove(staging))
            logMessage(LogLevel::Info, "download: removed the engine's staging file " + staging.toStdString());
    }
    if (pane_) {
        // The pane shows names a page chose: never markup.
        pane_->setTextFormat(Qt::PlainText);
        if (auto* bar = qobject_cast<QStatusBar*>(pane_->parentWidget())) {
            links_ = new DownloadLinksLabel(bar);
            links_->setObjectName(QLatin1String(kDownloadLinksName));
            links_->setTextFormat(Qt::RichText);
            links_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            links_->setOpenExternalLinks(false);
            links_->setAccessibleName(QStringLiteral("下载"));
            bar->addWidget(links_);
            links_->hide();
            connect(links_, &QLabel::linkActivated, this, &DownloadManager::linkActivated);
        }
    }
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadManager::start);
}

QString DownloadManager::downloadFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QDir().mkpath(folder);
    return folder;
}

void DownloadManager::setSizeLimit(qint64 bytes) { sizeLimitBytes = bytes; }
qint64 DownloadManager::sizeLimit() { return sizeLimitBytes; }

bool DownloadManager::ask(Request* download, const QString& name, bool program) {
    const QPointer<Request> guarded(download);
    const QPointer<QWebEnginePage> page(download->page());
    const QString host = page ? page->url().host() : QString();
    // The engine asks before the server has said how long the file is: no size to show.
    QString text = QStringLiteral("网页%1要把文件“%2”保存到下载文件夹。")
                       .arg(host.isEmpty() ? QString() : QStringLiteral(" %1 ").arg(host.right(80)), name);
    if (program)
        text += QStringLiteral("\n这是程序或启动文件：打开它会运行其中的程序。只保存来自您信任的网站的程序。");
    text += QStringLiteral("\n要保存吗？");
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kQuestionTitle), text, QMessageBox::NoButton,
                    page ? QWebEngineView::forPage(page) : nullptr);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("保存(&S)"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QStringLiteral("不保存(&N)"), QMessageBox::RejectRole);
    // Right after the user's own click in the page the question is about what they asked for; a
    // page that downloads by itself, or a program, gets 不保存 as the answer Enter gives.
    auto* clicked = qobject_cast<ClientPage*>(page.data());
    box.setDefaultButton(clicked && clicked->userJustAskedFor(download->url()) && !program ? save : dontSave);
    box.setEscapeButton(dontSave);
    logMessage(LogLevel::Info, "download: asking whether to save " + name.toStdString());
    // While the question waits the engine already downloads, into a hidden staging file of its own
    // in the data folder: past the size limit the download ends and so does the question.
    tooLargeWhileAsked_ = false;
    GrowthWatch staging(sizeLimitBytes, [this, guarded, &box] {
        tooLargeWhileAsked_ = true;
        if (guarded) guarded->cancel();
        box.done(QMessageBox::Cancel);
    }, nullptr);
    staging.watch(stagingFolder(), QStringLiteral(".org.chromium.Chromium."));
    asking_ = true;
    box.exec();
    asking_ = false;
    return guarded && !tooLargeWhileAsked_ && box.clickedButton() == save;
}

bool DownloadManager::mayStart(Request* download, const QString& name, bool& asked) {
    auto* page = qobject_cast<ClientPage*>(download->page());
    const bool program = isProgramOrLauncher(name, download->mimeType());
    asked = false;
    // A click grants one download from the clicked page's own origin; a program or launcher is
    // asked about all the same.
    if (page && page->takeUnaskedDownload(download->url()) && !program) return true;
    if (page && page->downloadsRefused()) {
        download->cancel();
        tell(QStringLiteral("%1没有保存：您刚拒绝了这个网页的下载").arg(shown(name)));
        return false;
    }
    if (asking_) {
        download->cancel();
        tell(QStringLiteral("%1没有保存：网页在询问时又要下载文件").arg(shown(name)));
        return false;
    }
    const QPointer<ClientPage> asker(page);
    const QPointer<Request> guarded(download);
    asked = true;
    if (ask(download, name, program)) return true;
    if (tooLargeWhileAsked_) {
        if (guarded) guarded->cancel();
        tell(tooLargeText(name));
        return false;
    }
    if (asker) asker->refuseDownloadsUntilGesture();
    if (guarded) guarded->cancel();
    tell(QStringLiteral("%1没有保存").arg(shown(name)));
    return false;
}

void DownloadManager::start(Request* download) {
    if (const auto known = byId_.constFind(download->id()); known != byId_.cend()) {
        const Transfer transfer = *known;
        download->setDownloadDirectory(transfer.folder);
        download->setDownloadFileName(transfer.name + QLatin1String(kPartialDownloadSuffix));
        // The request it replaces reports no more: it no longer counts among those running.
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            if (it.key() != download && it.key()->id() == download->id()) {
                disconnect(it.key(), nullptr, this, nullptr);
                it = transfers_.erase(it);
            } else {
                ++it;
            }
        }
        if (!transfers_.contains(download)) follow(download, transfer);
        download->accept();
        return;
    }
    const QString name = safeDownloadName(download->suggestedFileName());
    const QString folder = downloadFolder();
    if (!os::directoryIsWritable(QDir(folder).absolutePath().toStdString())) {
        download->cancel();
        tell(QStringLiteral("无法下载%1：下载文件夹 %2 不能写入").arg(shown(name), folder));
        return;
    }
    if (!os::directoryPathIsPrivate(QDir(folder).absolutePath().toStdString())) {
        download->cancel();
        tell(QStringLiteral("无法下载%1：其他帐户也能写入下载文件夹 %2（或它所在的文件夹），请改为只有您能写入")
                 .arg(shown(name), folder));
        return;
    }
    // A file the server says is larger than the limit is not asked about: it cannot be saved.
    if (download->totalBytes() > sizeLimitBytes) {
        download->cancel();
        tell(tooLargeText(name));
        return;
    }
    const QPointer<Request> guarded(download);
    bool asked = false;
    const quint32 id = download->id();
    // While the user is asked the engine already downloads, into a staging file of its own.
    record_.begin(id);
    if (!mayStart(download, name, asked) || !guarded) {
        record_.end(id);
        return;
    }
    const QString freeName = freeDownloadName(QDir(folder), name, runningNames());
    if (freeName.isEmpty()) {
        record_.end(id);
        download->cancel();
        tell(QStringLiteral("无法下载%1：下载文件夹里同名的文件太多").arg(shown(name)));
        return;
    }
    record_.name(id, folder, freeName);
    const Transfer transfer{folder, freeName, false, asked};
    byId_.insert(download->id(), transfer);
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(freeName + QLatin1String(kPartialDownloadSuffix));
    follow(download, transfer);
    // Every write of the engine into the partial file is measured against the limit as it happens.
    auto* growth = new GrowthWatch(sizeLimitBytes, [this, guarded] {
        const auto found = guarded ? transfers_.find(guarded.data()) : transfers_.end();
        if (found == transfers_.end() || found->tooLarge) return;
        found->tooLarge = true;
        guarded->cancel();
    }, download);
    growth->watch(folder, freeName + QLatin1String(kPartialDownloadSuffix));
    // Until the engine moves it to its partial name, the download grows in its staging file.
    for (const QString& staging : record_.stagingOf(id)) growth->watchFile(staging);
    // A download that starts when none runs opens a new line: the old notice gives way.
    if (transfers_.size() == 1) {
        notice_.clear();
        noticeOpensFolder_ = false;
    }
    download->accept();
    logMessage(LogLevel::Info, "download: " + download->url().toString(QUrl::RemoveUserInfo).left(300).toStdString() +
                                   " into " + QDir(folder).filePath(freeName).toStdString());
    showProgress(download);
}

void DownloadManager::follow(Request* download, const Transfer& transfer) {
    transfers_.insert(download, transfer);
    connect(download, &Request::receivedBytesChanged, this, [this, download] { showProgress(download); });
    connect(download, &Request::stateChanged, this, [this, download] { changed(download); });
    connect(download, &QObject::destroyed, this, [this, download] { transfers_.remove(download); });
}

QStringList DownloadManager::runningNames() const {
    QStringList names;
    for (const Transfer& transfer : byId_) names.append(transfer.name);
    return names;
}

void DownloadManager::showProgress(Request* download) {
    const auto found = transfers_.find(download);
    if (found == transfers_.end() || download->isFinished()) return;
    if (download->receivedBytes() > sizeLimitBytes && !found->tooLarge) {
        found->tooLarge = true;
        download->cancel();
        return;
    }
    render();
}

QString DownloadManager::runningLine() const {
    if (transfers_.isEmpty()) return {};
    qint64 received = 0;
    qint64 total = 0;
    bool everyTotalKnown = true;
    for (auto it = transfers_.cbegin(); it != transfers_.cend(); ++it) {
        received += it.key()->receivedBytes();
        const qint64 size = it.key()->totalBytes();
        if (size > 0)
            total += size;
        else
            everyTotalKnown = false;
    }
    const QString what = transfers_.size() == 1 ? QStringLiteral("正在下载%1").arg(shown(transfers_.cbegin()->name))
                                                : QStringLiteral("正在下载 %1 个文件").arg(transfers_.size());
    const QString together = transfers_.size() == 1 ? QString() : QStringLiteral("共 ");
    if (everyTotalKnown && total > 0)
        return QStringLiteral("%1：%2%3%（%4 / %5）")
            .arg(what, together)
            .arg(int(received * 100 / total))
            .arg(sizeText(received), sizeText(total));
    return QStringLiteral("%1：已收到 %2").arg(what, sizeText(received));
}

void DownloadManager::render() {
    const QString line = runningLine();
    if (pane_) {
        // The last notice stays in front while other downloads run: every file's end is seen.
        QString text = notice_;
        if (!line.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("　")) + line;
        if (pane_->text() != text) pane_->setText(text);
    }
    if (transfers_.size() != runningCount_) {
        runningCount_ = int(transfers_.size());
        if (!line.isEmpty()) logMessage(LogLevel::Info, "status bar: " + line.toStdString());
    }
    if (!links_) return;
    QStringList links;
    if (noticeOpensFolder_) links.append(link(kOpenFolderLink, QStringLiteral("打开所在文件夹")));
    if (transfers_.size() == 1) links.append(link(kCancelLink, QStringLiteral("取消")));
    if (transfers_.size() > 1) links.append(link(kCancelListLink, QStringLiteral("取消…")));
    const QString html = links.join(QLatin1Char(' '));
    // Set only when the links change: a new text would take a link's keyboard focus away.
    if (links_->text() != html) links_->setText(html);
    links_->setVisible(!html.isEmpty());
}

void DownloadManager::showCancelList() {
    if (!links_) return;
    QList<Request*> running = transfers_.keys();
    // In the order they began.
    std::sort(running.begin(), running.end(), [](Request* a, Request* b) { return a->id() < b->id(); });
    auto* menu = new QMenu(links_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (Request* download : running) {
        const QPointer<Request> guarded(download);
        QAction* entry = menu->addAction(QStringLiteral("取消%1").arg(shown(transfers_.value(download).name)));
        connect(entry, &QAction::triggered, this, [guarded] {
            if (guarded && !guarded->isFinished()) guarded->cancel();
        });
    }
    menu->addSeparator();
    QList<QPointer<Request>> all(running.cbegin(), running.cend());
    connect(menu->addAction(QStringLiteral("全部取消")), &QAction::triggered, this, [all] {
        for (const QPointer<Request>& download : all)
            if (download && !download->isFinished()) download->cancel();
    });
    const QSize size = menu->sizeHint();
    menu->popup(links_->mapToGlobal(QPoint(0, -size.height())));
    menu->setActiveAction(menu->actions().value(0));
}

void DownloadManager::changed(Request* download) {
    const auto found = transfers_.constFind(download);
    if (found == transfers_.cend()) return;
    const Transfer transfer = *found;
    switch (download->state()) {
        case Request::DownloadCompleted:
            transfers_.remove(download);
            byId_.remove(download->id());
            complete(download, transfer);
            record_.end(download->id());
            break;
        case Request::DownloadCancelled:
        case Request::DownloadInterrupted:
            transfers_.remove(download);
            byId_.remove(download->id());
            fail(download, transfer);
            record_.end(download->id());
            break;
        default:
            break;
    }
}

void DownloadManager::complete(Request* download, const Transfer& transfer) {
    const QDir folder(transfer.folder);
    const QString partial = folder.filePath(transfer.name + QLatin1String(kPartialDownloadSuffix));
    // A program or launcher under a harmless name and type (a desktop entry called "a.txt") is known
    // by its bytes: one saved without asking is asked about now, before it gets its name.
    const qint64 size = download->receivedBytes();
    if (!transfer.asked && holdsProgramOrLauncher(partial) && !ask(download, transfer.name, true)) {
        QFile::remove(partial);
        tell(QStringLiteral("%1没有保存").arg(shown(transfer.name)));
        return;
    }
    // The name was free when the download began; should a file have taken it since, the next
    // free one is used. A rename never replaces an existing file.
    QString name = transfer.name;
    bool renamed = QFile::rename(partial, folder.filePath(name));
    for (int attempt = 0; !renamed && attempt < 3 && QFileInfo::exists(partial); ++attempt) {
        name = freeDownloadName(folder, transfer.name);
        renamed = !name.isEmpty() && QFile::rename(partial, folder.filePath(name));
    }
    if (!renamed) {
        QFile::remove(partial);
        tell(QStringLiteral("%1没有保存：无法在下载文件夹里给它改名").arg(shown(transfer.name)));
        return;
    }
    lastFolder_ = transfer.folder;
    tell(QStringLiteral("已下载%1（%2）。").arg(shown(name), sizeText(size)), true);
}

void DownloadManager::fail(Request* download, const Transfer& transfer) {
    // The engine keeps an interrupted download's bytes for a resume that never comes.
    removePartialFiles(transfer.folder, transfer.name);
    if (transfer.tooLarge) {
        tell(tooLargeText(transfer.name));
        return;
    }
    if (download->state() == Request::DownloadCancelled ||
        download->interruptReason() == Request::UserCanceled) {
        tell(QStringLiteral("%1的下载已取消").arg(shown(transfer.name)));
        return;
    }
    logMessage(LogLevel::Warning, "download: " + transfer.name.toStdString() + " failed: " +
                                      download->interruptReasonString().toStdString());
    tell(QStringLiteral("%1下载失败：%2").arg(shown(transfer.name), reasonText(download->interruptReason())));
}

void DownloadManager::linkActivated(const QString& link) {
    if (link == QLatin1String(kCancelLink)) {
        // The one download running.
        for (auto it = transfers_.cbegin(); it != transfers_.cend(); ++it) it.key()->cancel();
    } else if (link == QLatin1String(kCancelListLink)) {
        showCancelList();
    } else if (link == QLatin1String(kOpenFolderLink) && !lastFolder_.isEmpty()) {
        // The client's own folder, not an address from a page: straight to the file manager.
        QDesktopServices::openUrl(QUrl::fromLocalFile(lastFolder_));
    }
}

void DownloadManager::pageChanged() {
    if (notice_.isEmpty()) return;
    notice_.clear();
    noticeOpensFolder_ = false;
    render();
}

void DownloadManager::tell(const QString& text, bool openFolder) {
    notice_ = text;
    noticeOpensFolder_ = openFolder;
    render();
    logMessage(LogLevel::Info,
               "status bar: " + (openFolder ? text + QStringLiteral("打开所在文件夹") : text).toStdString());
}

}  // namespace qm::qt
