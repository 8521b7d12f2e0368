#include "platform/qt/player/flash_player_view.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "core/log.h"
#include "platform/qt/player/player_failure.h"
#include "platform/qt/player/player_origin.h"
#include "platform/qt/player/player_page.h"
#include "platform/qt/player/player_stage.h"
#include "platform/qt/player/web_environment.h"

namespace qm::qt {

FlashPlayerView::FlashPlayerView(const FlashOptions& options, QWidget* parent) : QWidget(parent), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The movie plays on the stage under this control: clicks and the cursor are the stage's.
    if (parent) setAttribute(Qt::WA_TransparentForMouseEvents);
}

FlashPlayerView::~FlashPlayerView() { withdrawPublished(); }

void FlashPlayerView::withdrawPublished() {
    if (PlayerOrigin* origin = playerOrigin()) {
        origin->withdraw(page_);
        origin->withdraw(localFile_);
    }
    page_.clear();
    localFile_.clear();
}

// The error display: the player's frame is hidden and the notice stands in its place until the next
// movie. A movie played from a file (a banner, fetched at start) that cannot play shows nothing at
// all, as a banner that could not be fetched leaves an empty file: the player's place stays empty.
void FlashPlayerView::showFailure(bool retrying) {
    if (!loadFailed_) logMessage(LogLevel::Warning, "Flash player: " + movie_.toStdString() + " could not be loaded");
    loadFailed_ = true;
    if (stage_) stage_->layOutSoon();
    if (movieFromFile_) {
        emit movieFailed();
        return;
    }
    if (!failureNotice_) {
        failureNotice_ = new PlayerFailureNotice(this);
        layout()->addWidget(failureNotice_);
    }
    static_cast<PlayerFailureNotice*>(failureNotice_.data())->setRetrying(retrying);
    failureNotice_->show();
    failureNotice_->raise();  // over a stage inside this player
    emit movieFailed();
}

void FlashPlayerView::clearFailure() {
    loadFailed_ = false;
    if (failureNotice_) failureNotice_->hide();
    if (stage_) stage_->layOutSoon();
}

void FlashPlayerView::setMovie(const QString& movie) {
    movie_ = movie;
    clearFailure();
    PlayerOrigin* origin = playerOrigin();
    if (!origin) {
        if (!movie.trimmed().isEmpty())
            logMessage(LogLevel::Warning,
                       "Flash player: the web environment is not running; " + movie.toStdString() + " not played");
        return;
    }
    withdrawPublished();

    PlayerPageContent content{options_, {}, {}, origin->contentOrigin(), origin->siteRoot(), origin->base()};
    const QString trimmed = movie.trimmed();
    const QUrl address(trimmed);
    movieFromFile_ = false;
    if (trimmed.isEmpty()) {
        // No movie: an empty page stops whatever played.
    } else if (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https")) {
        content.movie = origin->siteAddress(address);
        if (content.movie.isEmpty())
            logMessage(LogLevel::Warning,
                       "Flash player: " + trimmed.toStdString() + " is not on the content site; not played");
    } else {
        const QString path = address.isLocalFile() ? address.toLocalFile() : trimmed;
        movieFromFile_ = true;
        // An empty file (a banner that could not be fetched) plays nothing and costs no player.
        if (QFileInfo(path).size() > 0) {
            localFile_ = origin->publishFile(path);
            content.movie = localFile_;
        } else {
            showFailure();
        }
    }
    if (content.movie.isEmpty() && !stage_) return;  // nothing plays, nothing to stop
    if (!stage_) stage_ = PlayerStage::of(this);
    if (!stage_) return;
    // A movie's relative addresses resolve against its own folder.
    content.base = content.movie.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment);
    page_ = origin->publishPage(playerPageHtml(content));
    stage_->play(this, page_);
}

}  // namespace qm::qt
