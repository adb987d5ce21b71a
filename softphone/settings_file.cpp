#include "settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
    int release()
    {
        int held = fd;
        fd = -1;
        return held;
    }
    fd_holder(const fd_holder &) = delete;
    fd_holder &operator=(const fd_holder &) = delete;
};

std::string too_large()
{
    return "larger than " + std::to_string(SETTINGS_FILE_MAX_SIZE) + " bytes";
}

bool write_all(int fd, const char *data, size_t length, std::string *why)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *why = error_text("write", errno);
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

std::string directory_of(const char *path)
{
    std::vector<char> copy(path, path + strlen(path) + 1);
    return dirname(copy.data());
}

// Makes a finished rename durable; a failure here loses nothing already on disk.
void sync_directory(const std::string &directory)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The directory takes no new file but the file may be writable: rewrite it
// where it is, every step checked.
bool write_in_place(const std::string &target, const std::string &text, int create_error,
                    std::string *why)
{
    fd_holder file(open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) {
        *why = error_text("create temporary file", create_error) + "; " +
               error_text("open in place", errno);
        return false;
    }
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    if (!write_all(file.fd, text.data(), text.size(), why))
        return false;
    if (ftruncate(file.fd, off_t(text.size())) != 0) {
        *why = error_text("truncate", errno);
        return false;
    }
    if (fsync(file.fd) != 0) {
        *why = error_text("fsync", errno);
        return false;
    }
    if (close(file.release()) != 0) {
        *why = error_text("close", errno);
        return false;
    }
    return true;
}

} // namespace

settings_read_result settings_read_file(const char *path, std::string *text, std::string *why)
{
    text->clear();
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    fd_holder file(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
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
    if (!S_ISREG(info.st_mode)) {
        *why = "not a regular file";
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
    std::string target = path;
    // As many links as the kernel follows in one path.
    for (int depth = 0; depth < 40; depth++) {
        std::vector<char> link(PATH_MAX + 1);
        ssize_t length = readlink(target.c_str(), link.data(), PATH_MAX);
        if (length < 0)
            break; // not a link, or nothing there yet
        std::string next(link.data(), size_t(length));
        if (next.empty())
            break;
        if (next[0] != '/')
            next = directory_of(target.c_str()) + "/" + next;
        target = next;
    }
    return target;
}

std::string settings_temporary_name(const std::string &target)
{
    return target + ".tmp";
}

void settings_remove_temporary(const char *path)
{
    unlink(settings_temporary_name(settings_file_target(path)).c_str());
}

bool settings_write_file(const char *path, const std::string &text, std::string *why)
{
    std::string target = settings_file_target(path);
    std::string temporary = settings_temporary_name(target);
    // A temporary file of a save that was killed is replaced, never followed.
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT && errno != EACCES && errno != EROFS &&
        errno != EPERM) {
        *why = error_text("remove old temporary file", errno);
        return false;
    }
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = errno;
        if (error == EACCES || error == EROFS || error == EPERM)
            return write_in_place(target, text, error, why);
        *why = error_text("create temporary file", error);
        return false;
    }
    fd_holder file(fd);
    bool written = write_all(file.fd, text.data(), text.size(), why);
    if (written && fsync(file.fd) != 0) {
        *why = error_text("fsync", errno);
        written = false;
    }
    if (written && close(file.release()) != 0) {
        *why = error_text("close", errno);
        written = false;
    }
    if (written && rename(temporary.c_str(), target.c_str()) != 0) {
        *why = error_text("rename", errno);
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    sync_directory(directory_of(target.c_str()));
    return true;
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
