/*
 * Finds out whether OpenGL runs on the processor and, if so, switches Qt Quick to its software
 * renderer. chooseWebViewDrawing reads the renderer's name through a short-lived context on an
 * offscreen surface and looks for known software names in it. The choice holds for the whole
 * process, so it has to come before the first Qt Quick window.
 */
#include "platform/qt/web/web_view_drawing.h"

#include <array>

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "core/log.h"

namespace qm::qt {
namespace {

// The name OpenGL gives its renderer, through the context every Qt OpenGL context shares (the
// application made it already); empty when there is no OpenGL at all.
QByteArray openGlRendererName() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared) return {};
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    QOpenGLContext context;
    context.setShareContext(shared);
    context.setFormat(shared->format());
    // A failure at any of these steps gives an empty name, the same answer as having no OpenGL.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // The name is copied while the context is still current, since the driver owns the string.
    QByteArray result(name ? name : "");
    context.doneCurrent();
    return result;
}

}  // namespace

bool isSoftwareRasteriser(std::string_view rendererName) {
    static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "Software Rasterizer",
                                                                  "SwiftShader", "GDI Generic"};
    // Part of the name is enough, in exact case: "llvmpipe (LLVM, 256 bits)" matches "llvmpipe".
    for (std::string_view software : kSoftware)
        if (rendererName.find(software) != std::string_view::npos) return true;
    return false;
}

void chooseWebViewDrawing() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) return;
    const QByteArray renderer = openGlRendererName();
    // An empty name matches no entry, so without a readable name Qt Quick keeps its own choice.
    if (!isSoftwareRasteriser(std::string_view(renderer.constData(), std::size_t(renderer.size())))) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    logMessage(LogLevel::Info, "web views: drawn by Qt Quick's software renderer (OpenGL is " +
                                   renderer.toStdString() + ", a software rasteriser)");
}

}  // namespace qm::qt
