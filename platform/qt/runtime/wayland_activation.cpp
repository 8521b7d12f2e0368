#include "platform/qt/runtime/wayland_activation.h"

#include <algorithm>
#include <cstring>

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include "core/log.h"
#include "xdg-activation-v1-client-protocol.h"

namespace qm::qt {
namespace {

// Round trips the program waits for at most: binding the global, then the token's answer.
constexpr int kRoundTripLimit = 4;

struct Session {
    xdg_activation_v1* activation = nullptr;
    QByteArray ownToken;
    bool tokenDone = false;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* session = static_cast<Session*>(data);
    if (session->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        session->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, std::min<uint32_t>(version, 1)));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

void onTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    auto* session = static_cast<Session*>(data);
    session->ownToken = QByteArray(token);
    session->tokenDone = true;
}

const xdg_activation_token_v1_listener kTokenListener{onTokenDone};

}  // namespace

bool activateWaylandWindow(QWindow& window, const QByteArray& token) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
    if (display == nullptr || surface == nullptr) return false;

    // The program's own queue on Qt's connection: Qt's events are not dispatched here, nor these
    // by Qt.
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    Session session;
    wl_registry_add_listener(registry, &kRegistryListener, &session);
    bool sent = false;
    if (wl_display_roundtrip_queue(display, queue) >= 0 && session.activation != nullptr) {
        QByteArray use = token;
        if (use.isEmpty()) {
            xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(session.activation);
            xdg_activation_token_v1_add_listener(request, &kTokenListener, &session);
            xdg_activation_token_v1_set_surface(request, surface);
            xdg_activation_token_v1_commit(request);
            for (int trip = 0; trip < kRoundTripLimit && !session.tokenDone; ++trip)
                if (wl_display_roundtrip_queue(display, queue) < 0) break;
            xdg_activation_token_v1_destroy(request);
            use = session.ownToken;
        }
        if (!use.isEmpty()) {
            xdg_activation_v1_activate(session.activation, use.constData(), surface);
            sent = true;
        }
        xdg_activation_v1_destroy(session.activation);
        wl_display_roundtrip_queue(display, queue);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    if (session.activation == nullptr) return false;
    logMessage(LogLevel::Info, std::string("window activation: xdg-activation ") +
                                   (sent ? (token.isEmpty() ? "with a token of the program's own" : "with the launcher's token")
                                         : "without a token (the compositor gave none)"));
    return true;
}

}  // namespace qm::qt
