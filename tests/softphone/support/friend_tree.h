// The friend tree as text, for comparisons in tests.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "app_state.h"
#include "settings_buddies.h"

namespace friend_tree {

// The model hands out a copy of the text, freed here once it is in the string. The column must
// hold strings, as the value is stored through a char pointer.
inline std::string text_or(GtkTreeModel *model, GtkTreeIter *row, int column, const char *none)
{
    gchar *text = nullptr;
    gtk_tree_model_get(model, row, column, &text, -1);
    std::string result = text ? text : none;
    g_free(text);
    return result;
}

// "category(icon)[nick address on|off status icon id; ...]" per category;
// an unset text reads "-", a subscribed id "id" and an unsubscribed one -1.
inline std::string dump(void)
{
    GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->buddytree);
    std::string text;
    GtkTreeIter c, f;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &c); more;
         more = gtk_tree_model_iter_next(model, &c)) {
        text += text_or(model, &c, BUDDY_NICKNAME, "-") + "(" +
                text_or(model, &c, BUDDY_STATUS_ICON, "-") + ")[";
        // A category without friends skips this loop and reads "[]".
        for (gboolean kid = gtk_tree_model_iter_children(model, &f, &c); kid;
             kid = gtk_tree_model_iter_next(model, &f)) {
            gboolean online;
            gint id;
            gtk_tree_model_get(model, &f, BUDDY_STATUS, &online, BUDDY_ID, &id, -1);
            text += text_or(model, &f, BUDDY_NICKNAME, "-") + " " +
                    text_or(model, &f, BUDDY_ADDRESS, "-") + " " + (online ? "on" : "off") + " " +
                    text_or(model, &f, BUDDY_STATUS_STRING, "-") + " " +
                    text_or(model, &f, BUDDY_STATUS_ICON, "-") + " " +
                    (id == -1 ? "-1" : "id") + ";";
        }
        text += "]";
    }
    return text;
}

// The friend row by nick name (first match), false when there is none.
inline bool find_friend(const char *nick, GtkTreeIter *row)
{
    GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->buddytree);
    GtkTreeIter c;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &c); more;
         more = gtk_tree_model_iter_next(model, &c)) {
        // The caller's row is also the loop's cursor, so it is usable only after a true result.
        // Only children of categories are compared; a category's own name never matches.
        for (gboolean kid = gtk_tree_model_iter_children(model, row, &c); kid;
             kid = gtk_tree_model_iter_next(model, row)) {
            // An unset name reads as empty here, so searching for "" finds the first friend
            // without a name.
            if (text_or(model, row, BUDDY_NICKNAME, "") == nick)
                return true;
        }
    }
    return false;
}

inline void select_row(GtkTreeIter *row)
{
    GtkTreeView *view = tolvo_state->buddylistview;
    // Rows under a collapsed category cannot be selected, so everything is opened first. A null
    // row clears the selection.
    gtk_tree_view_expand_all(view);
    GtkTreeSelection *selection = gtk_tree_view_get_selection(view);
    if (row)
        gtk_tree_selection_select_iter(selection, row);
    else
        gtk_tree_selection_unselect_all(selection);
}

} // namespace friend_tree
