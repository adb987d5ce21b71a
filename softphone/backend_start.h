// Engine start-up from the preference widgets, and re-applying the two
// settings that change while the program runs.
#pragma once

extern "C" {

// Creates backend_state and starts pjsua with the callbacks of every engine
// subject. Returns 1 when pjsua runs, 0 when start-up stopped (backend_stop
// releases what was made either way).
int backend_start(void);

// Re-applies the sound devices and the console log level; -1 without an
// engine, else 0.
int backend_reconfigure(void);
}

// Base SIP port from its entry: 5060 unless the leading number is 1 to 65533.
int backend_sip_port(const char *text);
// Call limit from its entry: 4 below 1, at most 32.
int backend_max_calls(const char *text);
