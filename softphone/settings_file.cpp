#include "settings_file.h"
#include "regular_file.h"

#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string error_text(const char *what, int error)
{
    return std::string(what) + ": " + strerror(error);
}

// Closes a descriptor when it goes out of scope.
struct fd_holder {
    int fd;
    explicit fd_holder(int fd) : fd(fd) {}
    ~fd_holder()
    {
        if (fd >= 0)
            close(fd);
    }
    fd_holder(const fd_holder &) = delete;
    fd_holder &operator=(const fd_holder &) = delete;
};

std::string too_large()
{
    return "larger than " + std::to_string(SETTINGS_FILE_MAX_SIZE) + " bytes";
}

} // namespace

settings_read_result settings_read_file(const char *path, std::string *text, std::string *why)
{
    text->clear();
    bool not_regular;
    fd_holder file(open_regular(path, O_RDONLY, 0, &not_regular));
    if (file.fd < 0) {
        if (not_regular) {
            *why = "not a regular file";
            return settings_read_result::bad;
        }
        if (errno == ENOENT)
            return settings_read_result::missing;
        *why = error_text("open", errno);
        return settings_read_result::bad;
    }
    struct stat info;
    if (fstat(file.fd, &info) != 0) {
        *why = error_text("stat", errno);
        return settings_read_result::bad;
    }
    if (info.st_size > SETTINGS_FILE_MAX_SIZE) {
        *why = too_large();
        return settings_read_result::bad;
    }
    if (info.st_size == 0)
        return settings_read_result::missing;

    // Read to the end: the file may have grown since fstat.
    char chunk[65536];
    for (;;) {
        ssize_t got = read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *why = error_text("read", errno);
            return settings_read_result::bad;
        }
        if (got == 0)
            break;
        text->append(chunk, size_t(got));
        if (text->size() > size_t(SETTINGS_FILE_MAX_SIZE)) {
            text->clear();
            *why = too_large();
            return settings_read_result::bad;
        }
    }
    if (text->empty())
        return settings_read_result::missing;
    return settings_read_result::ok;
}

std::string settings_file_target(const char *path)
{
    return atomic_file_link_target(path);
}

std::string settings_temporary_name(const std::string &target)
{
    return atomic_file_fixed_temporary(target);
}

void settings_remove_temporary(const char *path)
{
    unlink(settings_temporary_name(settings_file_target(path)).c_str());
}

bool settings_write_file(const char *path, const std::string &text, std::string *why)
{
    atomic_file_options options;
    options.mode = 0600;
    options.follow_links = true;
    options.in_place_fallback = true;
    options.sync_folder = true;
    atomic_file_error error;
    if (atomic_file_replace(path, text, options, &error))
        return true;
    *why = error.why;
    return false;
}

bool settings_keep_bad_file(const char *path, std::string *bad_path, std::string *why)
{
    std::string target = settings_file_target(path);
    for (int number = 0; number < SETTINGS_BAD_FILES_MAX; number++) {
        *bad_path = target + ".bad";
        if (number > 0)
            *bad_path += "." + std::to_string(number);
        // A new name only: an earlier copy is never replaced.
        if (link(target.c_str(), bad_path->c_str()) == 0) {
            if (unlink(target.c_str()) != 0) {
                *why = error_text("unlink", errno);
                unlink(bad_path->c_str());
                return false;
            }
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != ENOSYS && errno != EMLINK) {
            *why = error_text("link", errno);
            return false;
        }
        // No hard links here: rename to a name not taken.
        struct stat info;
        if (lstat(bad_path->c_str(), &info) == 0)
            continue;
        if (rename(target.c_str(), bad_path->c_str()) != 0) {
            *why = error_text("rename", errno);
            return false;
        }
        return true;
    }
    *why = std::to_string(SETTINGS_BAD_FILES_MAX) + " kept copies already";
    return false;
}
