// The notification-area icon, the history menu and the action menu.
#pragma once

#include "clipboard_state.h"

#include <gtk/gtk.h>

extern const char *const iconPath;

// Loads the icon once; on failure shows the error dialog and exits with 1.
void createStatusIcon();
// Loads the icon file; on failure shows the error dialog and exits with 1.
GdkPixbuf *loadIconOrExit();
void updateTooltip();
void buildActionMenu();
void buildHistoryMenu();
GtkWidget *addHistoryItem(const Text &text);
void onHotKey(const char *keyString, void *userData);

GtkWidget *historyMenuWidget();
GtkWidget *actionMenuWidget();
// The text an item of the history menu stands for (none for "(Binary Data)"
// and items without text).
Text historyItemText(GtkWidget *item);
