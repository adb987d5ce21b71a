// Selection polling and the rules by which texts enter, move within and
// leave the history.
#pragma once

#include "clipboard_state.h"

// Fetches the GTK clipboards of CLIPBOARD and PRIMARY into the slots.
void initSelections();

// One polling pass: cancels the pending poll timer, polls the enabled
// selections (CLIPBOARD first) and arms a new 500 ms timer.
void pollSelections();
void pollSelection(SelectionSlot &slot);
void addToHistory(SelectionSlot &slot);
void trimHistory(int n);
void clearHistory();
// entry: the chosen item's text, or none for a "(Binary Data)" item.
void activateEntry(const Text &entry);

// The one poll timer.
void armPollTimer();
void cancelPollTimer();
// Number of poll timer sources alive in the main context.
int pendingPollTimers();
