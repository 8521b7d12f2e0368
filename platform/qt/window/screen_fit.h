#pragma once
// The declared windows have a fixed size in pixels of the desktop's scale. At a large scale on a
// small screen (2x on 1280 x 1024 leaves 640 x 512) the main window would run off the screen it
// opens on. The program then starts again at the largest scale, down to 1x, at which the window
// fits, through Qt's own scale setting (QT_SCALE_FACTOR, which multiplies the desktop's).
#include <optional>

#include <QPoint>
#include <QSize>

namespace qm::qt {

// The QT_SCALE_FACTOR with which a window of outerSize at position fits its screen, when the
// scale in effect lets it run off and a smaller one (not below 1x) helps; nothing otherwise. Needs
// the QGuiApplication.
std::optional<double> scaleFactorThatFits(QSize outerSize, QPoint position);

// Starts the program again in this process with QT_SCALE_FACTOR set to factor, once per start:
// false when it has already been started again for this, or when starting again failed.
bool restartAtScale(double factor, char** arguments);

// Once the application has taken its scale: puts the user's own QT_SCALE_FACTOR back, so that the
// programs the client starts (the system web browser) get the desktop's scale, not the fitted one.
void restoreScaleSetting();

}  // namespace qm::qt
