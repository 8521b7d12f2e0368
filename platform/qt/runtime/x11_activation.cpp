/*
 * Asks the X11 window manager to activate a window, over Qt's own XCB connection. A zero time
 * leaves the request to Qt; any other goes first into a window property, then into a client
 * message. True means the request was made, not that the window became active.
 */
#include "platform/qt/runtime/x11_activation.h"

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

namespace qm::qt {
namespace {

// Waits for the server's reply. The 0 has the server create a name it does not know yet, so
// XCB_ATOM_NONE means the request failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

}  // namespace

bool activateX11Window(QWindow& window, quint32 userTime) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return false;
    if (userTime == 0) {
        window.requestActivate();  // Qt's own request, with its last event time
        return true;
    }
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (active == XCB_ATOM_NONE || screen == nullptr) return false;
    // The window's own user time first: a window manager compares the request with it.
    const xcb_atom_t userTimeAtom = atom(connection, "_NET_WM_USER_TIME");
    if (userTimeAtom != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), userTimeAtom,
                            XCB_ATOM_CARDINAL, 32, 1, &userTime);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = active;
    message.data.data32[0] = 1;  // source: an application
    message.data.data32[1] = userTime;
    message.data.data32[2] = XCB_NONE;
    // Sent to the root window with the substructure masks, since that is where a window manager
    // listens.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb queues requests in a buffer; unflushed, the message could sit there until later traffic
    // pushes it out.
    xcb_flush(connection);
    return true;
}

}  // namespace qm::qt
