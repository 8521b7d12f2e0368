/*
 * Asks the compositor for its globals over Qt's connection and looks for one interface name: the
 * registry listener marks a match in a stack-held Search while a single blocking roundtrip
 * delivers the announcements.
 */
#include "platform/qt/host/wayland_globals.h"

#include <cstring>

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

namespace qm::qt {
namespace {

struct Search {
    const char* interface;
    bool found = false;
};

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* search = static_cast<Search*>(data);
    if (std::strcmp(interface, search->interface) == 0) search->found = true;
}

// Must exist although it does nothing: libwayland aborts on a null listener entry.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener{onGlobal, onGlobalRemove};

}  // namespace

std::optional<bool> waylandCompositorOffers(const char* interface) {
    if (!runsOnWayland()) return std::nullopt;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (display == nullptr) return std::nullopt;
    // A queue of the program's own, so that Qt's events are neither dispatched here nor these by Qt.
    wl_event_queue* queue = wl_display_create_queue(display);
    // The registry inherits the wrapper's queue at creation, so no announcement can land in Qt's
    // queue first.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    Search search{interface};
    wl_registry_add_listener(registry, &kListener, &search);
    // Current globals arrive before the roundtrip's reply, so found is final here; a negative
    // result means unknown, not absent.
    const bool asked = wl_display_roundtrip_queue(display, queue) >= 0;
    // Proxies go before their queue; the display stays open, being Qt's.
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    if (!asked) return std::nullopt;
    return search.found;
}

}  // namespace qm::qt
