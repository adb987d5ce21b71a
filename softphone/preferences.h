// The preferences dialog: one run, then its changes applied.
#pragma once

#include <gtk/gtk.h>

extern "C" {

// Prepares the sound-device buttons, runs the dialog, stores the shown
// account, trims the text settings, takes the ring tone and reconfigures
// the engine.
void on_preferences_clicked(GtkToolButton *button, gpointer user_data);
}

// Steps after the run (a test calls them without running the dialog).
void apply_preferences_dialog(void);
