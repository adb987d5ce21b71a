// Reading and replacing the settings file on disk.
#pragma once

#include <string>

enum class settings_read_result {
    ok,      // text holds the whole file
    missing, // no file, or an empty one: nothing worth keeping
    bad,     // exists but is no regular file, too large or unreadable
};

// Largest settings file that is read.
enum { SETTINGS_FILE_MAX_SIZE = 4 * 1024 * 1024 };

// Reads the whole file after checking its type and size; why tells the
// reason for a bad result.
settings_read_result settings_read_file(const char *path, std::string *text, std::string *why);

// Replaces path by a file holding exactly text: a temporary file in the same
// directory, created readable and writable by its owner only, written and
// synced, then renamed over path. On failure path is left as it was, the
// temporary file is removed and why tells the reason.
bool settings_write_file(const char *path, const std::string &text, std::string *why);

// Moves path aside to path + ".bad" (replacing an older one) and gives the
// new name.
bool settings_keep_bad_file(const char *path, std::string *bad_path, std::string *why);
