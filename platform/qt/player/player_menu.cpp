/*
 * Pops up the player's context menu in two steps: a script asks the page for the player's state,
 * and the answer's callback builds the menu to match. The play and pause entries each run a
 * further script on the player, while the restart entry calls the function the caller passed in.
 */
#include "platform/qt/player/player_menu.h"

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qm::qt {

namespace {

// The player element's interface lives in the page's own world. The answer: "playing", "paused",
// or "none" while no movie is loaded (ready state 2 is "loaded").
QString playerStateScript(const QString& player) {
    // The player text is pasted in as an expression, not as a quoted string, and evaluated once
    // into p.
    return QStringLiteral("(function () { var p = %1;"
                          " if (!p || p.readyState !== 2) return 'none';"
                          " return p.isPlaying ? 'playing' : 'paused'; })()")
        .arg(player);
}

// The expression is evaluated afresh at the click, so a player removed while the menu was open is
// skipped.
void runOnPlayer(const QPointer<QWebEngineView>& view, const QString& player, const char* call) {
    if (!view) return;
    view->page()->runJavaScript(
        QStringLiteral("(function () { var p = %1; if (p) p.%2(); })()").arg(player, QLatin1String(call)));
}

}  // namespace

void showPlayerMenu(QWebEngineView* view, const QString& player, const QPoint& globalPos, std::function<void()> restart) {
    if (view == nullptr) return;
    // The answer comes later, when the view may already be destroyed; the QPointer then reads null
    // and no menu is made.
    const QPointer<QWebEngineView> guarded(view);
    view->page()->runJavaScript(playerStateScript(player), [guarded, player, globalPos, restart](const QVariant& answer) {
        if (!guarded) return;
        const QString state = answer.toString();
        auto* menu = new QMenu(guarded);
        menu->setObjectName(QStringLiteral("playerMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* play = menu->addAction(QStringLiteral("播放"));
        play->setEnabled(state == QLatin1String("paused"));
        QObject::connect(play, &QAction::triggered, menu, [guarded, player] { runOnPlayer(guarded, player, "play"); });
        QAction* pause = menu->addAction(QStringLiteral("暂停"));
        pause->setEnabled(state == QLatin1String("playing"));
        QObject::connect(pause, &QAction::triggered, menu, [guarded, player] { runOnPlayer(guarded, player, "pause"); });
        menu->addSeparator();
        QAction* again = menu->addAction(QStringLiteral("从头播放"));
        // An empty restart function must leave the entry disabled, because calling an empty
        // std::function throws.
        again->setEnabled(state != QLatin1String("none") && restart != nullptr);
        QObject::connect(again, &QAction::triggered, menu, [restart] { restart(); });
        menu->popup(globalPos);
    });
}

}  // namespace qm::qt
