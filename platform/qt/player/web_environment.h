#pragma once
// The shared web environment of the client's browsers and Flash players: one named, persistent
// WebEngine profile (logins and cookies survive a restart) and the loopback origin that hosts the
// Flash player pages.
#include <functional>
#include <string_view>

#include <QString>
#include <QStringList>

class QObject;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace qm::qt {

class PlayerOrigin;

// Before QApplication: Chromium flags, OpenGL context sharing, the sandbox when running as root,
// and (with glibc, unless GLIBC_TUNABLES is set) fixed allocator thresholds for the engine's helper
// processes, in the environment until initWebEnvironment has started the engine.
void prepareWebEngine();
// After QApplication: creates the shared profile (storage under the per-user data directory and
// the web cache under the per-user cache directory, both under profileStorageDir when given),
// which starts the engine, and starts the player origin.
// contentBaseUrl's origin is the only one a Flash movie may fetch from.
void initWebEnvironment(const QString& contentBaseUrl, const QString& profileStorageDir = {});
// Before the process ends: closes every web view, writes the cookies to disk and releases the
// profile. Safe to call more than once; views created afterwards stay empty.
void shutdownWebEnvironment();

// What the user is told once per run when the profile's storage or its cache cannot be written
// (a full disk, a read-only home): the engine then keeps nothing, and says so only in the log.
inline constexpr std::string_view kWebStorageNoticeTitle = "提示";
inline constexpr std::string_view kWebStorageUnwritableMessage =
    "无法写入网页数据文件夹（磁盘已满，或没有写入权限）。\n"
    "在这种情况下，登录和网页的设置在程序退出后不会保留，需要询问的下载也无法暂存。";
// The folders of the profile (storage and cache) that cannot be written now: a small file is
// written, read back and removed in each. Empty when all is well or outside init..shutdown.
QStringList unwritableWebStorage();

// For the web views: the shared profile and the player origin; null outside init..shutdown.
QWebEngineProfile* webProfile();
PlayerOrigin* playerOrigin();
// A new view on the shared profile, owned by parent; shutdownWebEnvironment deletes it if it is
// still alive, so hold it in a QPointer. Null outside init..shutdown.
QWebEngineView* createWebView(QWidget* parent);
// Runs start (at once, or later while context lives) once players may start: when the first page
// that is not a player page has loaded, or two seconds after the first player asked.
void whenPlayersMayStart(QObject* context, std::function<void()> start);

}  // namespace qm::qt
