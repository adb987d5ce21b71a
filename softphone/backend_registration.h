// Registration of the active account, the online status it publishes, and
// the login button with its progress window.
#pragma once

#include <gtk/gtk.h>

#include "pjsua.h"

extern "C" {

// 1 while a registration account exists in pjsua, else 0.
int backend_is_registered(void);
// Adds the active account to pjsua (which registers it); pjsua's status,
// PJ_ENOTFOUND without an active account.
pj_status_t backend_register(void);
// Sets the registration account offline and removes it.
void backend_deregister(void);
// Takes the online status text into the presence note and publishes it
// while registered; pjsua's status, or 0 when not registered.
pj_status_t backend_state_set_online_status(void);

// The pjsua registration report.
void backend_on_registration_state_change(pjsua_acc_id acc_id);

// Shows the logged-in (1) or logged-out (0) state on the login button and
// hides the progress window.
void update_registration_status(int logged_in);
gboolean pulse_progress_bar(gpointer unused);

void on_registration_clicked(GtkToolButton *button, gpointer user_data);
void on_apply_online_status_clicked(GtkButton *button, gpointer user_data);
}
