// Files for tests: a throwaway folder removed with everything in it, and
// whole files read and written.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

// What file_contents gives for a file it cannot read; no expected text
// matches it.
inline const std::string file_unreadable = "<unreadable>";

// The file's bytes, or file_unreadable (missing, a folder, no permission).
inline std::string file_contents(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return file_unreadable;
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return file_unreadable;
        }
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(fd);
    return text;
}

// Writes text as the whole file, in place (through a link, keeping the
// file's mode); throws when it cannot, which fails the test.
inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A folder of its own under TMPDIR (or /tmp) for one test, removed with
// everything in it, folders the test closed included.
class test_dir {
public:
    explicit test_dir(const std::string &prefix = "test")
    {
        const char *base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(&templ[0]))
            throw std::runtime_error("cannot make a folder like " + templ);
        path_ = templ;
    }
    ~test_dir() { remove_tree(path_); }
    test_dir(const test_dir &) = delete;
    test_dir &operator=(const test_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string operator/(const std::string &name) const { return file(name); }

    // The names in the folder.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        if (DIR *dir = opendir(path_.c_str())) {
            while (const dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..")
                    out.insert(name);
            }
            closedir(dir);
        }
        return out;
    }

    // Removes path and, for a folder (not a link to one), all in it; true
    // when nothing is left.
    static bool remove_tree(const std::string &path)
    {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            return errno == ENOENT;
        if (!S_ISDIR(info.st_mode))
            return unlink(path.c_str()) == 0;
        chmod(path.c_str(), 0700);
        if (DIR *dir = opendir(path.c_str())) {
            while (const dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..")
                    remove_tree(path + "/" + name);
            }
            closedir(dir);
        }
        return rmdir(path.c_str()) == 0;
    }

private:
    std::string path_;
};
