// Unpacking and loading the main UI definition, and storing its objects in
// the application state.
#pragma once

#include <stddef.h>
#include <gtk/gtk.h>

struct app_state;

extern "C" {
// The main UI definition as one gzip stream, embedded at build time.
extern const unsigned char MAIN_GUI_GLADE[];
extern const size_t MAIN_GUI_GLADE_LENGTH;
}

// Inflates a zlib or gzip stream in one call into a zero-filled buffer of
// `capacity` bytes. Returns the buffer (free with g_free), or NULL when the
// stream is damaged or its text and a terminating zero do not fit.
char *ui_inflate(const unsigned char *data, size_t length, size_t capacity);

// Inflates `data` and adds it to the builder. On failure logs a warning
// ("Unable to decompress UI.\n" or the builder's message) and returns FALSE.
gboolean ui_load_definition(GtkBuilder *builder, const unsigned char *data, size_t length,
                            size_t capacity);

// Stores the widgets, stores and dialogs by id; creates the file filters and
// gives the ring-tone chooser its two, and sets the call-window sliders to full.
void ui_store_objects(GtkBuilder *builder, struct app_state *state);

// Stores the forty sound-device radio buttons.
void ui_store_audio_buttons(GtkBuilder *builder, struct app_state *state);
