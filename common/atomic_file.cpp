#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string error_text(const char *what, int error)
{
    return std::string(what) + ": " + strerror(error);
}

// The errors of a folder that takes no new file.
bool refuses_new_files(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

void split_path(const std::string &path, std::string *folder, std::string *name)
{
    std::string::size_type slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, const char *data, size_t length, std::string *why)
{
    while (length > 0) {
        ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *why = error_text("write", written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

bool close_checked(int fd, std::string *why)
{
    if (close(fd) != 0) {
        *why = error_text("close", errno);
        return false;
    }
    return true;
}

} // namespace

std::string atomic_file_link_target(const std::string &path)
{
    std::string target = path;
    // As many links as the kernel follows in one path.
    for (int depth = 0; depth < 40; depth++) {
        std::vector<char> link(PATH_MAX + 1);
        ssize_t length = readlink(target.c_str(), link.data(), PATH_MAX);
        if (length <= 0)
            break; // not a link, or nothing there yet
        std::string next(link.data(), size_t(length));
        if (next[0] != '/') {
            std::string folder, name;
            split_path(target, &folder, &name);
            next = folder + "/" + next;
        }
        target = next;
    }
    return target;
}

std::string atomic_file_fixed_temporary(const std::string &target)
{
    return target + ".tmp";
}

bool atomic_file::fail(atomic_file_step step, const std::string &why, atomic_file_error *error)
{
    discard();
    error->step = step;
    error->why = why;
    return false;
}

bool atomic_file::open(const std::string &path, const atomic_file_options &options,
                       atomic_file_error *error)
{
    discard();
    options_ = options;
    in_place_ = false;
    written_ = 0;
    target_ = options.follow_links ? atomic_file_link_target(path) : path;
    if (options.regular_only) {
        struct stat info;
        if (stat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return fail(atomic_file_step::not_regular, "not a regular file", error);
    }
    std::string folder;
    split_path(target_, &folder, &name_);
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int create_error = folder_ < 0 ? errno : 0;

    if (!options.unique_prefix) {
        std::string temporary = atomic_file_fixed_temporary(name_);
        // A temporary file of a save that was killed is replaced, never followed.
        if (folder_ >= 0 && unlinkat(folder_, temporary.c_str(), 0) != 0)
            create_error = errno;
        if (create_error != 0 && create_error != ENOENT && !refuses_new_files(create_error))
            return fail(atomic_file_step::create_temporary,
                        error_text("remove old temporary file", create_error), error);
        if (folder_ >= 0) {
            fd_ = openat(folder_, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
            create_error = errno;
            if (fd_ >= 0)
                temporary_ = temporary;
        }
    } else {
        for (int attempt = 0; folder_ >= 0 && fd_ < 0 && attempt < 100; attempt++) {
            std::string temporary = options.unique_prefix + std::to_string(getpid()) + "-" +
                                    std::to_string(attempt);
            fd_ = openat(folder_, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
            create_error = errno;
            if (fd_ >= 0)
                temporary_ = temporary;
            else if (create_error != EEXIST)
                break;
        }
    }
    if (fd_ >= 0)
        return true;
    if (options.in_place_fallback && refuses_new_files(create_error))
        return open_in_place(create_error, error);
    return fail(atomic_file_step::create_temporary,
                error_text("create temporary file", create_error), error);
}

// The folder takes no new file but the file may be writable.
bool atomic_file::open_in_place(int create_error, atomic_file_error *error)
{
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        return fail(atomic_file_step::create_temporary,
                    error_text("create temporary file", create_error) + "; " +
                        error_text("open in place", errno),
                    error);
    struct stat info;
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(atomic_file_step::not_regular, "not a regular file", error);
    in_place_ = true;
    return true;
}

bool atomic_file::write(const void *data, size_t length, atomic_file_error *error)
{
    std::string why;
    if (fd_ < 0 || !write_all(fd_, static_cast<const char *>(data), length, &why))
        return fail(atomic_file_step::write, fd_ < 0 ? error_text("write", EBADF) : why, error);
    written_ += off_t(length);
    return true;
}

bool atomic_file::commit(atomic_file_error *error)
{
    if (fd_ < 0)
        return fail(atomic_file_step::commit, error_text("close", EBADF), error);
    if (in_place_ && ftruncate(fd_, written_) != 0)
        return fail(atomic_file_step::commit, error_text("truncate", errno), error);
    if (fsync(fd_) != 0)
        return fail(atomic_file_step::commit, error_text("fsync", errno), error);
    std::string why;
    bool closed = close_checked(fd_, &why);
    fd_ = -1;
    if (!closed)
        return fail(atomic_file_step::commit, why, error);
    if (!in_place_) {
        if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
            return fail(atomic_file_step::commit, error_text("rename", errno), error);
        temporary_.clear();
        // Makes the rename durable; a failure here loses nothing already on disk.
        if (options_.sync_folder) {
            int folder = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                fsync(folder);
                close(folder);
            }
        }
    }
    discard();
    return true;
}

void atomic_file::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (folder_ >= 0)
        close(folder_);
    folder_ = -1;
}

bool atomic_file_replace(const std::string &path, const std::string &bytes,
                         const atomic_file_options &options, atomic_file_error *error)
{
    atomic_file file;
    return file.open(path, options, error) && file.write(bytes.data(), bytes.size(), error) &&
           file.commit(error);
}
