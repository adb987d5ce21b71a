// The Add, Edit, Remove and Refresh buttons of the friend list.
#include "buddylist.h"

#include <memory>
#include <string>

#include "app_state.h"
#include "handlers.h"
#include "settings_buddies.h"
#include "ui_helpers.h"

namespace {

// Lets a unique_ptr return the row iterator to the slice allocator, so the handlers below can
// leave at any point without freeing it themselves.
struct row_copy_free {
    void operator()(GtkTreeIter *row) const { g_slice_free(GtkTreeIter, row); }
};
using selected_row = std::unique_ptr<GtkTreeIter, row_copy_free>;

struct friend_fields {
    std::string nick, address, category;
};

std::string trimmed_text(GtkEntry *entry)
{
    // trimmed_copy hands over an allocated string, which is freed once the std::string holds its
    // own copy.
    gchar *text = trimmed_copy(gtk_entry_get_text(entry));
    std::string result(text);
    g_free(text);
    return result;
}

// Runs the add-friend dialog until it gives three non-empty fields (true)
// or is answered otherwise than OK (false).
bool run_friend_dialog(friend_fields *fields)
{
    app_state *state = tolvo_state;
    // The entries are not cleared between rounds, so after the error the user only fills in what
    // is missing. Spaces alone count as empty because the texts are trimmed. On false, fields may
    // hold values of an earlier round and must not be used.
    for (;;) {
        if (gtk_dialog_run(state->addbuddy_dialog) != GTK_RESPONSE_OK)
            return false;
        fields->nick = trimmed_text(state->addbuddy_nickname);
        fields->address = trimmed_text(state->addbuddy_address);
        fields->category = trimmed_text(state->addbuddy_category);
        if (!fields->nick.empty() && !fields->address.empty() && !fields->category.empty())
            return true;
        show_error("All fields must be filled-in.");
    }
}

std::string text_column(GtkTreeIter *row, int column)
{
    gchar *text = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->buddytree), row, column, &text, -1);
    // A column that was never set gives null, from which a std::string must not be built.
    std::string result(text ? text : "");
    g_free(text);
    return result;
}

selected_row selected_friend(void)
{
    selected_row row(view_get_selected(tolvo_state->buddylistview, 1));
    // The message is shown here, so a handler that gets an empty pointer just returns.
    if (!row)
        show_error("Choose a friend from the list first.");
    return row;
}

} // namespace

void on_add_buddy_clicked(GtkToolButton *, gpointer)
{
    // The category entry is left as it is, so several friends can be added to one category in a
    // row.
    gtk_entry_set_text(tolvo_state->addbuddy_nickname, "");
    gtk_entry_set_text(tolvo_state->addbuddy_address, "");
    gtk_widget_grab_focus(GTK_WIDGET(tolvo_state->addbuddy_nickname));
    friend_fields fields;
    if (run_friend_dialog(&fields))
        buddylist_add(fields.nick.c_str(), fields.address.c_str(), fields.category.c_str());
}

void on_edit_buddy_clicked(GtkToolButton *, gpointer)
{
    selected_row row = selected_friend();
    if (!row)
        return;
    GtkTreeIter category;
    gtk_tree_model_iter_parent(GTK_TREE_MODEL(tolvo_state->buddytree), &category, row.get());
    gtk_entry_set_text(tolvo_state->addbuddy_nickname, text_column(row.get(), BUDDY_NICKNAME).c_str());
    gtk_entry_set_text(tolvo_state->addbuddy_address, text_column(row.get(), BUDDY_ADDRESS).c_str());
    // A category row keeps its name in the nickname column, where find_category writes it.
    gtk_entry_set_text(tolvo_state->addbuddy_category, text_column(&category, BUDDY_NICKNAME).c_str());
    gtk_widget_grab_focus(GTK_WIDGET(tolvo_state->addbuddy_nickname));
    friend_fields fields;
    if (!run_friend_dialog(&fields))
        return;
    // An edit is a removal and a new entry, which also renews the subscription for a changed
    // address. The friend moves to the end of its category. If it was the only one, the category
    // row goes too and find_category appends it again. Until OK is given the tree is untouched, so
    // cancelling loses nothing.
    buddylist_del(row.get());
    buddylist_add(fields.nick.c_str(), fields.address.c_str(), fields.category.c_str());
}

void on_remove_buddy_clicked(GtkToolButton *, gpointer)
{
    selected_row row = selected_friend();
    if (!row)
        return;
    std::string nick = text_column(row.get(), BUDDY_NICKNAME);
    gchar *question = g_strdup_printf("Removing <%s> from friend list.", nick.c_str());
    // Markup is off because the angle brackets, or a & in a nickname, would otherwise be parsed as
    // Pango markup. The dialog keeps its own copy of the text.
    g_object_set(tolvo_state->confirm_dialog, "text", question, "use-markup", FALSE, NULL);
    g_free(question);
    // Every other answer, closing the dialog included, keeps the friend.
    if (gtk_dialog_run(tolvo_state->confirm_dialog) == GTK_RESPONSE_YES)
        buddylist_del(row.get());
}

void on_refresh_presence_clicked(GtkToolButton *, gpointer)
{
    buddylist_refresh_presence(nullptr);
}
