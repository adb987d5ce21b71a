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

// Where the content of path lives: path itself, or the file at the end of
// its chain of symbolic links (which stays in place).
std::string settings_file_target(const char *path);

// The one temporary file of a save, beside the target.
std::string settings_temporary_name(const std::string &target);

// Removes what a killed save may have left.
void settings_remove_temporary(const char *path);

// Replaces the target of path by a file holding exactly text: the temporary
// file, created readable and writable by its owner only, written and synced,
// then renamed over the target. Where the directory takes no new file, the
// target is rewritten in place instead (writes checked, synced). On failure
// the target is left as it was (in place: as far as the writes got), no
// temporary file stays and why tells the reason.
bool settings_write_file(const char *path, const std::string &text, std::string *why);

// Most kept copies of unusable files.
enum { SETTINGS_BAD_FILES_MAX = 100 };

// Moves the target of path aside to the first free name of target + ".bad",
// ".bad.1", ".bad.2" ... (an earlier copy is kept) and gives that name.
bool settings_keep_bad_file(const char *path, std::string *bad_path, std::string *why);
