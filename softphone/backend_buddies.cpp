#include "backend_buddies.h"

#include "app_state.h"
#include "backend_context.h"
#include "backend_stop.h"
#include "buddylist.h"

namespace {

void handle_buddy_state(pjsua_buddy_id id)
{
    if (backend_quitting())
        return;
    pjsua_buddy_info info;
    // A friend removed meanwhile has no information left and no row.
    if (pjsua_buddy_get_info(id, &info) != PJ_SUCCESS)
        return;
    gchar *text = copy_pj_valid_text(&info.status_text);
    g_print("buddy: %.*s, status: %s, %d\n", int(info.uri.slen), info.uri.ptr, text,
            int(info.status));
    if (!backend_lock_ui()) {
        g_free(text);
        return;
    }
    auto *row = static_cast<GtkTreeIter *>(pjsua_buddy_get_user_data(id));
    if (row)
        buddyview_set_online_status(row, info.status == PJSUA_BUDDY_STATUS_ONLINE, text);
    unlock_gdk();
    g_free(text);
}

} // namespace

int backend_register_buddy(const char *address, void *user_data)
{
    if (backend_quitting())
        return -1;
    pjsua_buddy_config config;
    pjsua_buddy_config_default(&config);
    config.uri = pj_strdup3(backend_state->pool, address);
    config.subscribe = 1;
    config.user_data = user_data;
    pjsua_buddy_id id = PJSUA_INVALID_ID;
    if (pjsua_buddy_add(&config, &id) != PJ_SUCCESS)
        return -1;
    return id;
}

void *backend_deregister_buddy(int buddy_id)
{
    if (!pjsua_buddy_is_valid(buddy_id))
        return nullptr;
    void *user_data = pjsua_buddy_get_user_data(buddy_id);
    bool cleared = pjsua_buddy_set_user_data(buddy_id, nullptr) == PJ_SUCCESS;
    bool deleted = pjsua_buddy_del(buddy_id) == PJ_SUCCESS;
    // Hand the copy back only when pjsua can no longer pass it to a report.
    return cleared || deleted ? user_data : nullptr;
}

void backend_refresh_presence(int buddy_id)
{
    if (buddy_id == -1)
        return;
    pjsua_buddy_update_pres(buddy_id);
}

void backend_on_buddy_state_change(int buddy_id)
{
    handle_buddy_state(buddy_id);
}
