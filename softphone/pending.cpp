// Placeholders for operations and handlers whose subjects are not built yet.
// Each subject removes its group here when it lands.
#include "app_state.h"
#include "handlers.h"

extern "C" {

// Friend tree and presence.
void buddylist_register_all(void) {}
void on_refresh_presence_clicked(GtkToolButton *, gpointer) {}
void on_add_buddy_clicked(GtkToolButton *, gpointer) {}
void on_edit_buddy_clicked(GtkToolButton *, gpointer) {}
void on_remove_buddy_clicked(GtkToolButton *, gpointer) {}
gboolean buddylist_refresh_presence(gpointer) { return FALSE; }

// Instant messages.
void on_message_buddy_clicked(GtkToolButton *, gpointer) {}

// pjsua callbacks of the subjects above. Weak, so that a subject's own
// definition takes their place as soon as its source is in the build.
__attribute__((weak)) void backend_on_buddy_state_change(pjsua_buddy_id) {}
__attribute__((weak)) void backend_on_pager(pjsua_call_id, const pj_str_t *, const pj_str_t *,
                                            const pj_str_t *, const pj_str_t *, const pj_str_t *)
{
}
__attribute__((weak)) void backend_on_typing(pjsua_call_id, const pj_str_t *, const pj_str_t *,
                                             const pj_str_t *, pj_bool_t)
{
}
}
