// What a message window's views hold, for the message window tests.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "im_window.h"

// The whole text of a text view.
inline std::string text_of(GtkWidget *view)
{
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

inline std::string history_of(im_window_state *im) { return text_of(im->history_view); }

inline std::string message_of(im_window_state *im) { return text_of(im->message_view); }
