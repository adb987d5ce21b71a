// Instant-message windows: one per conversation partner, kept in the table
// im_windows of the state record under the partner's address. Everything
// here runs with the GDK lock held.
#pragma once

#include <gtk/gtk.h>

// One open message window. Slice-allocated, zero-filled.
struct im_window_state {
    gchar *peer_address; // owned; the table key and the window title
    GtkWindow *window;
    GtkWidget *message_view;
    GtkWidget *history_view;
    GtkWidget *typing_label;
    GtkTextTag *local_tag;  // "local_prefix" of the history buffer
    GtkTextTag *remote_tag; // "remote_prefix"
    int typing_sent;        // 1 from typing-on sent until typing-off sent
    GSList *typing_timers;  // source ids of the pending typing timers
};

extern "C" {
// The message window's definition, plain text ending in a zero byte.
extern const char IM_GUI_GLADE[];

// Builds, enters in the table and shows a window for peer_address, which
// the record takes over (freed here on failure). Null when it cannot be built.
struct im_window_state *create_new_im_window(gchar *peer_address);

void close_im_window(struct im_window_state *im);

// Appends "stamp - who: " in tag, then text, then a line feed, and logs it.
void im_window_insert_history_text(struct im_window_state *im, const char *who,
                                   const char *text, GtkTextTag *tag);

// Sends typing-off when typing-on was sent. Returns FALSE.
gboolean typing_indication_timeout(gpointer im);

// Beep and the instant-message command for an incoming message.
void im_beep(struct im_window_state *im);

// Sends the message view's text and records it in the history.
void im_window_send(struct im_window_state *im);

// The window of a conversation, or null.
struct im_window_state *im_window_find(const char *peer_address);

}
