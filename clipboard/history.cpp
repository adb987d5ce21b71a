/*
 * Polls the enabled selections, puts new texts at the front of the history and takes over a
 * selection that no longer answers. A timer fires once, runs a pass over the slots, and the pass
 * arms the next timer. A new text goes into its slot, then into the history, which is trimmed and,
 * if so configured, written to disk. Changes that the menu must show set menuDirty.
 */
#include "history.h"

#include "config_files.h"
#include "selection_source.h"

#include <algorithm>

SelectionSlot clipboardSlot;
SelectionSlot primarySlot;
ClipboardHistory clipboardHistory;
int menuDirty = 1;

namespace {

const guint pollInterval = 500;
// 0 means that no timer is pending.
guint pollTimer = 0;
// Counts sources rather than ids: arming raises it, and the destroy notification lowers it whether
// the source was removed or ended by itself.
int livePollTimers = 0;

gboolean onPollTimer(gpointer)
{
    // This source ends when the handler returns; it is no longer the pending one.
    pollTimer = 0;
    pollSelections();
    return G_SOURCE_REMOVE;
}

void pollTimerGone(gpointer)
{
    --livePollTimers;
}

bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &s, const std::string &suffix)
{
    // The size check keeps the subtraction from wrapping when s is the shorter string.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

void armPollTimer()
{
    cancelPollTimer();
    ++livePollTimers;
    pollTimer = g_timeout_add_full(G_PRIORITY_DEFAULT, pollInterval, onPollTimer, nullptr,
                                   pollTimerGone);
}

void cancelPollTimer()
{
    if (pollTimer) {
        g_source_remove(pollTimer);
        pollTimer = 0;
    }
}

int pendingPollTimers()
{
    return livePollTimers;
}

void initSelections()
{
    clipboardSlot.clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    primarySlot.clipboard = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
}

void pollSelections()
{
    // The waits run nested main loops, in which a pending timer could start a second pass inside
    // this one. Hence it is cancelled first and armed again last.
    cancelPollTimer();
    if (clipboardSettings.useClipboard)
        pollSelection(clipboardSlot);
    if (clipboardSettings.usePrimary)
        pollSelection(primarySlot);
    armPollTimer();
}

// Nested main loops run inside the waits: the slot and the history are only
// read once a wait has returned.
void pollSelection(SelectionSlot &slot)
{
    // A selection without an owner answers nothing: it is not asked.
    bool owned = selectionSource().hasOwner(slot);
    std::string got;
    if (owned && selectionSource().waitForText(slot, &got)) {
        // PRIMARY must also be the newest entry: if "abc" is still selected when "xyz" enters from
        // CLIPBOARD, "abc" moves back to the front. With the same condition on CLIPBOARD, two
        // differing selections would swap places at each pass.
        bool unchanged = slot.text && *slot.text == got &&
                         (&slot != &primarySlot || clipboardHistory.empty() ||
                          *clipboardHistory.front() == got);
        if (unchanged) {
            if (slot.nonText) {
                slot.nonText = 0;
                menuDirty = 1;
            }
            return;
        }
        slot.ownedCopy = 0;
        // Set before addToHistory, which reads the new text from the slot.
        slot.text = makeText(std::move(got));
        addToHistory(slot);
        slot.nonText = 0;
        menuDirty = 1;
        return;
    }

    // The owner offers something other than text. slot.text keeps the last text, which can be
    // offered once this owner is gone.
    if (owned && selectionSource().waitForTargets(slot)) {
        if (!slot.nonText)
            menuDirty = 1;
        slot.nonText = 1;
        return;
    }

    // No owner, or it did not answer: take the selection over.
    if (slot.text) {
        Text text = slot.text;
        selectionSource().offerText(slot, *text);
        slot.nonText = 0;
        menuDirty = 1;
    }
}

// Requires slot.text to be set.
void addToHistory(SelectionSlot &slot)
{
    Text text = slot.text;
    ClipboardHistory &h = clipboardHistory;
    if (!h.empty() && *h.front() == *text) {
        // The slot takes the history's own entry instead of keeping an equal copy.
        slot.text = h.front();
        return;
    }

    Text previous = h.empty() ? nullptr : h.front();
    // The former newest entry is now at index 1. If PRIMARY grows from "hel" to "hello", that
    // entry is erased, unless it is the CLIPBOARD's entry.
    h.insert(h.begin(), text);

    // A PRIMARY selection that grows at either end replaces its earlier state.
    if (&slot == &primarySlot && previous && !isClipboardEntry(previous) &&
        previous->size() < text->size() &&
        (startsWith(*text, *previous) || endsWith(*text, *previous)))
        h.erase(h.begin() + 1);

    for (auto it = h.begin() + 1; it != h.end(); ++it) {
        if (**it == *text) {
            // Asked before the erase, which invalidates the iterator; the loop must stop after it
            // for the same reason.
            bool wasClipboardEntry = isClipboardEntry(*it);
            h.erase(it);
            if (wasClipboardEntry)
                clipboardSlot.text = text;
            break;
        }
    }

    trimHistory(clipboardSettings.historyLength);
    if (clipboardSettings.saveHistory)
        writeHistory();
}

void trimHistory(int n)
{
    // At least two entries stay, however small or negative n is.
    size_t keep = n >= 2 ? size_t(n) : 2;
    ClipboardHistory &h = clipboardHistory;
    if (h.size() <= keep)
        return;
    // The CLIPBOARD's entry survives the cut by taking the last kept place: with keep 3 and E as
    // that entry, A B C D E becomes A B E.
    auto clipboardEntry = std::find_if(h.begin() + keep, h.end(), isClipboardEntry);
    if (clipboardEntry != h.end()) {
        Text kept = *clipboardEntry;
        h.resize(keep - 1);
        h.push_back(kept);
    } else {
        h.resize(keep);
    }
}

void clearHistory()
{
    if (clipboardHistory.empty())
        return;
    menuDirty = 1;
    for (SelectionSlot *slot : {&primarySlot, &clipboardSlot}) {
        // Both slots get copies of their own before the history is emptied, so their texts can
        // still be offered afterwards.
        if (slot->text && !slot->ownedCopy) {
            slot->text = makeText(*slot->text);
            slot->ownedCopy = 1;
        }
    }
    clipboardHistory.clear();
    if (clipboardSettings.saveHistory)
        writeHistory();
}

void activateEntry(const Text &entry)
{
    Text text = entry; // the caller's item may go away during the pass
    // Without a text nothing is offered, but the pass below still runs.
    if (text) {
        if (clipboardSettings.usePrimary)
            selectionSource().offerText(primarySlot, *text);
        if (clipboardSettings.useClipboard)
            selectionSource().offerText(clipboardSlot, *text);
    }
    pollSelections();
    menuDirty = 1;
}
