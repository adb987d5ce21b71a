// The clipboard manager's shared records: the two selection slots, the
// history list and the settings. All of them are file-scope state of the
// program, used on the GTK thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

// An immutable text shared between the history, the slots and the items of
// the current history menu; it lives while any of them holds it. Identity
// (the pointer) tells the CLIPBOARD entry apart from an equal text.
using Text = std::shared_ptr<const std::string>;

inline Text makeText(std::string bytes)
{
    return std::make_shared<const std::string>(std::move(bytes));
}

struct SelectionSlot {
    GtkClipboard *clipboard = nullptr;
    Text text;          // last text seen on the selection or put there; none at start
    int ownedCopy = 0;  // 1: text is a private copy made by clearHistory
    int nonText = 0;    // 1: at the last poll the owner offered content but no text
};

// Newest first.
using ClipboardHistory = std::vector<Text>;

struct ClipboardSettings {
    int historyLength = 20;
    int itemLength = 35;
    int usePrimary = 1;
    int useClipboard = 1;
    int markDefault = 1;
    int saveHistory = 1;
    std::string keyCombination = "<Ctrl><Alt>c";
};

extern SelectionSlot clipboardSlot;
extern SelectionSlot primarySlot;
extern ClipboardHistory clipboardHistory;
extern ClipboardSettings clipboardSettings;

// Set by every change of the history, of a slot's nonText, of the CLIPBOARD
// slot's text object or of a setting; cleared when the menu is rebuilt.
extern int menuDirty;

extern const char *const defaultKeyCombination;

// The CLIPBOARD entry is the history entry that is the very text object the
// CLIPBOARD slot refers to.
inline bool isClipboardEntry(const Text &entry)
{
    return entry && entry == clipboardSlot.text;
}
