#pragma once
// How the web views reach the window. Each web view is a Qt Quick scene inside the widget window.
// With a graphics processor, Qt Quick draws the scenes and composes the window with it, and that
// costs next to nothing. Without one, OpenGL is a software rasteriser (Mesa's llvmpipe, Windows'
// GDI Generic), and composing the whole 800 x 600 window through it for every frame of any view
// (each banner animates) cost about 40 % of a core with the window merely shown. Qt Quick's
// software renderer then does the same job far more cheaply: the engine hands it finished frames,
// only the changed parts of the window are redrawn, and nothing goes through the rasteriser.
#include <string_view>

namespace qm::qt {

// True for an OpenGL renderer name that stands for drawing on the processor, not a graphics device.
bool isSoftwareRasteriser(std::string_view rendererName);

// Chooses Qt Quick's software renderer for the web views when OpenGL is a software rasteriser,
// unless the user chose a Qt Quick backend (QT_QUICK_BACKEND, QSG_RHI_BACKEND). Call after the
// application object exists and before the first web view or profile.
void chooseWebViewDrawing();

}  // namespace qm::qt
