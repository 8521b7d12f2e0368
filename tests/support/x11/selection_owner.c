/* Prints the window that owns an X selection, in hex, or 0x0 when nobody owns it. A notification
 * area is running once someone owns _NET_SYSTEM_TRAY_S<screen>.
 *
 * Usage: selection_owner SELECTION-NAME   (the display comes from $DISPLAY) */
#include <stdio.h>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s SELECTION-NAME\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "selection_owner: cannot open the display\n");
        return 2;
    }
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, argv[1], False));
    printf("0x%lx\n", (unsigned long)owner);
    XCloseDisplay(display);
    return 0;
}
