/*
 * Appends each call event to the list store behind the history window and passes the same event to
 * the activity log; the two handlers toggle that window and empty its list.
 */
#include "call_history.h"

#include "activity_log.h"
#include "app_state.h"
#include "handlers.h"
#include "ui_helpers.h"

void add_call_history_entry(const char *remote, const char *action)
{
    gchar *when = get_time_stamp();
    GtkTreeIter row;
    gtk_list_store_append(tolvo_state->callhistorylist, &row);
    // The store copies the strings, so the time stamp can be freed and the caller keeps remote and
    // action.
    gtk_list_store_set(tolvo_state->callhistorylist, &row, HISTORY_COLUMN_WHEN, when,
                       HISTORY_COLUMN_FROM, remote, HISTORY_COLUMN_ACTION, action, -1);
    g_free(when);
    log_activity(g_strdup_printf("CALL %s FROM/TO %s", action, remote));
}

void on_open_call_history_clicked(GtkToolButton *, gpointer)
{
    toggle_window(tolvo_state->call_history_window);
}

void on_call_history_clear_clicked(GtkButton *, gpointer)
{
    gtk_list_store_clear(tolvo_state->callhistorylist);
}
