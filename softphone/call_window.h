// The call window's controls: show/hide, hang-up, keypad, levels, hold,
// play, statistics, and the preferences dialog's ring-tone test. The
// handlers are in handlers.h.
#pragma once

#include <glib.h>

struct active_call;

extern "C" {
// Refreshes the statistics text of the call shown in the dialog; TRUE.
gboolean update_stats(struct active_call *record);
}

// Called as a record is removed: the statistics refresh stops using it.
void call_window_forget_call(const struct active_call *record);

// A level clamped to [0, 1].
double clamp_level(double value);
