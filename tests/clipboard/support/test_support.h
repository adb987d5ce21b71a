// Helpers shared by the clipboard manager's tests.
#pragma once

#include "clipboard_state.h"
#include "config_files.h"
#include "history.h"
#include "test_files.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

// The GLib warnings recordWarning took since a test cleared them.
inline std::vector<std::string> warnings;

inline void recordWarning(const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
    warnings.push_back(message);
}

inline std::vector<std::string> historyBytes()
{
    std::vector<std::string> out;
    for (const Text &t : clipboardHistory)
        out.push_back(*t);
    return out;
}

// A history set up directly, newest first; the slots point nowhere.
inline void setHistory(const std::vector<std::string> &texts)
{
    clipboardHistory.clear();
    for (const std::string &t : texts)
        clipboardHistory.push_back(makeText(t));
}

inline std::string historyPath()
{
    return configFolder() + "/history";
}

inline std::string prefsPath()
{
    return configFolder() + "/prefs";
}

// Back to the state at program start, with the poll timer armed.
inline void resetClipboardState()
{
    for (SelectionSlot *slot : {&clipboardSlot, &primarySlot}) {
        slot->text = nullptr;
        slot->ownedCopy = 0;
        slot->nonText = 0;
    }
    clipboardHistory.clear();
    clipboardSettings = ClipboardSettings();
    menuDirty = 1;
    armPollTimer();
    g_mkdir_with_parents(configFolder().c_str(), 0700);
    g_unlink(historyPath().c_str());
    g_unlink(prefsPath().c_str());
}
