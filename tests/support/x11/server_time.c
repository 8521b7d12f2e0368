/* Prints the X server's time now, as a launcher takes it from the user's action that starts a
 * program (the _TIME part of a startup-notification id): a property change on a window of its own
 * comes back with the server's time stamp. */
#include <stdio.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "server_time: cannot open the display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    Atom name = XInternAtom(display, "QM_SERVER_TIME", False);
    unsigned char nothing = 0;
    XChangeProperty(display, window, name, XA_STRING, 8, PropModeReplace, &nothing, 0);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != PropertyNotify);
    printf("%lu\n", (unsigned long)event.xproperty.time);
    XCloseDisplay(display);
    return 0;
}
