/*
 * Moves account data between the account list, the selector's rows and the editor widgets. The
 * state they share is preferences_account, the record whose fields the widgets show, and
 * account_selector_path, the position last selected. A change of row runs through the cursor
 * handler: it first writes the widgets back into preferences_account, then shows the record of the
 * new row. Code that moves the cursor itself must therefore leave preferences_account on a live
 * record beforehand, since the handler writes to it.
 */
#include "account_editor.h"

#include "accounts.h"
#include "app_state.h"
#include "handlers.h"
#include "ui_helpers.h"

namespace {

enum { ACCOUNT_LIST_NAME, ACCOUNT_LIST_RECORD };

// Replaces the stored row position by path (taken over, may be null).
void set_selector_path(GtkTreePath *path)
{
    if (tolvo_state->account_selector_path)
        gtk_tree_path_free(tolvo_state->account_selector_path);
    tolvo_state->account_selector_path = path;
}

account_details *record_of_row(GtkTreeIter *row)
{
    account_details *record = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->account_list), row, ACCOUNT_LIST_RECORD,
                       &record, -1);
    return record;
}

// Keeps row on the shown account's row: once the list is sorted by its
// column header, the stored position may name another account's row.
bool find_row_of_shown_account(GtkTreeIter *row)
{
    // The stored position is tried first, and the whole list is searched only if it names another
    // record. Records are compared by address, so two accounts with the same name stay apart.
    // After a false result, row is no longer a usable iterator.
    account_details *shown = tolvo_state->preferences_account;
    if (record_of_row(row) == shown)
        return true;
    GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->account_list);
    for (gboolean more = gtk_tree_model_get_iter_first(model, row); more;
         more = gtk_tree_model_iter_next(model, row))
        if (record_of_row(row) == shown)
            return true;
    return false;
}

} // namespace

void load_account_details_to_preferences_dialog(struct account_details *record)
{
    if (!record)
        return;
    app_state *s = tolvo_state;
    // From here on the widgets' contents belong to this record, and the next store goes into it.
    s->preferences_account = record;
    gtk_entry_set_text(s->account_name, record->name);
    gtk_entry_set_text(s->account_sip_url, record->sip_url);
    gtk_entry_set_text(s->account_registrar, record->registrar);
    gtk_entry_set_text(s->account_realm, record->realm);
    gtk_entry_set_text(s->account_user, record->user);
    gtk_entry_set_text(s->account_password, record->password);
    gtk_entry_set_text(s->account_proxy, record->proxy);
    gtk_toggle_button_set_active(s->account_srtp, record->use_srtp != 0);
    gtk_toggle_button_set_active(s->account_active, record->active != 0);
}

void update_selected_account_from_preferences_dialog(void)
{
    app_state *s = tolvo_state;
    account_details *record = s->preferences_account;
    if (!record)
        return;
    // The order must match the text parameters of update_account_details, which are passed by
    // index below.
    GtkEntry *entries[] = {s->account_name,  s->account_sip_url,  s->account_registrar,
                           s->account_realm, s->account_user,     s->account_password,
                           s->account_proxy};
    gchar *texts[7];
    for (int i = 0; i < 7; i++)
        texts[i] = trimmed_copy(gtk_entry_get_text(entries[i]));
    int active = gtk_toggle_button_get_active(s->account_active) ? 1 : 0;
    int srtp = gtk_toggle_button_get_active(s->account_srtp) ? 1 : 0;
    update_account_details(record, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                           texts[6], srtp, active);

    // Without a stored position, or when it no longer resolves, the record is still updated and
    // only the row keeps its old label.
    GtkTreeIter row;
    if (s->account_selector_path &&
        gtk_tree_model_get_iter(GTK_TREE_MODEL(s->account_list), &row, s->account_selector_path) &&
        find_row_of_shown_account(&row)) {
        gtk_list_store_set(s->account_list, &row, ACCOUNT_LIST_NAME, record->name, -1);
        // A sorted list may have moved the renamed row.
        set_selector_path(gtk_tree_model_get_path(GTK_TREE_MODEL(s->account_list), &row));
    }
    for (gchar *text : texts)
        g_free(text);
}

void populate_account_selector(void)
{
    app_state *s = tolvo_state;
    gtk_list_store_clear(s->account_list);
    for (account_details *record = accounts; record; record = record->next) {
        GtkTreeIter row;
        gtk_list_store_append(s->account_list, &row);
        gtk_list_store_set(s->account_list, &row, ACCOUNT_LIST_NAME, record->name,
                           ACCOUNT_LIST_RECORD, record, -1);
        if (record != active_account)
            continue;
        GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(s->account_list), &row);
        set_selector_path(gtk_tree_path_copy(path));
        // Emits "cursor-changed" at once: the handler stores and shows,
        // replacing the stored position, hence the copy.
        gtk_tree_view_set_cursor(s->account_selector, path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
}

void on_account_selector_cursor_changed(GtkTreeView *view, gpointer)
{
    // Must come before the new record is loaded, which overwrites the widgets and
    // preferences_account. The cursor is read afterwards because a rename can reorder a sorted
    // list.
    update_selected_account_from_preferences_dialog();
    GtkTreePath *path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path)
        return;
    account_details *record = nullptr;
    GtkTreeIter row;
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    if (gtk_tree_model_get_iter(model, &row, path))
        gtk_tree_model_get(model, &row, ACCOUNT_LIST_RECORD, &record, -1);
    set_selector_path(path);
    if (record)
        load_account_details_to_preferences_dialog(record);
}

gboolean on_account_selector_move_cursor(GtkTreeView *, GtkMovementStep, gint, gpointer)
{
    return TRUE;
}

void on_account_add_clicked(GtkToolButton *, gpointer)
{
    app_state *s = tolvo_state;
    update_selected_account_from_preferences_dialog();
    account_details *record = add_account();
    GtkTreeIter row;
    gtk_list_store_append(s->account_list, &row);
    gtk_list_store_set(s->account_list, &row, ACCOUNT_LIST_NAME, record->name, ACCOUNT_LIST_RECORD,
                       record, -1);
    // Loaded before the cursor moves: the cursor handler stores the widgets into
    // preferences_account, and this way the new account gets its own values back instead of those
    // of the previous one.
    load_account_details_to_preferences_dialog(record);
    GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(s->account_list), &row);
    set_selector_path(gtk_tree_path_copy(path));
    gtk_tree_view_set_cursor(s->account_selector, path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

void on_account_delete_clicked(GtkToolButton *, gpointer)
{
    remove_account(tolvo_state->preferences_account);
    // Points preferences_account at a live record again, because a removed one is freed and the
    // refill below stores the editor into preferences_account. When the only account was refused,
    // this just reloads it, so edits not yet stored are dropped.
    load_account_details_to_preferences_dialog(active_account);
    populate_account_selector();
}
