#pragma once
// The client's fonts: the Song face its layouts are measured in, whatever it is called here.
#include <QFont>

#include "platform/form.h"

namespace qm::qt {

// The family the forms name for their default font.
inline constexpr const char* kSongFamily = "宋体";
// 宋体 at 9 points on a 96 dpi desktop: 12 pixels per full-width character, 6 per blank. Pixel sizes
// keep the fixed layouts right at any screen resolution.
inline constexpr int kDefaultPixelSize = 12;

// Maps "宋体" and "SimSun" to the Song face installed on this machine (the real SimSun on Windows,
// AR PL UMing on Debian) and makes 宋体 at 12 pixels the application's default font.
// Call once after the QApplication exists.
void installClientFonts();

// The default control font: 宋体, 12 pixels, normal weight.
QFont defaultControlFont();

// A declared font; null gives the default control font.
QFont fontFor(const FontDecl* font);

}  // namespace qm::qt
