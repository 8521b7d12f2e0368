#pragma once
// The page that hosts one Flash movie in Ruffle, and the mapping of the Flash control's settings to
// Ruffle's options.
#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QUrl>

#include "platform/qt/player/flash_player_view.h"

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

// One player's frame on a stage page (player_stage.h): where it lies on the stage, the player page
// it shows (empty: none) and whether it is shown at all.
struct StageFrame {
    QString id;
    QRect place;
    QUrl page;
    bool shown = true;
};

// The frames as the stage script takes them.
QByteArray stageLayout(const QList<StageFrame>& frames);
// The stage page: the frames laid out over a background of the given colour.
QByteArray stagePageHtml(const QColor& background, const QList<StageFrame>& frames);
// The script every stage page runs (served as stage.js under the player origin's base): lays the
// frames out, starts their players and keeps their sound when asked, and reports what each player
// reports in the stage page's title: kStageTitlePrefix, then "id=report" for each frame, joined by
// ";" (the report is the player page's title when it is kPlayerStartedTitle or kPlayerFailedTitle,
// else empty).
QByteArray stageScript();
inline constexpr char kStageTitlePrefix[] = "stage:";
// The stage page's function that lays the frames out anew: quillmereLayOut(stageLayout(...)).
inline constexpr char kLayOutFunction[] = "quillmereLayOut";

// A movie may open a window only this long after the user's press on its player, once per press
// (as long as the engine's own user activation lasts).
inline constexpr int kPressGrantMs = 5000;

inline constexpr char kPlayerStartedTitle[] = "ruffle:started";
inline constexpr char kPlayerFailedTitle[] = "ruffle:failed";
// A player page loads Ruffle's script but starts its player only when this function of the page is
// called (kStartPlayerScript): the client lets the home page load first.
inline constexpr char kStartPlayerFunction[] = "quillmereStartPlayer";
inline constexpr char kStartPlayerScript[] = "window.quillmereStartPlayer && window.quillmereStartPlayer()";

}  // namespace qm::qt
