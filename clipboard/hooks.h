// Functions the clipboard core calls that the dialogs and the key binder
// provide.
#pragma once

#include "keybinder.h"

// Dialogs.
void showPreferences();
void showAbout();
// Logs "primary - secondary" and runs a modal error dialog until it is closed.
void showErrorDialog(const char *primary, const char *secondary);
