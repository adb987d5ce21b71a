// Where the polling pass gets selection contents from. The program uses the
// GTK clipboards; tests install a fake.
#pragma once

#include "clipboard_state.h"

#include <string>

class SelectionSource {
public:
    virtual ~SelectionSource() = default;
    // Whether some client owns the selection: a quick check, no wait.
    virtual bool hasOwner(SelectionSlot &slot) = 0;
    // Asks the selection for text and waits (in a nested main loop) for the
    // answer. Returns false when no text came back.
    virtual bool waitForText(SelectionSlot &slot, std::string *text) = 0;
    // Asks for the list of targets and waits likewise; true when the owner
    // answered with targets.
    virtual bool waitForTargets(SelectionSlot &slot) = 0;
    // Makes the program the selection's owner, serving a copy of text.
    virtual void offerText(SelectionSlot &slot, const std::string &text) = 0;
};

SelectionSource &selectionSource();
// Replaces the source; the caller keeps ownership. nullptr restores GTK's.
void setSelectionSource(SelectionSource *source);
