// The prefs and history files: formats on fixtures, damaged files, modes and
// failed writes.
#include "config-files.h"
#include "test-support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Strings = std::vector<std::string>;

std::string le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i)));
    return s;
}

std::string le64(uint64_t v)
{
    return le32(uint32_t(v)) + le32(uint32_t(v >> 32));
}

std::string fixture(const std::string &bytes)
{
    std::string path = std::string(g_get_user_config_dir()) + "/fixture";
    EXPECT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), gssize(bytes.size()), nullptr));
    return path;
}

Strings texts(const ClipboardHistory &h)
{
    Strings out;
    for (const Text &t : h)
        out.push_back(*t);
    return out;
}

int modeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

std::vector<std::string> warnings;

void captureWarning(const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
    warnings.push_back(message);
}

class ConfigFiles : public testing::Test {
protected:
    guint handler = 0;
    void SetUp() override
    {
        resetClipboardState();
        warnings.clear();
        handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, captureWarning, nullptr);
    }
    void TearDown() override { g_log_remove_handler(nullptr, handler); }
};

// historyLength 7, itemLength -3, flags 0 1 0 2, key "<Super>F12ab" (12 bytes).
const std::string fullPrefs = le32(7) + le32(uint32_t(-3)) + le32(0) + le32(1) + le32(0) +
                              le32(2) + le64(12) + "<Super>F12ab";

TEST_F(ConfigFiles, PrefsWriterLayout)
{
    ClipboardSettings s;
    s.historyLength = 7;
    s.itemLength = -3;
    s.usePrimary = 0;
    s.useClipboard = 1;
    s.markDefault = 0;
    s.saveHistory = 2;
    s.keyCombination = "<Super>F12ab";
    EXPECT_EQ(encodePrefs(s), fullPrefs);
    EXPECT_EQ(fullPrefs.size(), 44u);

    clipboardSettings = s;
    writePrefs();
    EXPECT_EQ(readFileBytes(prefsPath()), fullPrefs);
    EXPECT_EQ(modeOf(prefsPath()), 0600);
}

TEST_F(ConfigFiles, NoPrefsFileGivesDefaults)
{
    ClipboardSettings s;
    s.keyCombination = "stale";
    readPrefsFile(prefsPath(), &s);
    EXPECT_EQ(encodePrefs(s), encodePrefs(ClipboardSettings()));
    EXPECT_EQ(s.keyCombination, "<Ctrl><Alt>c");
    EXPECT_EQ(readFileBytes(prefsPath()), "<missing>");
}

TEST_F(ConfigFiles, EveryTruncationOfPrefs)
{
    const ClipboardSettings defaults;
    const int fileValues[] = {7, -3, 0, 1, 0, 2};
    for (size_t cut = 0; cut <= fullPrefs.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ClipboardSettings s;
        readPrefsFile(fixture(fullPrefs.substr(0, cut)), &s);
        int got[] = {s.historyLength, s.itemLength, s.usePrimary, s.useClipboard, s.markDefault,
                     s.saveHistory};
        int dflt[] = {defaults.historyLength, defaults.itemLength, defaults.usePrimary,
                      defaults.useClipboard, defaults.markDefault, defaults.saveHistory};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], cut >= 4 * (i + 1) ? fileValues[i] : dflt[i]) << "field " << i;
        std::string key = cut <= 32 ? "<Ctrl><Alt>c" : fullPrefs.substr(32, cut - 32);
        EXPECT_EQ(s.keyCombination, key);
    }
}

TEST_F(ConfigFiles, PrefsKeyLengthCases)
{
    const std::string ints = fullPrefs.substr(0, 24);
    struct {
        std::string tail;
        std::string key;
    } cases[] = {
        {le64(0), ""},
        {le64(0) + "ignored", ""},
        {le64(3) + "<Alt>x", "<Al"},                     // bytes after the key ignored
        {le64(40) + "<Alt>x", "<Alt>x"},                 // N only bounds the key
        {le64(uint64_t(1) << 62) + "huge", "huge"},      // never allocated
        {le64(5), "<Ctrl><Alt>c"},                       // nothing follows
        {le64(7) + std::string("ab\0cdef", 7), "ab"},    // a C string to its users
    };
    for (const auto &c : cases) {
        ClipboardSettings s;
        readPrefsFile(fixture(ints + c.tail), &s);
        EXPECT_EQ(s.keyCombination, c.key);
        EXPECT_EQ(s.itemLength, -3);
        EXPECT_EQ(s.saveHistory, 2);
    }
}

TEST_F(ConfigFiles, HistoryWriterLayout)
{
    clipboardHistory = {makeText("X"), makeText("yy"), makeText("")};
    writeHistory();
    std::string expected = std::string("\x03") + le32(1) + "X" + le32(2) + "yy" + le32(0);
    EXPECT_EQ(readFileBytes(historyPath()), expected);
    EXPECT_EQ(modeOf(historyPath()), 0600);
    EXPECT_EQ(texts(readHistoryFile(historyPath())), (Strings{"X", "yy", ""}));
}

TEST_F(ConfigFiles, DamagedHistoryKeepsEntriesBeforeTheDamage)
{
    const std::string two = le32(3) + "one" + le32(3) + "two";
    struct {
        const char *what;
        std::string bytes;
        Strings entries;
    } cases[] = {
        {"empty file", "", {}},
        {"count zero", std::string(1, '\0') + two, {}},
        {"cut in a length", "\x03" + two + le32(5).substr(0, 2), {"one", "two"}},
        {"cut in the data", "\x03" + two + le32(5) + "thr", {"one", "two"}},
        {"huge length", "\x03" + two + le32(0x7fffffff) + "abc", {"one", "two"}},
        {"negative length", "\x03" + two + le32(0xfffffff0) + "abc", {"one", "two"}},
        {"entries past the count", "\x01" + two, {"one"}},
        {"equal entries all stay", "\x02" + le32(1) + "a" + le32(1) + "a", {"a", "a"}},
        {"embedded NUL", "\x01" + le32(3) + std::string("a\0b", 3), {std::string("a\0b", 3)}},
        {"invalid UTF-8 kept as stored", "\x01" + le32(2) + "\xff\xfe", {"\xff\xfe"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(readHistoryFile(fixture(c.bytes))), c.entries);
    }
}

TEST_F(ConfigFiles, EmbeddedNulRoundTrips)
{
    clipboardHistory = {makeText(std::string("a\0b", 3))};
    writeHistory();
    EXPECT_EQ(readFileBytes(historyPath()), "\x01" + le32(3) + std::string("a\0b", 3));
}

TEST_F(ConfigFiles, AtMost255EntriesAreWritten)
{
    for (size_t total : {255, 256, 300}) {
        SCOPED_TRACE(total);
        clipboardHistory.clear();
        for (size_t i = 0; i < total; ++i)
            clipboardHistory.push_back(makeText("entry " + std::to_string(i)));
        writeHistory();
        std::string bytes = readFileBytes(historyPath());
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(uint8_t(bytes[0]), 255);
        ClipboardHistory back = readHistoryFile(historyPath());
        ASSERT_EQ(back.size(), 255u);
        EXPECT_EQ(*back.front(), "entry 0");
        EXPECT_EQ(*back.back(), "entry 254");
        EXPECT_EQ(bytes, encodeHistory(back));
    }
}

TEST_F(ConfigFiles, FolderAndFilesArePrivate)
{
    g_unlink(historyPath().c_str());
    g_unlink(prefsPath().c_str());
    g_rmdir(configFolder().c_str());
    mode_t old = umask(0);
    clipboardHistory = {makeText("secret")};
    writeHistory();
    writePrefs();
    umask(old);
    EXPECT_EQ(modeOf(configFolder()), 0700);
    EXPECT_EQ(modeOf(historyPath()), 0600);
    EXPECT_EQ(modeOf(prefsPath()), 0600);

    // A file that others could read is replaced by a private one.
    chmod(historyPath().c_str(), 0644);
    writeHistory();
    EXPECT_EQ(modeOf(historyPath()), 0600);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigFiles, FailedWriteKeepsTheOldFile)
{
    clipboardHistory = {makeText("kept")};
    writeHistory();
    const std::string old = readFileBytes(historyPath());

    // A write that runs into the file size limit fails part-way.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    clipboardHistory = {makeText(std::string(1000, 'x'))};
    writeHistory();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFileBytes(historyPath()), old);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Can't write file " + historyPath() + "!");
    // No temporary file is left behind.
    GDir *dir = g_dir_open(configFolder().c_str(), 0, nullptr);
    ASSERT_TRUE(dir);
    Strings names;
    while (const gchar *name = g_dir_read_name(dir))
        names.push_back(name);
    g_dir_close(dir);
    EXPECT_EQ(names, Strings{"history"});
}

TEST_F(ConfigFiles, FolderThatCannotBeMadeIsReported)
{
    g_unlink(historyPath().c_str());
    g_unlink(prefsPath().c_str());
    g_rmdir(configFolder().c_str());
    // A plain file stands where the folder should be.
    std::string folder = configFolder();
    ASSERT_TRUE(g_file_set_contents(folder.c_str(), "", 0, nullptr));
    clipboardHistory = {makeText("lost")};
    writeHistory();
    g_unlink(folder.c_str());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Can't create directory 'vantorylite' in user's config directory!");
}

} // namespace
