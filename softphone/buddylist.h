// The friend tree: categories with their friends, each friend subscribed
// for presence through the engine (backend_buddies.h). Everything here runs
// with the GDK lock held.
#pragma once

#include <gtk/gtk.h>

extern "C" {

// Sets iter on the first category row named name (byte for byte), appending
// a category row with only its name when there is none. Returns iter.
GtkTreeIter *find_category(GtkTreeIter *iter, const char *name);

// Adds a friend row under the category and subscribes it.
void buddylist_add(const char *nick, const char *address, const char *category);

// Ends the friend's subscription and removes its row, and the category row
// when it has no friend left.
void buddylist_del(GtkTreeIter *buddy);

// Subscribes every friend of the tree (start-up).
void buddylist_register_all(void);

// Asks pjsua to update the presence of every subscribed friend. Returns
// FALSE, so a timer that calls it runs once.
gboolean buddylist_refresh_presence(gpointer unused);

// Writes a presence report into the friend's row and the category's icon.
void buddyview_set_online_status(GtkTreeIter *buddy, int online, const char *text);
}
