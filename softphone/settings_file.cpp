#include "settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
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

bool settings_write_file(const char *path, const std::string &text, std::string *why)
{
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC); // mode 0600
    if (fd < 0) {
        *why = error_text("create temporary file", errno);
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
    if (written && rename(temporary.c_str(), path) != 0) {
        *why = error_text("rename", errno);
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    sync_directory(directory_of(path));
    return true;
}

bool settings_keep_bad_file(const char *path, std::string *bad_path, std::string *why)
{
    *bad_path = std::string(path) + ".bad";
    if (rename(path, bad_path->c_str()) != 0) {
        *why = error_text("rename", errno);
        return false;
    }
    return true;
}
