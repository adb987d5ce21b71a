// The login button of the main window, the progress window shown while
// logging in, and the online status entry. Everything here runs with the
// GDK lock held.
#pragma once

#include <gtk/gtk.h>

extern "C" {

// Shows the logged-in (1) or logged-out (0) state on the login button and
// hides the progress window.
void update_registration_status(int logged_in);

// Pulses the progress bar while the progress window shows; FALSE once it
// is hidden, which ends the timer.
gboolean pulse_progress_bar(gpointer unused);

// The button's handler (handlers.h); main runs it at start-up too, when
// auto-register is set.
void on_registration_clicked(GtkToolButton *button, gpointer user_data);
}

// The registration account is in use: shows the login button logged in and
// the account on the status bar.
void show_logged_in(void);
