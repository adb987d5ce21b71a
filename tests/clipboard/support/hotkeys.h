// For the tests that bind keys on a private X server: GTK and the key
// binder up for a suite, and a second X client that tries grabs.
// gtest comes before Xlib, whose None macro it cannot take.
#pragma once

#include <gtest/gtest.h>

#include "keybinder.h"
#include "test_support.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

// For SetUpTestSuite: GTK on the display, the key binder up, GLib's
// warnings recorded into warnings.
inline void startHotKeys()
{
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "no X display";
    initHotKeys();
    g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, recordWarning, nullptr);
}

// A second X client on the same display.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    // Whether this client may grab keysym with the modifiers; a granted grab
    // is kept when keep is set, released otherwise.
    bool tryGrab(KeySym keysym, unsigned modifiers, bool keep = false)
    {
        return tryGrabCode(XKeysymToKeycode(display_, keysym), modifiers, keep);
    }
    bool tryGrabCode(KeyCode code, unsigned modifiers, bool keep = false)
    {
        gdk_flush();  // what the main loop would send before it waits
        XSync(display_, False);
        refused_ = false;
        XErrorHandler old = XSetErrorHandler(onError);
        XGrabKey(display_, code, modifiers, DefaultRootWindow(display_), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(display_, False);
        bool granted = !refused_;
        if (granted && !keep) {
            XUngrabKey(display_, code, modifiers, DefaultRootWindow(display_));
            XSync(display_, False);
        }
        XSetErrorHandler(old);
        return granted;
    }
    Display *display() const { return display_; }

private:
    static int onError(Display *, XErrorEvent *error)
    {
        if (error->error_code == BadAccess)
            refused_ = true;
        return 0;
    }
    inline static bool refused_ = false;
    Display *display_;
};
