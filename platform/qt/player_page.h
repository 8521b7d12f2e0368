#pragma once
// The page that hosts one Flash movie in Ruffle, and the mapping of the Flash control's settings to
// Ruffle's options.
#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include "platform/qt/flash_player_view.h"

namespace qm::qt {

struct PlayerPageContent {
    FlashOptions options;
    QUrl movie;        // on the player origin; empty: a page without a movie
    QUrl base;         // what the movie's relative addresses resolve against
    QUrl contentSite;  // the content site's origin, as the movie knows it ...
    QUrl siteRoot;     // ... and where the player origin serves it
    QUrl playerBase;   // the player origin's base address (its origin and secret)
};

// Ruffle's options for the Flash control's settings (names and values as Flash takes them, letter
// case ignored; an unknown value falls back to Flash's default).
QJsonObject ruffleOptions(const FlashOptions& options);

QByteArray playerPageHtml(const PlayerPageContent& content);
// The script every player page runs (served as player.js under the player origin's base): creates
// the player, loads the movie
// and reports "started" in the page title once the movie is playing.
QByteArray playerScript();
// Only the player origin itself may be fetched from a player page: a movie's request to any other
// origin never leaves the browser.
QByteArray playerContentSecurityPolicy();

inline constexpr char kPlayerStartedTitle[] = "ruffle:started";
// A player page loads Ruffle's script but starts its player only when this function of the page is
// called (kStartPlayerScript): the client lets the home page load first.
inline constexpr char kStartPlayerFunction[] = "quillmereStartPlayer";
inline constexpr char kStartPlayerScript[] = "window.quillmereStartPlayer && window.quillmereStartPlayer()";

}  // namespace qm::qt
