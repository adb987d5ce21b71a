/* grab_probe KEYSYM MODIFIERS: tries to grab the key on the root window as
 * a client of its own. Prints and exits 0 "free" when the server grants the
 * grab (released at once), 1 "taken" when it answers BadAccess, 2 on error. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static int refused;

static int on_error(Display *display, XErrorEvent *error)
{
    (void)display;
    if (error->error_code == BadAccess)
        refused = 1;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: grab_probe KEYSYM MODIFIERS\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    KeySym keysym = XStringToKeysym(argv[1]);
    if (!display || keysym == NoSymbol)
        return 2;
    KeyCode code = XKeysymToKeycode(display, keysym);
    unsigned modifiers = (unsigned)strtoul(argv[2], NULL, 0);
    if (code == 0)
        return 2;
    XSetErrorHandler(on_error);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    XCloseDisplay(display);
    puts(refused ? "taken" : "free");
    return refused;
}
