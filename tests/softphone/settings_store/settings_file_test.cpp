// Reading the settings file with its checks, and replacing it safely.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_file.h"
#include "test_dir.h"

namespace {

mode_t mode_of(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Names in the directory besides the given ones (left-over temporary files).
int other_entries(const test_dir &dir, std::initializer_list<std::string> known)
{
    int count = 0;
    GDir *d = g_dir_open(dir.path().c_str(), 0, nullptr);
    while (const char *name = g_dir_read_name(d)) {
        bool listed = false;
        for (const auto &k : known)
            listed = listed || k == name;
        count += !listed;
    }
    g_dir_close(d);
    return count;
}

TEST(SettingsFileRead, ChecksBeforeReading)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    std::string text, why;

    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::missing);

    write_file(path, "");
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::missing);

    const std::string with_nul("{\"a\":\0}", 7);
    write_file(path, with_nul);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::ok);
    EXPECT_EQ(text, with_nul);

    std::string exact(size_t(SETTINGS_FILE_MAX_SIZE), ' ');
    write_file(path, exact);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::ok);
    EXPECT_EQ(text.size(), exact.size());

    ASSERT_EQ(truncate(path.c_str(), off_t(SETTINGS_FILE_MAX_SIZE) + 1), 0);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
    EXPECT_NE(why.find("larger"), std::string::npos) << why;
    EXPECT_TRUE(text.empty());

    // A huge sparse file is refused without reading it.
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 34), 0);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
    g_unlink(path.c_str());

    ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
    EXPECT_EQ(why, "not a regular file");
    g_rmdir(path.c_str());

    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); // must not hang
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
}

TEST(SettingsFileWrite, ReplacesWithOwnerOnlyFile)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    std::string why;
    ASSERT_TRUE(settings_write_file(path.c_str(), "{\n}", &why)) << why;
    EXPECT_EQ(read_file(path), "{\n}");
    EXPECT_EQ(mode_of(path), 0600u);

    chmod(path.c_str(), 0644); // a looser file ends owner-only
    ASSERT_TRUE(settings_write_file(path.c_str(), "second", &why)) << why;
    EXPECT_EQ(read_file(path), "second");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(other_entries(dir, {".tolvo.conf"}), 0);
}

TEST(SettingsFileWrite, FailureKeepsTheOldFile)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    write_file(path, "old");
    std::string why;

    // A write that fails half-way (file size limit).
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = 10;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = settings_write_file(path.c_str(), std::string(100, 'x'), &why);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_NE(why.find("write"), std::string::npos) << why;
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(other_entries(dir, {".tolvo.conf"}), 0);

    // A directory in the file's place cannot be replaced.
    std::string blocked = dir.file("blocked");
    ASSERT_EQ(g_mkdir(blocked.c_str(), 0700), 0);
    write_file(blocked + "/inside", "kept");
    EXPECT_FALSE(settings_write_file(blocked.c_str(), "new", &why));
    EXPECT_EQ(read_file(blocked + "/inside"), "kept");
    EXPECT_EQ(other_entries(dir, {".tolvo.conf", "blocked"}), 0);

    // No directory to write in.
    EXPECT_FALSE(settings_write_file(dir.file("none/.tolvo.conf").c_str(), "new", &why));
}

TEST(SettingsFileBad, MovedAsideReplacingAnOlderOne)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    write_file(path + ".bad", "older");
    write_file(path, "{broken");
    std::string bad, why;
    ASSERT_TRUE(settings_keep_bad_file(path.c_str(), &bad, &why)) << why;
    EXPECT_EQ(bad, path + ".bad");
    EXPECT_EQ(read_file(bad), "{broken");
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(settings_keep_bad_file(path.c_str(), &bad, &why));
}

} // namespace
