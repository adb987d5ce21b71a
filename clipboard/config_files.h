// The "prefs" and "history" files in the "vantorylite" folder of the user
// configuration directory. Both hold little-endian binary records; both are
// created 0600 and replaced through a temporary file ("<name>.tmp") and a
// rename. Only regular files are read or replaced.
#pragma once

#include "clipboard_state.h"

#include <string>

// At most this many entries are written: the count is one byte.
const size_t maxSavedEntries = 255;

std::string configFolder();

// Start-up: fills clipboardSettings from the prefs file (defaults when absent).
void readPrefs();
// Writes clipboardSettings to the prefs file.
void writePrefs();
// Start-up: fills the history from the history file and points both slots at
// its newest entry.
void readHistory();
// Rewrites the history file from the history.
void writeHistory();

// The file formats, for the functions above and for tests.
// Overwrites the fields of settings that the file at path holds; an absent
// or unreadable file, or one that is no regular file, leaves the integers and
// sets the default key.
void readPrefsFile(const std::string &path, ClipboardSettings *settings);
std::string encodePrefs(const ClipboardSettings &settings);
// Entries up to the first damaged one; an empty history when unreadable.
// Invalid UTF-8 (and NUL bytes) in an entry become U+FFFD.
ClipboardHistory readHistoryFile(const std::string &path);
std::string encodeHistory(const ClipboardHistory &history);

// Replaces the file name in the config folder with bytes (mode 0600),
// creating the folder (0700) when needed. Logs a warning and keeps the old
// file on any failure, and when what stands at that name is no regular file.
bool writeConfigFile(const char *name, const std::string &bytes);
