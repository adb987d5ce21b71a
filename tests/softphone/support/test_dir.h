// A temporary directory for one test, removed with its contents.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <string>

// Gives a test a scratch directory that lives as long as the object: the constructor creates it
// and the destructor deletes it through the recursive remove_tree. Copying is deleted, so two
// objects can't both own one directory and remove it twice. The free functions after the class
// read and write whole files as byte strings.
class test_dir {
public:
    test_dir()
    {
        gchar *made = g_dir_make_tmp("tolvo-settings-XXXXXX", nullptr);
        path_ = made ? made : "";
        g_free(made);
    }
    ~test_dir() { remove_tree(path_); }
    test_dir(const test_dir &) = delete;
    test_dir &operator=(const test_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const char *name) const { return path_ + "/" + name; }

    static void remove_tree(const std::string &path)
    {
        // A symlink to a directory is unlinked rather than entered, so a link inside the tree
        // can't lead the deletion outside it.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
            !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            GDir *dir = g_dir_open(path.c_str(), 0, nullptr);
            if (dir) {
                while (const char *name = g_dir_read_name(dir))
                    remove_tree(path + "/" + name);
                g_dir_close(dir);
            }
            g_rmdir(path.c_str());
        } else {
            g_unlink(path.c_str());
        }
    }

private:
    std::string path_;
};

// The file's bytes, or "<unreadable>" (so that no expected text matches).
inline std::string file_contents(const std::string &path)
{
    gchar *data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr))
        return "<unreadable>";
    std::string text(data, length);
    g_free(data);
    return text;
}

inline void write_file(const std::string &path, const std::string &text)
{
    g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr);
}
