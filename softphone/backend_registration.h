// Registration of the active account in pjsua, the online status it
// publishes, and the registration report, which the login button shows
// (login_button.h).
#pragma once

#include "pjsua.h"

extern "C" {

// 1 while a registration account exists in pjsua, else 0.
int backend_is_registered(void);
// Adds the active account to pjsua (which registers it); pjsua's status,
// PJ_ENOTFOUND without an active account.
pj_status_t backend_register(void);
// 1 while the registration account has a registrar; without one, pjsua
// sends no REGISTER and brings no report.
int backend_has_registrar(void);
// With the GDK lock, while registered: publishes the online status of the
// registration account and shows it logged in.
void backend_report_registered(void);
// Sets the registration account offline and removes it.
void backend_deregister(void);
// Takes the online status text into the presence note and publishes it
// while registered; pjsua's status, or 0 when not registered.
pj_status_t backend_state_set_online_status(void);

// The pjsua registration report; under the GDK lock it shows success or
// failure on the login button, and drops a refused account.
void backend_on_registration_state_change(pjsua_acc_id acc_id);
}
