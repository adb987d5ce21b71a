#include "backend_messages.h"

#include <string.h>

#include "activity_log.h"
#include "app_state.h"
#include "backend_calls.h"
#include "backend_context.h"
#include "backend_stop.h"
#include "im_window.h"

namespace {

// Windows that incoming messages may open: beyond this many open at once,
// a message from a new sender is only printed and logged, so that remote
// parties cannot open windows without limit.
enum { MAX_MESSAGE_WINDOWS = 64 };

void report_unshown_message(const char *sender, const char *text)
{
    g_print("Too many message windows; message not shown: %s: %s\n", sender, text);
    log_activity(g_strdup_printf("TEXT FROM %s: %s", sender, text));
}

} // namespace

void backend_send_message(const char *peer_address, const char *text)
{
    if (backend_quitting())
        return;
    pj_str_t to, content;
    pjsua_im_send(which_account(peer_address), to_pj_str(&to, peer_address), nullptr,
                  to_pj_str(&content, text), nullptr, nullptr);
}

void backend_typing_indicator(const char *peer_address, int typing)
{
    if (backend_quitting())
        return;
    pj_str_t to;
    pjsua_im_typing(which_account(peer_address), to_pj_str(&to, peer_address), typing, nullptr);
}

void backend_on_pager(pjsua_call_id, const pj_str_t *from, const pj_str_t *, const pj_str_t *,
                      const pj_str_t *mime_type, const pj_str_t *body)
{
    if (backend_quitting())
        return;
    gchar *sender = copy_pj_valid_text(from);
    gchar *mime = copy_pj_valid_text(mime_type);
    gchar *text = copy_pj_valid_text(body);
    if (*mime && strcmp(mime, "text/plain") != 0) {
        g_free(text);
        text = g_strdup_printf("Unsupported data %s is received.", mime);
    }
    if (backend_lock_ui()) {
        im_window_state *im = im_window_find(sender);
        if (!im && g_hash_table_size(tolvo_state->im_windows) >= MAX_MESSAGE_WINDOWS) {
            report_unshown_message(sender, text);
        } else if (!im) {
            // The new record takes the sender text over; a window that
            // cannot be built drops the message after its warning.
            im = create_new_im_window(sender);
            sender = nullptr;
        }
        if (im) {
            im_window_insert_history_text(im, im->peer_address, text, im->remote_tag);
            im_beep(im);
        }
        unlock_gdk();
    }
    g_free(sender);
    g_free(mime);
    g_free(text);
}

void backend_on_typing(pjsua_call_id, const pj_str_t *from, const pj_str_t *, const pj_str_t *,
                       pj_bool_t is_typing)
{
    if (backend_quitting())
        return;
    gchar *sender = copy_pj_valid_text(from);
    if (backend_lock_ui()) {
        if (im_window_state *im = im_window_find(sender))
            gtk_label_set_text(GTK_LABEL(im->typing_label),
                               is_typing ? "Remote user is typing ..." : "");
        unlock_gdk();
    }
    g_free(sender);
}
