#pragma once
// The shared web environment of the client's browsers and Flash players: one named, persistent
// WebEngine profile (logins and cookies survive a restart) and the loopback origin that hosts the
// Flash player pages.
#include <functional>

#include <QString>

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
