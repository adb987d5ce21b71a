// For tests of writing files: permission bits, a folder closed to new
// files for as_user's user, and writes cut short by a file-size limit.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "as_user.h"

// A path's permission bits; 0 when it cannot be looked up.
inline mode_t mode_of(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Makes folder one that takes no new file for as_user, with file in it
// (written already) left writable to it with mode 0640: both go to that user
// when the test runs as root, the folder gets mode 0555.
inline void close_folder_keep_file(const std::string &folder, const std::string &file)
{
    chmod(file.c_str(), 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), as_user_id, as_user_id), 0);
        ASSERT_EQ(chown(file.c_str(), as_user_id, as_user_id), 0);
    }
    chmod(folder.c_str(), 0555);
}

// Runs fn while a file may grow to bytes at most: a write past that fails
// (SIGXFSZ ignored) as a full disk would fail it half-way.
inline void with_file_size_limit(rlim_t bytes, const std::function<void()> &fn)
{
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = bytes;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        signal(SIGXFSZ, old_handler);
        FAIL() << "setrlimit RLIMIT_FSIZE";
    }
    fn();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
}
