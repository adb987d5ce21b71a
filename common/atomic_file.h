// Replacing a file whole: the new content goes to a temporary file beside
// the target, is written (every write checked) and synced, and is renamed
// over the target, so that a reader sees either the old file or the new one.
// On any failure the temporary file is removed and the target stays as it was.
//
// GLib's g_file_set_contents_full does not fit: its random temporary names
// pile up after killed saves, and it replaces a symbolic link by the file.
//
// Single-threaded use per atomic_file; nothing is global.
#pragma once

#include <sys/types.h>

#include <string>

struct atomic_file_options {
    // Permission bits of a new file, less the umask.
    mode_t mode = 0600;
    // Write the file at the end of the path's chain of symbolic links, which
    // stay in place; otherwise a link at the path is replaced by the file.
    bool follow_links = false;
    // Temporary names "<prefix><pid>-<n>", created new each time; without a
    // prefix, the one fixed name "<target>.tmp", which a later save removes
    // and replaces (never follows), so a killed save leaves at most one file.
    const char *unique_prefix = nullptr;
    // Refuse when something other than a regular file (a FIFO, a device, a
    // folder) stands at the path.
    bool regular_only = false;
    // When the folder takes no new file (EACCES, EROFS, EPERM), rewrite the
    // target in place: written, truncated and synced, every step checked.
    bool in_place_fallback = false;
    // Sync the folder after the rename.
    bool sync_folder = false;
};

// The step that failed, for callers that act on it.
enum class atomic_file_step {
    none,
    not_regular,      // regular_only, and the path is no regular file
    create_temporary, // removing the old or creating the temporary file
    write,
    commit, // fsync, close or rename (in place: truncate, fsync, close)
};

struct atomic_file_error {
    atomic_file_step step = atomic_file_step::none;
    std::string why; // "create temporary file: Permission denied", ...
};

// Where the content of path lives: path itself, or the file at the end of its
// chain of symbolic links (relative links taken from the link's folder).
std::string atomic_file_link_target(const std::string &path);

// The fixed temporary name for target.
std::string atomic_file_fixed_temporary(const std::string &target);

// One replacement in progress. The destructor discards an uncommitted one.
class atomic_file {
public:
    atomic_file() = default;
    ~atomic_file() { discard(); }
    atomic_file(const atomic_file &) = delete;
    atomic_file &operator=(const atomic_file &) = delete;

    // Creates the temporary file for path (or opens the target, in place).
    bool open(const std::string &path, const atomic_file_options &options,
              atomic_file_error *error);
    bool write(const void *data, size_t length, atomic_file_error *error);
    // Syncs, closes and renames the temporary over the target.
    bool commit(atomic_file_error *error);
    // Closes and removes the temporary file; safe to call at any time,
    // also from an exit handler.
    void discard();

private:
    bool open_in_place(int create_error, atomic_file_error *error);
    bool fail(atomic_file_step step, const std::string &why, atomic_file_error *error);

    atomic_file_options options_;
    int folder_ = -1; // the target's folder (O_PATH)
    int fd_ = -1;
    std::string target_;    // the file replaced, as a path
    std::string name_;      // its name in folder_
    std::string temporary_; // in folder_, while it exists
    bool in_place_ = false;
    off_t written_ = 0;
};

// The whole replacement in one call.
bool atomic_file_replace(const std::string &path, const std::string &bytes,
                         const atomic_file_options &options, atomic_file_error *error);
