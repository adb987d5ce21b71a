// The preferences dialog: one run (on_preferences_clicked, handlers.h), then
// its changes applied.
#pragma once

// Steps after the run: stores the shown account, trims the text settings,
// takes the ring tone and reconfigures the engine (a test calls them
// without running the dialog).
void apply_preferences_dialog(void);
