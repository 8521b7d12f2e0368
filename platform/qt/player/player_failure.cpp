#include "platform/qt/player/player_failure.h"

#include <QFontMetrics>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace qm::qt {

namespace {

constexpr char kWatchName[] = "quillmere-player-failure";
constexpr int kSideMargin = 4;

}  // namespace

PlayerFailureNotice::PlayerFailureNotice(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("playerFailureNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(false);
    setAutoFillBackground(true);
    chooseText();
}

QString PlayerFailureNotice::fullText() { return QString::fromUtf8("动画加载失败，请稍后再试"); }
QString PlayerFailureNotice::shortText() { return QString::fromUtf8("动画加载失败"); }
QString PlayerFailureNotice::retryingFullText() { return QString::fromUtf8("播放器的连接被中断，正在重试…"); }
QString PlayerFailureNotice::retryingShortText() { return QString::fromUtf8("正在重试…"); }

void PlayerFailureNotice::setRetrying(bool retrying) {
    retrying_ = retrying;
    chooseText();
}

void PlayerFailureNotice::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    chooseText();
}

void PlayerFailureNotice::chooseText() {
    const QString full = retrying_ ? retryingFullText() : fullText();
    const bool fits = fontMetrics().horizontalAdvance(full) + 2 * kSideMargin <= width();
    setText(fits ? full : retrying_ ? retryingShortText() : shortText());
}

QByteArray playerFailureScript() {
    // Ruffle 0.6 raises no event for a failure: it replaces its player's content with an element
    // #panic in the player's (open) shadow root. The watch takes the whole player out of the page
    // as soon as that element appears, before the next paint, and reports the failure. The player
    // is made only when the client lets the page start it, so the watch waits for it to arrive. A
    // page with a movie and no player script (ruffle.js did not load) has failed at once.
    return QByteArray(R"JS("use strict";
(function () {
  var configElement = document.getElementById("player-config");
  var config = configElement ? JSON.parse(configElement.textContent) : {};
  if (!config.movie) return;
  function fail(player) {
    if (player) player.remove();
    document.title = "@FAILED@";
  }
  if (!window.RufflePlayer) { fail(null); return; }
  function watchPlayer(player) {
    if (!player.shadowRoot) { fail(player); return; }
    function panicked() { return player.shadowRoot.getElementById("panic") !== null; }
    if (panicked()) { fail(player); return; }
    var watch = new MutationObserver(function () {
      if (panicked()) { watch.disconnect(); fail(player); }
    });
    watch.observe(player.shadowRoot, { childList: true, subtree: true });
  }
  var present = document.querySelector("ruffle-player");
  if (present) { watchPlayer(present); return; }
  var arrival = new MutationObserver(function () {
    var player = document.querySelector("ruffle-player");
    if (player) { arrival.disconnect(); watchPlayer(player); }
  });
  arrival.observe(document.body, { childList: true });
})();
)JS").replace("@FAILED@", kPlayerFailedTitle);
}

void watchForPlayerFailure(QWebEnginePage* page) {
    if (!page->scripts().find(QLatin1String(kWatchName)).isEmpty()) return;
    QWebEngineScript watch;
    watch.setName(QLatin1String(kWatchName));
    watch.setInjectionPoint(QWebEngineScript::DocumentReady);
    watch.setWorldId(QWebEngineScript::MainWorld);
    // The player pages are frames of a stage page; a page without a movie's settings is left alone.
    watch.setRunsOnSubFrames(true);
    watch.setSourceCode(QString::fromUtf8(playerFailureScript()));
    page->scripts().insert(watch);
}

}  // namespace qm::qt
