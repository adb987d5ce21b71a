// The list of active calls (record, table and call-window row together),
// and the start of outgoing calls.
#pragma once

#include <gtk/gtk.h>

// One listed call. While it is listed it is also pjsua's user data of the call.
struct active_call {
    int call_id;          // -1 for an outgoing call until pjsua has given one
    gchar *remote;        // the key in active_calls; owned
    GtkTreeIter *row;     // slice copy of the row in call_list
    double remote_speaker_level;
    int hold;
};

// Columns of call_list.
enum { CALL_COLUMN_ADDRESS, CALL_COLUMN_STATUS, CALL_COLUMN_DATA, CALL_COLUMN_HOLD };

extern "C" {

// All of these expect the GDK lock to be held.

// Takes remote and state; lists the call, selects its row and presents the
// call window.
struct active_call *add_active_call(gchar *remote, gchar *state, int call_id);
// Removes the table entry and the row and frees the record.
void remove_active_call(struct active_call *record);
// Sets the row's state text (copied).
void update_call_state(struct active_call *record, const char *state);
// Takes address; places a call to it unless it is listed already.
void make_the_call_unless_already_active(gchar *address);
}
