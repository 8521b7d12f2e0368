#include "platform/qt/player/web_environment.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/player/player_origin.h"
#include "platform/qt/player/ruffle_location.h"
#include "platform/qt/web/client_page.h"
#include "platform/qt/web/page_activity.h"
#include "platform/qt/web/web_sandbox.h"

namespace qm::qt {

namespace {

constexpr char kProfileName[] = "quillmere";

// The browser engine writes cookie changes to its database in batches, every 30 seconds, and the
// last batch only after the profile is released; the program ends right after that. So when a site
// set or removed a cookie (a login) in the last half minute of a run, the end waits for that batch:
// at most kCookieWriteLimitMs. Session cookies count too, as the profile keeps them on disk.
// Qt WebEngine 6.4 announces the changes made while it runs but nothing for loadAllCookies (the
// stored cookies); should an engine announce them, a short run waits for a write that may not come,
// no longer than the limit.
constexpr qint64 kCookieBatchMs = 35000;  // the engine's batch interval, with a margin
constexpr qint64 kCookieWriteLimitMs = 3000;

struct CookieWrites {
    QElapsedTimer sinceStart;
    qint64 lastChangeMs = -1;

    void noteChange() { lastChangeMs = sinceStart.elapsed(); }
    bool pending() const { return lastChangeMs >= 0 && sinceStart.elapsed() - lastChangeMs < kCookieBatchMs; }
};

// The banner players share the home page's renderer, and Ruffle's start (compiling its 14 MB
// WebAssembly module) would hold the home page up there. Players therefore start once the first
// page that is not a player page has loaded or failed, or kPlayersStartLimitMs after the first
// player asked, whichever comes first.
constexpr int kPlayersStartLimitMs = 2000;

class PlayersStart {
public:
    PlayersStart() {
        limit_.setSingleShot(true);
        QObject::connect(&limit_, &QTimer::timeout, [this] { open(); });
    }

    void whenOpen(QObject* context, std::function<void()> start) {
        if (open_) {
            start();
            return;
        }
        waiting_.emplace_back(context, std::move(start));
        if (!limit_.isActive()) limit_.start(kPlayersStartLimitMs);
    }

    void open() {
        if (open_) return;
        open_ = true;
        limit_.stop();
        for (auto& [context, start] : std::exchange(waiting_, {}))
            if (context) start();
    }

private:
    bool open_ = false;
    QTimer limit_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

struct WebEnvironment {
    std::unique_ptr<QWebEngineProfile> profile;
    PlayersStart playersStart;
    std::unique_ptr<PlayerOrigin> origin;
    QList<QPointer<QWebEngineView>> views;
    CookieWrites cookieWrites;
};

// Lives from initWebEnvironment to shutdownWebEnvironment, on the UI thread only.
std::unique_ptr<WebEnvironment>& environment() {
    static std::unique_ptr<WebEnvironment> instance;
    return instance;
}

void appendChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag)) return;
    if (!flags.isEmpty()) flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

QString defaultStorageDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("web"));
}

// The web cache is no data of the user's: it goes where the desktop keeps caches (~/.cache), which
// backups leave out and cleaners may empty.
QString defaultCacheDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("web"));
}

// Movies fetch the content site through the player origin; they carry the browser's cookies for
// that site, as the Flash plug-in did: those set while the client runs (Qt WebEngine 6.4 announces
// no stored cookie for loadAllCookies, so a login kept from an earlier run reaches pages only).
void mirrorCookies(QWebEngineCookieStore* store, QNetworkCookieJar* jar, CookieWrites* writes) {
    writes->sinceStart.start();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, jar, [jar, writes](const QNetworkCookie& cookie) {
        jar->insertCookie(cookie);
        writes->noteChange();
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, jar, [jar, writes](const QNetworkCookie& cookie) {
        jar->deleteCookie(cookie);
        writes->noteChange();
    });
    store->loadAllCookies();
}

// Runs the event loop until the cookie database has been written since `since` and no write is
// under way (its rollback journal is empty or gone), or until the limit.
void waitForCookieWrite(const QString& storageDir, const QDateTime& since) {
    logMessage(LogLevel::Info, "web profile: waiting for the engine to write the cookies that changed");
    const QString database = QDir(storageDir).filePath(QStringLiteral("Cookies"));
    const QString journal = database + QStringLiteral("-journal");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kCookieWriteLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QFileInfo written(database);
        const QFileInfo underWay(journal);
        if (written.exists() && written.lastModified() >= since && (!underWay.exists() || underWay.size() == 0)) {
            logMessage(LogLevel::Info, "web profile: cookies written after " + std::to_string(waited.elapsed()) + " ms");
            return;
        }
        QThread::msleep(20);
    }
    logMessage(LogLevel::Warning, "web profile: the cookie database was not written within " +
                                      std::to_string(kCookieWriteLimitMs) + " ms");
}

// glibc's allocator keeps the memory a process frees for later use, and each time a large block
// that had a mapping of its own is freed it raises the size from which blocks get their own
// mapping (up to 32 MiB) and the amount of free memory it keeps. Loading Ruffle's 14 MB module makes
// the renderer allocate and free such blocks, so it went on holding memory it no longer used. With
// both thresholds fixed at 1 MiB, blocks from 1 MiB up go back to the system when freed: the
// client idles about 25 MiB smaller, and about 50 MiB with the music and web-TV panels opened.
// Only the engine's helper processes (the zygote and the renderers forked from it) start with this
// setting: in this process, fixed thresholds slowed Qt's network replies, whose buffers then become
// system calls of their own.
constexpr char kHelperMallocTunables[] =
    "glibc.malloc.trim_threshold=1048576:glibc.malloc.mmap_threshold=1048576";

// Set before QApplication (no other thread may read the environment while it changes), in the
// environment the engine's zygote inherits, unless the user has a setting of their own (which then
// stands, in every process); taken out again once the engine has started.
bool helperMallocTunablesSet = false;

void setHelperMallocTunables() {
#if defined(__GLIBC__)
    if (qEnvironmentVariableIsEmpty("GLIBC_TUNABLES"))
        helperMallocTunablesSet = qputenv("GLIBC_TUNABLES", kHelperMallocTunables);
#endif
}

}  // namespace

void prepareWebEngine() {
    // Plain pages and players of one site share a renderer: the players' Ruffle renderers are the
    // expensive ones (about 200 MB each). Never --single-process: it hangs at exit.
    appendChromiumFlag("--process-per-site");
    // Ruffle's WebAssembly module (14 MB) is compiled function by function when first called, not
    // all at once while the player starts: less compiled code in the renderer and less work before
    // the pages that share it can go on. Flags of the user's own for V8 take precedence.
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--js-flags=")) appendChromiumFlag("--js-flags=--wasm-lazy-compilation");
    // The players' sound is played by the browser process itself rather than by an audio process of
    // its own: one process (about 15 MiB) fewer, the sound the same. A feature list of the user's
    // own takes precedence (Chromium reads only the last one).
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-features="))
        appendChromiumFlag("--disable-features=AudioServiceOutOfProcess");
    // The pages' content for screen readers: Qt WebEngine 6.4 hands it on under Linux only with
    // this variable set (later versions by default). The engine builds a page's accessibility tree
    // only while a screen reader has switched Qt's accessibility on, so nobody else pays for it.
    // A value of the user's own stands.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    if (webSandboxMustBeDisabled() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    setHelperMallocTunables();
}

void initWebEnvironment(const QString& contentBaseUrl, const QString& profileStorageDir) {
    if (environment()) return;
    auto env = std::make_unique<WebEnvironment>();

    const QString storage = profileStorageDir.isEmpty() ? defaultStorageDir() : profileStorageDir;
    // The first profile starts the engine, which starts its zygote from this environment; the
    // programs this one starts later do not inherit the helpers' allocator setting. (Taking a
    // variable out moves no memory that another thread could still be reading.)
    env->profile = std::make_unique<QWebEngineProfile>(QString::fromLatin1(kProfileName));
    if (std::exchange(helperMallocTunablesSet, false)) qunsetenv("GLIBC_TUNABLES");
    env->profile->setPersistentStoragePath(QDir(storage).filePath(QStringLiteral("storage")));
    env->profile->setCachePath(profileStorageDir.isEmpty() ? defaultCacheDir()
                                                           : QDir(storage).filePath(QStringLiteral("cache")));
    env->profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    env->profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Music and banners play their sound without a click first.
    env->profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    const QString ruffleDir = ruffleDirectory();
    if (ruffleDir.isEmpty()) logMessage(LogLevel::Error, "Flash players: the Ruffle files were not found; players stay empty");
    env->origin = std::make_unique<PlayerOrigin>(ruffleDir, QUrl(contentBaseUrl));
    env->origin->setUserAgent(env->profile->httpUserAgent().toUtf8());
    mirrorCookies(env->profile->cookieStore(), env->origin->cookieJar(), &env->cookieWrites);

    environment() = std::move(env);
    // A safety net for a program that forgets the shutdown: the profile must go before the web
    // engine itself does, which happens while QCoreApplication is destroyed.
    static bool postRoutineAdded = false;
    if (!postRoutineAdded) {
        qAddPostRoutine(shutdownWebEnvironment);
        postRoutineAdded = true;
    }
}

void shutdownWebEnvironment() {
    std::unique_ptr<WebEnvironment> env = std::move(environment());
    if (!env) return;
    // Pages must be gone before their profile; deleting a view deletes its page.
    for (const QPointer<QWebEngineView>& view : std::as_const(env->views)) delete view.data();
    env->views.clear();
    env->origin.reset();
    const bool cookiesPending = env->cookieWrites.pending();
    const QString storageDir = env->profile->persistentStoragePath();
    const QDateTime released = QDateTime::currentDateTime();
    // Releasing the profile makes the engine write its last cookie changes, in the background.
    env->profile.reset();
    if (cookiesPending) waitForCookieWrite(storageDir, released);
}

namespace {

// A block of the file system's usual size: a full disk refuses it where it may still take a name.
constexpr qsizetype kProbeBytes = 4096;

bool folderTakesFiles(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".write-probe-XXXXXX")));
    if (!probe.open()) return false;
    const QByteArray bytes(kProbeBytes, 'q');
    return probe.write(bytes) == bytes.size() && probe.flush() && probe.seek(0) && probe.read(kProbeBytes) == bytes;
}

}  // namespace

QStringList unwritableWebStorage() {
    QStringList unwritable;
    QWebEngineProfile* profile = webProfile();
    if (!profile) return unwritable;
    for (const QString& folder : {profile->persistentStoragePath(), profile->cachePath()})
        if (!folderTakesFiles(folder)) unwritable.append(folder);
    return unwritable;
}

QWebEngineProfile* webProfile() { return environment() ? environment()->profile.get() : nullptr; }

PlayerOrigin* playerOrigin() { return environment() ? environment()->origin.get() : nullptr; }

QWebEngineView* createWebView(QWidget* parent) {
    WebEnvironment* env = environment().get();
    if (!env) return nullptr;
    auto* view = new QWebEngineView(parent);
    auto* page = new ClientPage(env->profile.get(), view);
    page->setContentSite(env->origin->contentOrigin());
    view->setPage(page);
    env->views.removeAll(QPointer<QWebEngineView>());
    env->views.append(view);
    watchPageActivity(view);
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view] {
        WebEnvironment* current = environment().get();
        if (current && !sameOrigin(view->url(), current->origin->origin())) current->playersStart.open();
    });
    return view;
}

void whenPlayersMayStart(QObject* context, std::function<void()> start) {
    if (WebEnvironment* env = environment().get()) env->playersStart.whenOpen(context, std::move(start));
}

}  // namespace qm::qt
