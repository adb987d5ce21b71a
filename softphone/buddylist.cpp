/*
 * Keeps the rows of the friend tree and the presence subscriptions in pjsua in step. Every
 * subscribed friend has a heap copy of its row iterator, which goes to the engine with the
 * subscription and leads a presence report back to the row. The row in turn holds the pjsua id in
 * BUDDY_ID, or -1 when the subscription was refused. This works because iterators of a
 * GtkTreeStore stay valid as long as their row exists. The copy is freed when the subscription is
 * refused or ended.
 */
#include "buddylist.h"

#include "app_state.h"
#include "backend_buddies.h"
#include "settings_buddies.h"

namespace {

GtkTreeModel *buddy_model(void)
{
    return GTK_TREE_MODEL(tolvo_state->buddytree);
}

GtkTreeIter *new_row_copy(const GtkTreeIter *row)
{
    // A null row gives a zeroed iterator, which gtk_tree_store_append then fills in place.
    GtkTreeIter *copy = g_slice_new0(GtkTreeIter);
    if (row)
        *copy = *row;
    return copy;
}

// Subscribes the friend at copy; pjsua keeps the copy only when it takes
// the friend, so a refused friend's copy is freed here.
int subscribe_row(const char *address, GtkTreeIter *copy)
{
    // After a -1 the copy is already freed, so callers must not use their pointer to it again.
    int id = backend_register_buddy(address, copy);
    if (id == -1)
        g_slice_free(GtkTreeIter, copy);
    return id;
}

// Calls visit(category, friend) for every friend in tree order.
template <typename Visit> void for_each_friend(Visit visit)
{
    // visit may change columns of the friend's row but must not remove it, because the loop steps
    // on from that same iterator.
    GtkTreeModel *model = buddy_model();
    GtkTreeIter category, buddy;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &category); more;
         more = gtk_tree_model_iter_next(model, &category)) {
        for (gboolean kid = gtk_tree_model_iter_children(model, &buddy, &category); kid;
             kid = gtk_tree_model_iter_next(model, &buddy))
            visit(&category, &buddy);
    }
}

bool any_child_online(GtkTreeIter *category)
{
    GtkTreeModel *model = buddy_model();
    GtkTreeIter buddy;
    for (gboolean kid = gtk_tree_model_iter_children(model, &buddy, category); kid;
         kid = gtk_tree_model_iter_next(model, &buddy)) {
        gboolean online = FALSE;
        gtk_tree_model_get(model, &buddy, BUDDY_STATUS, &online, -1);
        if (online)
            return true;
    }
    return false;
}

} // namespace

GtkTreeIter *find_category(GtkTreeIter *iter, const char *name)
{
    GtkTreeModel *model = buddy_model();
    for (gboolean more = gtk_tree_model_get_iter_first(model, iter); more;
         more = gtk_tree_model_iter_next(model, iter)) {
        gchar *category = nullptr;
        gtk_tree_model_get(model, iter, BUDDY_NICKNAME, &category, -1);
        bool same = g_strcmp0(category, name) == 0;
        g_free(category);
        if (same)
            return iter;
    }
    // The loop has run past the last row, so iter is no longer valid here; the append sets it
    // anew. The null parent makes the new row a top-level one.
    gtk_tree_store_append(tolvo_state->buddytree, iter, nullptr);
    gtk_tree_store_set(tolvo_state->buddytree, iter, BUDDY_NICKNAME, name, -1);
    return iter;
}

void buddylist_add(const char *nick, const char *address, const char *category)
{
    GtkTreeStore *tree = tolvo_state->buddytree;
    // The append below writes the new row's position straight into the heap copy, so the engine
    // receives an iterator that already points at the row.
    GtkTreeIter *copy = new_row_copy(nullptr);
    GtkTreeIter parent;
    find_category(&parent, category);
    gtk_tree_store_append(tree, copy, &parent);
    // The row exists before the subscription: pjsua may report its state
    // from inside the call, through the copy.
    GtkTreeIter row = *copy;
    int id = subscribe_row(address, copy);
    gtk_tree_store_set(tree, &row, BUDDY_NICKNAME, nick, BUDDY_ADDRESS, address,
                       BUDDY_STATUS, FALSE, BUDDY_STATUS_ICON, "gtk-no", BUDDY_ID, id, -1);
}

void buddylist_del(GtkTreeIter *buddy)
{
    GtkTreeStore *tree = tolvo_state->buddytree;
    GtkTreeIter category;
    // The parent has to be read before the removal, since gtk_tree_store_remove moves buddy to the
    // next row or invalidates it. For the same reason the caller cannot use buddy for this friend
    // afterwards.
    gboolean has_category = gtk_tree_model_iter_parent(buddy_model(), &category, buddy);
    int id = -1;
    gtk_tree_model_get(buddy_model(), buddy, BUDDY_ID, &id, -1);
    // An id of -1 means the friend was never taken by pjsua, so there is no copy to get back.
    // Otherwise the copy is freed last, once the subscription has ended.
    void *copy = id != -1 ? backend_deregister_buddy(id) : nullptr;
    gtk_tree_store_remove(tree, buddy);
    if (has_category && !gtk_tree_model_iter_has_child(buddy_model(), &category))
        gtk_tree_store_remove(tree, &category);
    if (copy)
        g_slice_free(GtkTreeIter, static_cast<GtkTreeIter *>(copy));
}

void buddylist_register_all(void)
{
    for_each_friend([](GtkTreeIter *, GtkTreeIter *buddy) {
        gchar *address = nullptr;
        gtk_tree_model_get(buddy_model(), buddy, BUDDY_ADDRESS, &address, -1);
        g_print("Connecting presence: %s\n", address ? address : "");
        // Each friend needs a copy of its own, because the iterator of the loop is overwritten at
        // the next step.
        int id = subscribe_row(address ? address : "", new_row_copy(buddy));
        gtk_tree_store_set(tolvo_state->buddytree, buddy, BUDDY_ID, id, -1);
        g_free(address);
    });
}

gboolean buddylist_refresh_presence(gpointer)
{
    for_each_friend([](GtkTreeIter *, GtkTreeIter *buddy) {
        gchar *address = nullptr;
        int id = -1;
        gtk_tree_model_get(buddy_model(), buddy, BUDDY_ADDRESS, &address, BUDDY_ID, &id, -1);
        if (id != -1) {
            g_print("Refreshing: %s\n", address ? address : "");
            backend_refresh_presence(id);
        }
        g_free(address);
    });
    return FALSE;
}

void buddyview_set_online_status(GtkTreeIter *buddy, int online, const char *text)
{
    GtkTreeStore *tree = tolvo_state->buddytree;
    GtkTreeIter category;
    gboolean has_category = gtk_tree_model_iter_parent(buddy_model(), &category, buddy);
    // Exactly 1 shows the friend as available. Any other nonzero value, such as 2, gets the
    // "gtk-no" icon but still sets BUDDY_STATUS, so the friend counts as online for its category.
    if (online == 1) {
        gtk_tree_store_set(tree, buddy, BUDDY_STATUS_ICON, "gtk-yes", BUDDY_STATUS, TRUE,
                           BUDDY_STATUS_STRING, text, -1);
        if (has_category)
            gtk_tree_store_set(tree, &category, BUDDY_STATUS_ICON, "gtk-yes", -1);
        return;
    }
    gtk_tree_store_set(tree, buddy, BUDDY_STATUS_ICON, "gtk-no", BUDDY_STATUS, online != 0,
                       BUDDY_STATUS_STRING, text, -1);
    // The friend's row is already updated here, so any_child_online sees the new state. With two
    // friends online, the first to leave changes nothing on the category; the second turns its
    // icon to "gtk-no".
    if (has_category && !any_child_online(&category))
        gtk_tree_store_set(tree, &category, BUDDY_STATUS_ICON, "gtk-no", -1);
}
