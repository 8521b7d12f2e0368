/* Asks a top-level window to close the way a window manager does when the user clicks the close
 * box: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The window stays alive unless its
 * owner decides to close it (xdotool windowclose, by contrast, destroys it outright).
 *
 * Usage: send_close_request WINDOW-ID   (decimal or 0x hex; the display comes from $DISPLAY)
 * Exit code 0 once the message is sent, 1 when the window does not take WM_DELETE_WINDOW or does
 * not exist, 2 on bad usage or no display. */
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

static int x_error_seen = 0;

static int note_x_error(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    x_error_seen = 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    char* end = NULL;
    const unsigned long window = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        fprintf(stderr, "send_close_request: bad window id %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "send_close_request: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(note_x_error);

    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

    /* A window manager only sends the message to windows that list it in WM_PROTOCOLS. */
    Atom* listed = NULL;
    int count = 0;
    int takes_delete = 0;
    if (XGetWMProtocols(display, (Window)window, &listed, &count)) {
        for (int i = 0; i < count; ++i) takes_delete |= listed[i] == delete_window;
        XFree(listed);
    }
    if (x_error_seen || !takes_delete) {
        fprintf(stderr, "send_close_request: window 0x%lx %s\n", window,
                x_error_seen ? "does not exist" : "does not take WM_DELETE_WINDOW");
        XCloseDisplay(display);
        return 1;
    }

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)delete_window;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, (Window)window, False, NoEventMask, &event);
    XSync(display, False);
    const int failed = x_error_seen;
    XCloseDisplay(display);
    if (failed) {
        fprintf(stderr, "send_close_request: sending to 0x%lx failed\n", window);
        return 1;
    }
    return 0;
}
