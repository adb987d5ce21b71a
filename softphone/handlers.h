// Operations that main calls and the GTK handlers that the main UI definition
// connects by name. Each subject keeps its declarations here until it has a
// header of its own, which is then included here instead.
#pragma once

#include <gtk/gtk.h>

// Settings file and UI helpers.
#include "account_editor.h"
#include "call_list.h"
#include "call_window.h"
#include "backend.h"
#include "backend_audio.h"
#include "backend_registration.h"
#include "preferences.h"
#include "settings.h"
#include "ui_helpers.h"

extern "C" {

// Friend tree and presence.
void buddylist_register_all(void);
void on_refresh_presence_clicked(GtkToolButton *button, gpointer user_data);
void on_add_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_edit_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_remove_buddy_clicked(GtkToolButton *button, gpointer user_data);
gboolean buddylist_refresh_presence(gpointer unused);

// Instant messages.
void on_message_buddy_clicked(GtkToolButton *button, gpointer user_data);
}
