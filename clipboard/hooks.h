// Functions the clipboard core calls that the dialogs and the key binder
// provide.
#pragma once

// Dialogs.
void showPreferences();
void showAbout();
// Logs "primary - secondary" and runs a modal error dialog until it is closed.
void showErrorDialog(const char *primary, const char *secondary);

// Global hot key.
typedef void (*HotKeyHandler)(const char *keyString, void *userData);
void initHotKeys();
void bindHotKey(const char *keyString, HotKeyHandler handler, void *userData);
void unbindHotKey(const char *keyString, HotKeyHandler handler);
