// Starting tolvo's engine in a GTK test.
#pragma once

#include <string>

#include "app_state.h"
#include "backend_start.h"
#include "gtk_pump.h"

// Sets the UI's engine settings for a test on loopback: SIP on port and
// TLS on port + 1 (reserved by the caller), TCP off, a quiet log, 16 kHz.
inline void set_loopback_engine_settings(int port)
{
    gtk_entry_set_text(tolvo_state->sip_port, std::to_string(port).c_str());
    gtk_toggle_button_set_active(tolvo_state->disable_tcp, TRUE);
    gtk_range_set_value(GTK_RANGE(tolvo_state->loglevel_scaler), 1);
    gtk_combo_box_set_active(tolvo_state->sampling_rate, 1);
}

// Starts the engine from the settings in the UI as main does, without the
// GDK lock (taken again after); backend_start's result.
inline int start_engine()
{
    int result = 0;
    without_gdk_lock([&result] { result = backend_start(); });
    return result;
}
