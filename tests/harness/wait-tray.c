/* Waits until the screen's system tray selection has an owner.
 * Exit 0 when it has one, 1 after the time limit (seconds, default 10). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    double limit = argc > 1 ? atof(argv[1]) : 10.0;
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "wait-tray: cannot open display\n");
        return 1;
    }
    char name[64];
    snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(dpy));
    Atom sel = XInternAtom(dpy, name, False);
    for (double waited = 0; waited < limit; waited += 0.05) {
        if (XGetSelectionOwner(dpy, sel) != None) {
            XCloseDisplay(dpy);
            return 0;
        }
        usleep(50000);
    }
    fprintf(stderr, "wait-tray: no tray after %.1f s\n", limit);
    XCloseDisplay(dpy);
    return 1;
}
