// Exports a GtkTextBuffer as RTF: its text with the bold, italic, underline,
// strike-through and foreground colour of its tags.
#pragma once

#include <gtk/gtk.h>

#include <string>

// The buffer's whole text as an RTF document.
std::string rtf_from_text_buffer(GtkTextBuffer *buffer);

extern "C" {
// Writes the buffer as RTF to filename. FALSE with *error set on failure.
gboolean rtf_text_buffer_export(GtkTextBuffer *buffer, const gchar *filename, GError **error);
}
