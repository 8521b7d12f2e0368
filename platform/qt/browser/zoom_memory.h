#pragma once
// The text size the user chose for each site (Ctrl+plus, Ctrl+minus), kept across restarts in the
// per-user data folder ("zoom.ini"): a person who needs large text sets it once. One entry per
// browser (the main browser, a panel's) and origin, at most kMaxZoomSites of them (the oldest
// choice gives way); 100 % is no entry. A panel's size is its own: the keys that set it act on the
// browser the user sees, never on the one it covers.
#include <QUrl>

namespace qm::qt {

inline constexpr int kMaxZoomSites = 200;

// The zoom factor chosen for the address's origin, 1.0 when none was chosen (or the file cannot be
// read, or holds a value outside the engine's 0.25 to 5).
double rememberedZoom(const QString& browser, const QUrl& address);

// Remembers the zoom factor for the address's origin; false (and logged) when it cannot be written.
bool rememberZoom(const QString& browser, const QUrl& address, double factor);

}  // namespace qm::qt
