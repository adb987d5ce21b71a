// What the engine's source files share among themselves.
#pragma once

// Base SIP port from its entry: 5060 unless the leading number is 1 to 65533.
int backend_sip_port(const char *text);
// Call limit from its entry: 4 below 1, at most 32.
int backend_max_calls(const char *text);

// End of a successful start: from here on main stops the engine holding the
// GDK lock, and callbacks may be waiting for that lock.
void backend_mark_running(void);

// With the GDK lock: the registration account is in use; shows the login
// button logged in and the account on the status bar.
void show_logged_in(void);
