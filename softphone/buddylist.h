// The friend tree: categories with their friends, each friend subscribed
// for presence through pjsua, and the four buttons that act on it.
// Everything here runs with the GDK lock held, except the presence callback.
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

// The pjsua side. A buddy's user data is a slice-allocated copy of its
// row's iterator, owned by the tree code and freed by buddylist_del.
int backend_register_buddy(const char *address, void *user_data);
void *backend_deregister_buddy(int buddy_id);
void backend_refresh_presence(int buddy_id);
// pjsua's presence callback is backend_on_buddy_state_change (backend.h).

void on_add_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_edit_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_remove_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_refresh_presence_clicked(GtkToolButton *button, gpointer user_data);
}
