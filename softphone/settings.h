// The settings file: read once at start-up into the preference widgets, the
// account list and the friend tree (or the defaults), written back at exit.
#pragma once

#include <string>

extern "C" {

// Paths of the settings file and the activity log, set by get_config_file.
extern char *config_file;
extern char *activity_log_file;

// Computes both paths from the user database entry and prints the location.
const char *get_config_file(void);

// Computes the paths and loads the settings (see settings_load).
void load_config(void);

// The defaults path, for a file that is missing or cannot be used.
void config_load_default(void);

// Closes the activity log and writes the settings file.
void save_config(void);
}

// Sets both paths for a home directory, or relative to the working directory
// without a home (null).
void settings_set_paths(const char *home);

// Loads config_file into the widgets, the account list and the friend tree,
// or applies the defaults; opens the activity log when it is enabled.
void settings_load(void);

// The text that save_config writes, from the widgets and lists as they are;
// false only when it cannot be printed.
bool settings_text(std::string *text);
