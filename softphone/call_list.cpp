/*
 * Keeps one record per active call, reachable by address through the active_calls table and by row
 * through the call list. A call placed here is first looked up by address, then gets its record
 * and row, and only then goes to the engine. Both the table and the row point to the same record,
 * so the record must leave both before it is freed.
 */
#include "call_list.h"

#include "app_state.h"
#include "backend_calls.h"
#include "call_history.h"
#include "call_window.h"
#include "handlers.h"
#include "ui_helpers.h"

namespace {

void present_call_window(void)
{
    gtk_window_present(tolvo_state->call_window);
    gtk_widget_show(GTK_WIDGET(tolvo_state->call_window));
}

} // namespace

// Takes over both strings: state is freed here, remote lives in the record until
// remove_active_call. A call_id of -1 means that the engine has not given an id yet.
struct active_call *add_active_call(gchar *remote, gchar *state, int call_id)
{
    auto *record = g_slice_new0(struct active_call);
    record->row = g_slice_new0(GtkTreeIter);
    record->call_id = call_id;
    record->remote = remote;
    record->remote_speaker_level = 1.0;
    record->hold = 0;
    // The key is the record's own string, not a copy, so remote must not change or be freed while
    // the entry exists.
    g_hash_table_insert(tolvo_state->active_calls, record->remote, record);

    gtk_list_store_append(tolvo_state->call_list, record->row);
    gtk_list_store_set(tolvo_state->call_list, record->row, CALL_COLUMN_ADDRESS, remote,
                       CALL_COLUMN_STATUS, state, CALL_COLUMN_DATA, record, CALL_COLUMN_HOLD,
                       FALSE, -1);
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tolvo_state->call_listview),
                                   record->row);
    present_call_window();
    g_free(state);
    return record;
}

void remove_active_call(struct active_call *record)
{
    // The window lets go of the record first, while it is still whole. The table entry goes before
    // remote is freed, because the removal compares with that key.
    call_window_forget_call(record);
    g_hash_table_remove(tolvo_state->active_calls, record->remote);
    gtk_list_store_remove(tolvo_state->call_list, record->row);
    g_slice_free(GtkTreeIter, record->row);
    g_free(record->remote);
    g_slice_free(struct active_call, record);
}

void update_call_state(struct active_call *record, const char *state)
{
    gtk_list_store_set(tolvo_state->call_list, record->row, CALL_COLUMN_STATUS, state, -1);
}

void make_the_call_unless_already_active(gchar *address)
{
    // Owns address: it is freed here when the call already exists, else the new record takes it.
    if (g_hash_table_lookup(tolvo_state->active_calls, address)) {
        g_free(address);
        present_call_window();
        return;
    }
    struct active_call *record = add_active_call(address, g_strdup("INITIATED"), -1);
    add_call_history_entry(address, "OUTGOING");
    // The record and its row exist before the engine is asked, so the call can be shown from its
    // first state. If the engine refuses, both go again, but the history entry stays.
    if (!backend_make_call(record))
        remove_active_call(record);
}

void on_call_buddy_clicked(GtkToolButton *, gpointer)
{
    gchar *address = selected_friend_or_adhoc_address("Make Call");
    if (address)
        make_the_call_unless_already_active(address);
}

void on_adhoc_call_clicked(GtkButton *, gpointer)
{
    gchar *address = trimmed_copy(gtk_entry_get_text(tolvo_state->adhoc_call_entry));
    // The brackets are added after trimming, so " sip:a@b " becomes "<sip:a@b>". That new string
    // goes to the call, while the trimmed one is freed here.
    if (*address)
        make_the_call_unless_already_active(g_strdup_printf("<%s>", address));
    g_free(address);
}
