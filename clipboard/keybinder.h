// Global hot keys: passive key grabs on the X root window.
#pragma once

#include <glib.h>

#include <string>

// Called with the binding's own key string and its user data.
typedef void (*HotKeyHandler)(const char *keyString, gpointer userData);

// One grabbed key combination.
struct KeyBinding {
    HotKeyHandler handler = nullptr;
    gpointer userData = nullptr;  // not owned
    std::string keyString;        // private copy; unbindHotKey compares it
    guint32 keyCode = 0;          // 0 when the keyboard has no key for the keysym
    guint32 modifiers = 0;        // real X modifier mask
};

// Finds the lock masks, installs the root-window filter and follows keymap
// changes. Once, after gtk_init and before the first bindHotKey.
void initHotKeys();

// Grabs the key of keyString for every lock combination and calls handler at
// each press. A string that does not parse, names no key, has no key code
// or whose grab the server refuses binds nothing; a refused grab and a
// string without a key are logged as warnings.
void bindHotKey(const char *keyString, HotKeyHandler handler, gpointer userData);

// Ungrabs and forgets the newest binding with this exact key string and
// handler; nothing when there is none.
void unbindHotKey(const char *keyString, HotKeyHandler handler);

// The real masks of the three locks found by initHotKeys (0 when no
// modifier row carries that lock).
guint32 numLockMask();
guint32 capsLockMask();
guint32 scrollLockMask();
