#include "platform/qt/web_environment.h"

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/qt/player_origin.h"
#include "platform/qt/ruffle_location.h"
#include "platform/qt/web_sandbox.h"

namespace qm::qt {

namespace {

constexpr char kProfileName[] = "quillmere";

struct WebEnvironment {
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<PlayerOrigin> origin;
    QList<QPointer<QWebEngineView>> views;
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

// Movies fetch the content site through the player origin; they carry the browser's cookies for
// that site, as the Flash plug-in did.
void mirrorCookies(QWebEngineCookieStore* store, QNetworkCookieJar* jar) {
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, jar,
                     [jar](const QNetworkCookie& cookie) { jar->insertCookie(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, jar,
                     [jar](const QNetworkCookie& cookie) { jar->deleteCookie(cookie); });
    store->loadAllCookies();
}

}  // namespace

void prepareWebEngine() {
    // Plain pages and players of one site share a renderer: the players' Ruffle renderers are the
    // expensive ones (about 200 MB each). Never --single-process: it hangs at exit.
    appendChromiumFlag("--process-per-site");
    if (webSandboxMustBeDisabled() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void initWebEnvironment(const QString& contentBaseUrl, const QString& profileStorageDir) {
    if (environment()) return;
    auto env = std::make_unique<WebEnvironment>();

    const QString storage = profileStorageDir.isEmpty() ? defaultStorageDir() : profileStorageDir;
    env->profile = std::make_unique<QWebEngineProfile>(QString::fromLatin1(kProfileName));
    env->profile->setPersistentStoragePath(QDir(storage).filePath(QStringLiteral("storage")));
    env->profile->setCachePath(QDir(storage).filePath(QStringLiteral("cache")));
    env->profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    env->profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Music and banners play their sound without a click first.
    env->profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    const QString ruffleDir = ruffleDirectory();
    if (ruffleDir.isEmpty()) qWarning("Flash players: the Ruffle files were not found; players stay empty");
    env->origin = std::make_unique<PlayerOrigin>(ruffleDir, QUrl(contentBaseUrl));
    env->origin->setUserAgent(env->profile->httpUserAgent().toUtf8());
    mirrorCookies(env->profile->cookieStore(), env->origin->cookieJar());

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
    // Releasing the profile writes its cookie store to disk.
    env->profile.reset();
}

QWebEngineProfile* webProfile() { return environment() ? environment()->profile.get() : nullptr; }

PlayerOrigin* playerOrigin() { return environment() ? environment()->origin.get() : nullptr; }

QWebEngineView* createWebView(QWidget* parent) {
    WebEnvironment* env = environment().get();
    if (!env) return nullptr;
    auto* view = new QWebEngineView(parent);
    view->setPage(new QWebEnginePage(env->profile.get(), view));
    env->views.removeAll(QPointer<QWebEngineView>());
    env->views.append(view);
    return view;
}

}  // namespace qm::qt
