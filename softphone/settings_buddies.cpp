#include "settings_buddies.h"

#include "app_state.h"
#include "settings_values.h"

namespace {

const char default_buddies[] =
    "[{\"category\": \"example.net utilities\", \"buddies\": ["
    "{\"nick\": \"music\", \"address\": \"sip:music@example.net\"}, "
    "{\"nick\": \"echo\", \"address\": \"sip:echo@example.net\"}, "
    "{\"nick\": \"conference\", \"address\": \"sip:conference@example.net\"}, "
    "{\"nick\": \"voice mail\", \"address\": \"sip:voicemail@example.net\"}]}, "
    "{\"category\": \"example.org utilities\", \"buddies\": ["
    "{\"nick\": \"echo\", \"address\": \"sip:echo@example.org\"}, "
    "{\"nick\": \"callback\", \"address\": \"sip:callback@example.org\"}, "
    "{\"nick\": \"conference\", \"address\": \"sip:conference@example.org\"}]}]";

int array_size(const cJSON *value)
{
    return cJSON_IsArray(value) ? cJSON_GetArraySize(value) : 0;
}

void load_friends(GtkTreeIter *category, const cJSON *buddies)
{
    GtkTreeStore *tree = tolvo_state->buddytree;
    int count = array_size(buddies);
    for (int i = 0; i < count; i++) {
        const cJSON *buddy = cJSON_GetArrayItem(buddies, i);
        if (!json_member(buddy, "nick") || !json_member(buddy, "address"))
            continue;
        GtkTreeIter row;
        gtk_tree_store_append(tree, &row, category);
        gtk_tree_store_set(tree, &row, BUDDY_STATUS_ICON, "gtk-no", BUDDY_ID, -1,
                           BUDDY_STATUS, FALSE, BUDDY_STATUS_STRING, "Offline",
                           BUDDY_NICKNAME, json_member_text(buddy, "nick"),
                           BUDDY_ADDRESS, json_member_text(buddy, "address"), -1);
    }
}

// A string column, "" for a cell never set.
cJSON *text_of(GtkTreeModel *model, GtkTreeIter *row, int column)
{
    gchar *text = nullptr;
    gtk_tree_model_get(model, row, column, &text, -1);
    cJSON *item = cJSON_CreateString(text ? text : "");
    g_free(text);
    return item;
}

} // namespace

void load_buddies(const cJSON *categories)
{
    GtkTreeIter category;
    bool have_category = false;
    int count = array_size(categories);
    for (int i = 0; i < count; i++) {
        const cJSON *element = cJSON_GetArrayItem(categories, i);
        if (json_member(element, "category")) {
            gtk_tree_store_append(tolvo_state->buddytree, &category, nullptr);
            gtk_tree_store_set(tolvo_state->buddytree, &category, BUDDY_NICKNAME,
                               json_member_text(element, "category"), BUDDY_STATUS_ICON,
                               "gtk-no", -1);
            have_category = true;
        }
        // Friends before any category have no row to go under.
        if (have_category)
            load_friends(&category, json_member(element, "buddies"));
    }
}

void load_default_buddies(void)
{
    cJSON *categories = cJSON_Parse(default_buddies);
    if (!categories)
        return;
    load_buddies(categories);
    cJSON_Delete(categories);
}

void save_buddies(cJSON *categories)
{
    GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->buddytree);
    GtkTreeIter category;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &category); more;
         more = gtk_tree_model_iter_next(model, &category)) {
        cJSON *object = cJSON_CreateObject();
        cJSON_AddItemToArray(categories, object);
        cJSON_AddItemToObject(object, "category", text_of(model, &category, BUDDY_NICKNAME));
        cJSON *buddies = cJSON_CreateArray();
        cJSON_AddItemToObject(object, "buddies", buddies);
        GtkTreeIter buddy;
        for (gboolean friends = gtk_tree_model_iter_children(model, &buddy, &category); friends;
             friends = gtk_tree_model_iter_next(model, &buddy)) {
            cJSON *entry = cJSON_CreateObject();
            cJSON_AddItemToArray(buddies, entry);
            cJSON_AddItemToObject(entry, "nick", text_of(model, &buddy, BUDDY_NICKNAME));
            cJSON_AddItemToObject(entry, "address", text_of(model, &buddy, BUDDY_ADDRESS));
        }
    }
}
