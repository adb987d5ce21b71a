// The keys of the settings object: each key once, with the widget that
// holds its value, how it is read and written, and its default.
#pragma once

#include <cjson/cJSON.h>
#include <gtk/gtk.h>

#include <cstddef>

enum class setting_kind {
    entry,     // entry text, a JSON string
    flag,      // check box, the number 0 or 1
    slider,    // range value, a JSON number
    index,     // active row of a combo box, -1 for none
    ringtone,  // ring-tone chooser and the state record's ringtone_file
    audio_in,  // label of the first input device button
    audio_out, // label of the first output device button
};

struct setting_key {
    const char *key;
    setting_kind kind;
    GtkWidget *(*widget)(void); // the widget of the value
    const char *default_text;   // defaults path: entry text or device label
    int default_index;          // defaults path: combo-box row, -1 for none
};

// In the order in which the settings object is written.
extern const setting_key settings_keys[];
extern const size_t settings_key_count;

// Applies a value read from the file (present, of any JSON type).
void setting_load(const setting_key &key, const cJSON *value);

// Adds the key with its widget's current value; keys written only when they
// hold something (ring-tone file, devices) may add nothing.
void setting_save(const setting_key &key, cJSON *settings);

// Applies the key's default, when it has one besides the widget's own.
void setting_apply_default(const setting_key &key);
