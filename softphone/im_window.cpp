/*
 * Runs the message windows from creation to closing. A record is stored in im_windows under its
 * own peer_address string and is also the user data of the window's signals and typing timers, so
 * close_im_window has to end all of these together. A sent message goes into the history first,
 * then to the backend. A key press sends typing-on, and typing-off follows from a timer or from
 * sending the message, with typing_sent keeping either from being repeated.
 */
#include "im_window.h"

#include <gdk/gdkkeysyms.h>

#include "activity_log.h"
#include "app_state.h"
#include "backend_messages.h"
#include "handlers.h"
#include "notify_command.h"
#include "ui_helpers.h"

namespace {

enum { TYPING_TIMEOUT_MS = 5000 };

GtkTextBuffer *history_buffer(im_window_state *im)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->history_view));
}

GtkWidget *builder_widget(GtkBuilder *builder, const char *id)
{
    return GTK_WIDGET(gtk_builder_get_object(builder, id));
}

// A typing timer: forgets its own id, then does the time-out.
gboolean on_typing_timer(gpointer data)
{
    auto *im = static_cast<im_window_state *>(data);
    guint id = g_source_get_id(g_main_current_source());
    // The id leaves the list before the source ends, because close_im_window calls g_source_remove
    // on each id still listed.
    im->typing_timers = g_slist_remove(im->typing_timers, GUINT_TO_POINTER(id));
    return typing_indication_timeout(im);
}

void start_typing(im_window_state *im)
{
    im->typing_sent = 1;
    backend_typing_indicator(im->peer_address, 1);
    guint id = gdk_threads_add_timeout(TYPING_TIMEOUT_MS, on_typing_timer, im);
    // Several timers can be pending, since sending a message resets typing_sent but leaves its
    // timer. With a key at 0 s, a send at 2 s and a key at 3 s, timers are due at 5 s and 8 s.
    im->typing_timers = g_slist_prepend(im->typing_timers, GUINT_TO_POINTER(id));
}

} // namespace

im_window_state *im_window_find(const char *peer_address)
{
    return static_cast<im_window_state *>(
        g_hash_table_lookup(tolvo_state->im_windows, peer_address));
}

im_window_state *create_new_im_window(gchar *peer_address)
{
    im_window_state *im = g_slice_new0(im_window_state);
    im->peer_address = peer_address;
    GtkBuilder *builder = gtk_builder_new();
    GError *error = nullptr;
    // On failure the record is not in the table yet, so freeing the builder, the address and the
    // record undoes everything.
    if (!gtk_builder_add_from_string(builder, IM_GUI_GLADE, -1, &error)) {
        g_warning("%s", error->message);
        g_error_free(error);
        g_object_unref(builder);
        g_free(peer_address);
        g_slice_free(im_window_state, im);
        return nullptr;
    }
    im->window = GTK_WINDOW(gtk_builder_get_object(builder, "im_window"));
    im->message_view = builder_widget(builder, "message_text");
    im->history_view = builder_widget(builder, "history_text");
    im->typing_label = builder_widget(builder, "im_window_typing");
    GtkTextBuffer *history = history_buffer(im);
    im->local_tag = gtk_text_buffer_create_tag(history, "local_prefix", "weight", 700,
                                               "foreground", "#0000FF", NULL);
    im->remote_tag = gtk_text_buffer_create_tag(history, "remote_prefix", "weight", 700,
                                                "foreground", "#FF0000", NULL);
    // Passes im to the handlers as their user data, which they cast back without a check.
    gtk_builder_connect_signals(builder, im);
    // The widgets outlive the builder: GTK itself holds a reference to a toplevel window, and the
    // window holds its children.
    g_object_unref(builder);
    // The key is the record's own string and not a copy, so peer_address must stay unchanged for
    // as long as the entry exists.
    g_hash_table_insert(tolvo_state->im_windows, im->peer_address, im);
    gtk_window_set_title(im->window, im->peer_address);
    gtk_widget_show(GTK_WIDGET(im->window));
    return im;
}

void close_im_window(im_window_state *im)
{
    // A timer left running would be called with a record that has been freed.
    for (GSList *timer = im->typing_timers; timer; timer = timer->next)
        g_source_remove(GPOINTER_TO_UINT(timer->data));
    g_slist_free(im->typing_timers);
    // Must come before the address is freed, because the table compares and stores this very
    // string.
    g_hash_table_remove(tolvo_state->im_windows, im->peer_address);
    g_free(im->peer_address);
    gtk_widget_destroy(GTK_WIDGET(im->window));
    // Freed last, as the steps above still read its fields.
    g_slice_free(im_window_state, im);
}

void im_window_insert_history_text(im_window_state *im, const char *who, const char *text,
                                   GtkTextTag *tag)
{
    gchar *stamp = get_time_stamp();
    gchar *prefix = g_strdup_printf("%s - %s: ", stamp ? stamp : "", who);
    g_free(stamp);
    GtkTextBuffer *history = history_buffer(im);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(history, &end);
    // Each insertion moves the iterator behind the new text, so prefix, message and line feed
    // follow one another. The tag covers the prefix alone.
    gtk_text_buffer_insert_with_tags(history, &end, prefix, -1, tag, NULL);
    gtk_text_buffer_insert(history, &end, text, -1);
    gtk_text_buffer_insert(history, &end, "\n", -1);
    g_free(prefix);

    gtk_text_buffer_get_end_iter(history, &end);
    gtk_text_buffer_place_cursor(history, &end);
    // The alignment of 1.0 brings the new end of the history to the bottom edge of the view.
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(im->history_view),
                                 gtk_text_buffer_get_insert(history), 0.0, TRUE, 0.0, 1.0);
    gtk_widget_grab_focus(im->message_view);
    gtk_window_set_urgency_hint(im->window, TRUE);

    // For local text who is "You", so the log names the partner's address instead.
    if (tag == im->local_tag)
        log_activity(g_strdup_printf("TEXT TO %s: %s", im->peer_address, text));
    else
        log_activity(g_strdup_printf("TEXT FROM %s: %s", who, text));
}

gboolean typing_indication_timeout(gpointer data)
{
    auto *im = static_cast<im_window_state *>(data);
    // A timer that fires after im_window_send has already sent typing-off finds 0 here and sends
    // nothing.
    if (im->typing_sent == 1) {
        im->typing_sent = 0;
        backend_typing_indicator(im->peer_address, 0);
    }
    return FALSE;
}

void im_beep(im_window_state *im)
{
    if (gtk_toggle_button_get_active(tolvo_state->beep_on_im))
        gdk_window_beep(gtk_widget_get_window(GTK_WIDGET(im->window)));
    // Started whether or not the beep is switched on.
    start_notification_sound_command(gtk_entry_get_text(tolvo_state->im_command));
}

void im_window_send(im_window_state *im)
{
    GtkTextBuffer *message = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->message_view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(message, &start, &end);
    // A copy of the text, needed because the view is emptied further down.
    gchar *text = gtk_text_buffer_get_text(message, &start, &end, FALSE);
    im_window_insert_history_text(im, "You", text, im->local_tag);
    backend_send_message(im->peer_address, text);
    g_free(text);
    gtk_text_buffer_set_text(message, "", 0);
    typing_indication_timeout(im);
}

void on_message_buddy_clicked(GtkToolButton *, gpointer)
{
    gchar *key = selected_friend_or_adhoc_address("Send Message");
    if (!key)
        return;
    // With a window already open the key is freed here; otherwise create_new_im_window takes it
    // over.
    if (im_window_state *open = im_window_find(key)) {
        gtk_window_present(open->window);
        g_free(key);
    } else {
        create_new_im_window(key);
    }
}

void on_im_window_apply_clicked(GtkButton *, gpointer im)
{
    im_window_send(static_cast<im_window_state *>(im));
}

gboolean on_message_text_key_press_event(GtkWidget *, GdkEventKey *event, gpointer data)
{
    auto *im = static_cast<im_window_state *>(data);
    // Comes before the test for Enter, so an Enter as the first key sends typing-on and then,
    // through im_window_send, typing-off.
    if (im->typing_sent == 0)
        start_typing(im);
    const guint modifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    // Enter with Shift, Control or Alt goes on to the text view. Caps Lock and Num Lock are not in
    // the mask and do not prevent sending.
    if (event->type == GDK_KEY_PRESS && enter && !(event->state & modifiers)) {
        im_window_send(im);
        // TRUE keeps the text view from adding a line feed to the message just emptied.
        return TRUE;
    }
    return FALSE;
}

gboolean on_im_window_focus_in_event(GtkWidget *, GdkEvent *, gpointer im)
{
    gtk_window_set_urgency_hint(static_cast<im_window_state *>(im)->window, FALSE);
    return FALSE;
}

void on_im_window_close_clicked(GtkButton *, gpointer im)
{
    close_im_window(static_cast<im_window_state *>(im));
}

gboolean on_im_window_delete_event(GtkWidget *, GdkEvent *, gpointer im)
{
    close_im_window(static_cast<im_window_state *>(im));
    return FALSE;
}
