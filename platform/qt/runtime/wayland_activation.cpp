/*
 * Speaks xdg-activation and listens to the seat over Qt's Wayland connection, but on separate
 * event queues. Registry callbacks bind the globals during a first round trip, and later ones
 * bring replies into plain structs that the listeners fill. The input watch keeps its queue for
 * its lifetime and records input serials. Such a serial goes to waylandTokenForUserAction, and a
 * token goes to activateWaylandWindow; each of these blocks for a few round trips on a temporary
 * queue and takes down its proxies before that queue.
 */
#include "platform/qt/runtime/wayland_activation.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include "core/log.h"
#include "platform/qt/host/wayland_globals.h"
#include "xdg-activation-v1-client-protocol.h"

namespace qm::qt {
namespace {

// Round trips the program waits for at most: binding the global, then the token's answer.
constexpr int kRoundTripLimit = 4;

// The listeners write here through their data pointer, so it must outlive the proxies that carry
// it; the callers keep it on the stack and destroy those proxies before returning.
struct Session {
    xdg_activation_v1* activation = nullptr;
    QByteArray ownToken;
    // Kept apart from ownToken so that an empty answer still ends the wait.
    bool tokenDone = false;
};

// Runs once for each global the compositor announces and binds the first xdg_activation_v1. The
// new proxy inherits the registry's queue, so its events stay away from Qt's.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* session = static_cast<Session*>(data);
    if (session->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        session->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, std::min<uint32_t>(version, 1)));
}

// libwayland aborts when an event meets a null handler, so events of no interest get empty bodies,
// here and in the input tables below.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

void onTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    auto* session = static_cast<Session*>(data);
    // Copies the text, since the string belongs to the event and is gone once the handler returns.
    session->ownToken = QByteArray(token);
    session->tokenDone = true;
}

const xdg_activation_token_v1_listener kTokenListener{onTokenDone};

// Qt's connection to the compositor; null on another platform.
wl_display* qtDisplay() {
    if (!runsOnWayland()) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    // The display stays Qt's: code here puts queues and proxies on it but never disconnects it.
    return native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

// A queue of the program's own on Qt's connection, with the registry seen through it: Qt's events
// are not dispatched here, nor these by Qt.
struct OwnQueue {
    explicit OwnQueue(wl_display* display) : display(display) {
        queue = wl_display_create_queue(display);
        // The wrapper puts the registry on this queue from its creation. Asked of the plain
        // display, the registry would start on the default queue, and its first events could be
        // dispatched there before it was moved.
        wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        registry = wl_display_get_registry(wrapped);
    }
    // Proxies go before the queue they are attached to. Whatever else was bound through the
    // registry must be destroyed by its owner before this runs.
    ~OwnQueue() {
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        wl_event_queue_destroy(queue);
    }
    OwnQueue(const OwnQueue&) = delete;
    OwnQueue& operator=(const OwnQueue&) = delete;
    // Blocks until the compositor has handled everything sent so far, running this queue's
    // handlers on the calling thread; false means the connection failed.
    bool roundTrip() { return wl_display_roundtrip_queue(display, queue) >= 0; }

    wl_display* display;
    wl_event_queue* queue = nullptr;
    wl_display* wrapped = nullptr;
    wl_registry* registry = nullptr;
};

// The seat and xdg-activation globals, bound on a queue.
struct Globals {
    wl_seat* seat = nullptr;
    xdg_activation_v1* activation = nullptr;
};

void onSeatOrActivation(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    // The first seat announced wins. Version 5 is the newest whose events the listener tables
    // below cover: an offer of 9 is bound at 5, an offer of 3 at 3. Raising the cap needs handlers
    // for the newer events first.
    if (globals->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<uint32_t>(version, 5)));
    if (globals->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        globals->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, std::min<uint32_t>(version, 1)));
}

const wl_registry_listener kGlobalsListener{onSeatOrActivation, onGlobalRemove};

// A seat bound at a version without release is only destroyed on this side.
void releaseSeat(wl_seat* seat) {
    if (seat == nullptr) return;
    if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION) wl_seat_release(seat);
    else wl_seat_destroy(seat);
}

}  // namespace

// ----- The user's last action

struct WaylandInputWatch::Parts {
    explicit Parts(wl_display* display) : own(display) {}
    OwnQueue own;
    Globals globals;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    // The latest noted event overwrites the one before; 0 means none yet.
    quint32 serial = 0;
};

namespace {

// The cast relies on the keyboard and pointer listeners being registered with the Parts as their
// data.
void note(void* data, uint32_t serial) { static_cast<WaylandInputWatch::Parts*>(data)->serial = serial; }

// The receiver owns the descriptor, so each keymap would leak one if it were not closed.
void keyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { ::close(fd); }
// Gaining the focus counts as an action, so a serial can be there before any key is pressed.
void keyboardEnter(void* data, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) { note(data, serial); }
void keyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void keyboardKey(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
    // Releases are passed over: a press with serial 41 and its release with 42 leave 41 stored.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) note(data, serial);
}
void keyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void keyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener{keyboardKeymap, keyboardEnter, keyboardLeave, keyboardKey,
                                             keyboardModifiers, keyboardRepeat};

// Unlike keyboard focus, a pointer merely entering the window leaves the serial alone.
void pointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void pointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) note(data, serial);
}
void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener{pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
                                           pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete};

// Sent after the seat is bound and again when its devices change; the null checks keep a repeated
// announcement from creating a second keyboard or pointer.
void seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* parts = static_cast<WaylandInputWatch::Parts*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && parts->keyboard == nullptr) {
        parts->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(parts->keyboard, &kKeyboardListener, parts);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && parts->pointer == nullptr) {
        parts->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(parts->pointer, &kPointerListener, parts);
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener{seatCapabilities, seatName};

}  // namespace

// Two round trips, because the second depends on the first: one binds the seat, the next delivers
// its capabilities, whose handler creates the keyboard and pointer. The events of those two come
// later, through poll().
WaylandInputWatch::WaylandInputWatch() {
    wl_display* display = qtDisplay();
    // parts_ stays null off Wayland, and the other methods test for that.
    if (display == nullptr) return;
    parts_ = new Parts(display);
    wl_registry_add_listener(parts_->own.registry, &kGlobalsListener, &parts_->globals);
    // Parts is kept even on this early return; lastSerial() then gives 0 and the destructor still
    // cleans up.
    if (!parts_->own.roundTrip() || parts_->globals.seat == nullptr) return;
    wl_seat_add_listener(parts_->globals.seat, &kSeatListener, parts_);
    parts_->own.roundTrip();  // the seat's capabilities, and with them the keyboard and pointer
}

// The keyboard, pointer, seat and activation proxies live on the queue inside Parts, so they go
// first; deleting Parts then destroys the queue.
WaylandInputWatch::~WaylandInputWatch() {
    if (parts_ == nullptr) return;
    if (parts_->keyboard != nullptr) {
        if (wl_keyboard_get_version(parts_->keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) wl_keyboard_release(parts_->keyboard);
        else wl_keyboard_destroy(parts_->keyboard);
    }
    if (parts_->pointer != nullptr) {
        if (wl_pointer_get_version(parts_->pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) wl_pointer_release(parts_->pointer);
        else wl_pointer_destroy(parts_->pointer);
    }
    releaseSeat(parts_->globals.seat);
    if (parts_->globals.activation != nullptr) xdg_activation_v1_destroy(parts_->globals.activation);
    delete parts_;
}

// Neither reads the socket nor blocks: it runs the handlers only for events that another reader of
// the connection has already sorted into this queue.
void WaylandInputWatch::poll() {
    // What Qt's reading of the connection has queued here since.
    if (parts_ != nullptr) wl_display_dispatch_queue_pending(parts_->own.display, parts_->own.queue);
}

quint32 WaylandInputWatch::lastSerial() {
    // Presses already queued must count, or the serial returned could be an older one.
    poll();
    return parts_ != nullptr ? parts_->serial : 0;
}

// The serial was noted on the watch's queue, but the request must name a seat along with it, so
// the seat is bound afresh here.
QByteArray waylandTokenForUserAction(quint32 serial) {
    wl_display* display = qtDisplay();
    if (display == nullptr || serial == 0) return {};
    OwnQueue own(display);
    Globals globals;
    wl_registry_add_listener(own.registry, &kGlobalsListener, &globals);
    QByteArray token;
    if (own.roundTrip() && globals.seat != nullptr && globals.activation != nullptr) {
        Session session;
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(globals.activation);
        xdg_activation_token_v1_add_listener(request, &kTokenListener, &session);
        // The serial, seat and app id must be set before the commit, which asks for the token on
        // the strength of them.
        xdg_activation_token_v1_set_serial(request, serial, globals.seat);
        xdg_activation_token_v1_set_app_id(request, QGuiApplication::desktopFileName().toUtf8().constData());
        xdg_activation_token_v1_commit(request);
        // Ends on the trip that brings the token. A compositor that answers the trips but holds
        // back the token costs four of them, and the result is then empty. The trip that bound the
        // globals is not counted.
        for (int trip = 0; trip < kRoundTripLimit && !session.tokenDone; ++trip)
            if (!own.roundTrip()) break;
        xdg_activation_token_v1_destroy(request);
        token = session.ownToken;
    }
    releaseSeat(globals.seat);
    if (globals.activation != nullptr) xdg_activation_v1_destroy(globals.activation);
    // Sends the destroy requests out and takes in events still bound for this queue before it
    // goes.
    own.roundTrip();
    return token;
}

// True means that the compositor has xdg-activation, even when no token came and no activation was
// sent; the log line tells these cases apart.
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
        // Only an empty token costs the extra trips; a given one is used as it is, without
        // checking whether the compositor still accepts it.
        if (use.isEmpty()) {
            xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(session.activation);
            xdg_activation_token_v1_add_listener(request, &kTokenListener, &session);
            // No input serial is at hand here, so the request names the window's surface instead.
            xdg_activation_token_v1_set_surface(request, surface);
            xdg_activation_token_v1_commit(request);
            for (int trip = 0; trip < kRoundTripLimit && !session.tokenDone; ++trip)
                if (wl_display_roundtrip_queue(display, queue) < 0) break;
            xdg_activation_token_v1_destroy(request);
            use = session.ownToken;
        }
        if (!use.isEmpty()) {
            // This request has no reply: sent records that it went out, not that the window came
            // forward.
            xdg_activation_v1_activate(session.activation, use.constData(), surface);
            sent = true;
        }
        xdg_activation_v1_destroy(session.activation);
        // Pushes the activation out before returning instead of leaving it for Qt's next flush.
        wl_display_roundtrip_queue(display, queue);
    }
    // The same order as in ~OwnQueue: registry, wrapper, then the queue they use.
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    // Only tells whether the global was found; the object itself was destroyed above and takes no
    // more requests.
    if (session.activation == nullptr) return false;
    logMessage(LogLevel::Info, std::string("window activation: xdg-activation ") +
                                   (sent ? (token.isEmpty() ? "with a token of the program's own" : "with the token it was given")
                                         : "without a token (the compositor gave none)"));
    return true;
}

}  // namespace qm::qt
