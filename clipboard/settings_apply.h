// What the preferences dialog's Apply runs, in this order:
//   releaseHotKey(); <read the widgets into clipboardSettings>;
//   writePrefs() (config_files.h); applySettings();
#pragma once

// Unbinds the hot key of the current keyCombination.
void releaseHotKey();
// Puts new settings into force: marks the menu for rebuilding, trims the
// history (the file is not rewritten), binds the hot key, renews the tooltip.
void applySettings();
