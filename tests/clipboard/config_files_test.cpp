// The prefs and history files: formats on fixtures, damaged files, modes and
// failed writes.
#include "config_files.h"
#include "file_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Lowest byte first whatever the host's order, so the expected bytes do not depend on the machine:
// le32(7) is 07 00 00 00, and -3 cast to uint32_t gives FD FF FF FF.
std::string le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i)));
    return s;
}

// Low half first, which makes eight little-endian bytes: 12 becomes 0C and seven zeros. The prefs
// use it for the key's length.
std::string le64(uint64_t v)
{
    return le32(uint32_t(v)) + le32(uint32_t(v >> 32));
}

// Writes the bytes, NULs included, to one file that the next call overwrites. It lies beside the
// config folder, not in it, so folderNames() does not list it.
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

// Sorted, because g_dir_read_name gives no fixed order and the tests compare whole lists. A folder
// that cannot be opened gives an empty list.
Strings folderNames()
{
    Strings names;
    GDir *dir = g_dir_open(configFolder().c_str(), 0, nullptr);
    if (!dir)
        return names;
    while (const gchar *name = g_dir_read_name(dir))
        names.push_back(name);
    g_dir_close(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A reader that waits on a FIFO would hang the test: end it instead.
struct Deadline {
    // SIGALRM is not handled, so after five seconds it ends the whole test program. The destructor
    // cancels the alarm, and as a process has only one, two Deadlines must not overlap.
    Deadline() { alarm(5); }
    ~Deadline() { alarm(0); }
};

class ConfigFiles : public testing::Test {
protected:
    guint handler = 0;
    void SetUp() override
    {
        resetClipboardState();
        warnings.clear();
        // The id is kept because TearDown needs it to remove the handler. warnings is shared by
        // the tests, hence the clear before each.
        handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, recordWarning, nullptr);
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
    // Six integers of 4 bytes, 8 bytes of key length and 12 of key. The key's length therefore
    // starts at offset 24 and the key itself at 32.
    EXPECT_EQ(fullPrefs.size(), 44u);

    // writePrefs() takes no argument and saves the global settings, so they are set first; the
    // file must equal what encodePrefs gave.
    clipboardSettings = s;
    writePrefs();
    EXPECT_EQ(file_contents(prefsPath()), fullPrefs);
    EXPECT_EQ(mode_of(prefsPath()), 0600u);
}

TEST_F(ConfigFiles, NoPrefsFileGivesDefaults)
{
    ClipboardSettings s;
    // A key that is already set must give way to the default when there is no file to read.
    s.keyCombination = "stale";
    readPrefsFile(prefsPath(), &s);
    EXPECT_EQ(encodePrefs(s), encodePrefs(ClipboardSettings()));
    EXPECT_EQ(s.keyCombination, "<Ctrl><Alt>c");
    // Reading must not create the file as a side effect.
    EXPECT_EQ(file_contents(prefsPath()), file_unreadable);
}

TEST_F(ConfigFiles, EveryTruncationOfPrefs)
{
    const ClipboardSettings defaults;
    const int fileValues[] = {7, -3, 0, 1, 0, 2};
    // Runs from the empty file to the whole 44 bytes, both ends included.
    for (size_t cut = 0; cut <= fullPrefs.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ClipboardSettings s;
        readPrefsFile(fixture(fullPrefs.substr(0, cut)), &s);
        int got[] = {s.historyLength, s.itemLength, s.usePrimary, s.useClipboard, s.markDefault,
                     s.saveHistory};
        int dflt[] = {defaults.historyLength, defaults.itemLength, defaults.usePrimary,
                      defaults.useClipboard, defaults.markDefault, defaults.saveHistory};
        // Field i counts only if all its four bytes are there. A cut at 10 gives 7 and -3 from the
        // file and leaves the other four at their defaults; half of the third field is ignored.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], cut >= 4 * (i + 1) ? fileValues[i] : dflt[i]) << "field " << i;
        // Up to 32 bytes there is no key byte and the default stands. From then on the key is what
        // is left, although its length still says 12: a cut at 35 gives "<Su".
        std::string key = cut <= 32 ? "<Ctrl><Alt>c" : fullPrefs.substr(32, cut - 32);
        EXPECT_EQ(s.keyCombination, key);
    }
}

TEST_F(ConfigFiles, PrefsKeyLengthCases)
{
    // The six integers alone, so each tail begins with the key's length. A length of 0 means an
    // empty key, whereas a length of 5 with nothing behind it means the default.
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
        // Whatever is wrong with the key, the integers before it are kept.
        EXPECT_EQ(s.itemLength, -3);
        EXPECT_EQ(s.saveHistory, 2);
    }
}

TEST_F(ConfigFiles, HistoryWriterLayout)
{
    clipboardHistory = {makeText("X"), makeText("yy"), makeText("")};
    writeHistory();
    // One byte for the count, then for each entry a 4-byte length and its bytes with no
    // terminator. An empty text is stored as a zero length and comes back as an entry.
    std::string expected = std::string("\x03") + le32(1) + "X" + le32(2) + "yy" + le32(0);
    EXPECT_EQ(file_contents(historyPath()), expected);
    EXPECT_EQ(mode_of(historyPath()), 0600u);
    EXPECT_EQ(texts(readHistoryFile(historyPath())), (Strings{"X", "yy", ""}));
}

TEST_F(ConfigFiles, DamagedHistoryKeepsEntriesBeforeTheDamage)
{
    // Two sound entries. With a count of 3 in front, the damage falls in the third, and these two
    // must survive.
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
        {"embedded NUL", "\x01" + le32(3) + std::string("a\0b", 3), {"a\uFFFDb"}},
        {"invalid UTF-8 repaired", "\x02" + le32(4) + "x\xff\xfey" + le32(3) + "\xe2\x82\xac",
         {"x\uFFFD\uFFFDy", "\u20AC"}},
        {"cut character", "\x01" + le32(3) + "a\xe2\x82", {"a\uFFFD\uFFFD"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Bad bytes are replaced one by one: FF FE gives two U+FFFD, and so does E2 82, a euro
        // sign cut short. A length of 0xfffffff0, which is -16 as a signed number, ends the
        // reading like one that is too large.
        EXPECT_EQ(texts(readHistoryFile(fixture(c.bytes))), c.entries);
    }
}

TEST_F(ConfigFiles, EmbeddedNulRoundTrips)
{
    clipboardHistory = {makeText(std::string("a\0b", 3))};
    writeHistory();
    // The writer goes by length, so the NUL reaches the file unchanged; it is the reader that
    // turns it into U+FFFD.
    EXPECT_EQ(file_contents(historyPath()), "\x01" + le32(3) + std::string("a\0b", 3));
}

TEST_F(ConfigFiles, AtMost255EntriesAreWritten)
{
    // The count is a single byte, so 255 is the most it can state. The sizes are the limit, one
    // more, and well over it.
    for (size_t total : {255, 256, 300}) {
        SCOPED_TRACE(total);
        clipboardHistory.clear();
        for (size_t i = 0; i < total; ++i)
            clipboardHistory.push_back(makeText("entry " + std::to_string(i)));
        writeHistory();
        std::string bytes = file_contents(historyPath());
        // An empty string would make the look at the first byte meaningless, so the test stops
        // here.
        ASSERT_FALSE(bytes.empty());
        // The cast is needed because char may be signed, and the byte FF would then compare as -1.
        EXPECT_EQ(uint8_t(bytes[0]), 255);
        ClipboardHistory back = readHistoryFile(historyPath());
        ASSERT_EQ(back.size(), 255u);
        EXPECT_EQ(*back.front(), "entry 0");
        // The front of the history is kept and the tail dropped: of 300 entries, 255 to 299 are
        // not written.
        EXPECT_EQ(*back.back(), "entry 254");
        EXPECT_EQ(bytes, encodeHistory(back));
    }
}

TEST_F(ConfigFiles, FolderAndFilesArePrivate)
{
    // rmdir removes only an empty folder, so the files go first. The saves below then have to
    // create the folder themselves.
    g_unlink(historyPath().c_str());
    g_unlink(prefsPath().c_str());
    g_rmdir(configFolder().c_str());
    // With no umask the modes seen are the ones the code asks for, not ones the environment
    // narrowed. The old mask is put back before anything is checked.
    mode_t old = umask(0);
    clipboardHistory = {makeText("secret")};
    writeHistory();
    writePrefs();
    umask(old);
    EXPECT_EQ(mode_of(configFolder()), 0700u);
    EXPECT_EQ(mode_of(historyPath()), 0600u);
    EXPECT_EQ(mode_of(prefsPath()), 0600u);

    // A file that others could read is replaced by a private one.
    chmod(historyPath().c_str(), 0644);
    writeHistory();
    EXPECT_EQ(mode_of(historyPath()), 0600u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigFiles, FailedWriteKeepsTheOldFile)
{
    clipboardHistory = {makeText("kept")};
    writeHistory();
    // The bytes as they stand before the failure, so that even a partial overwrite would be
    // noticed.
    const std::string old = file_contents(historyPath());

    // A write that runs into the file size limit fails part-way.
    clipboardHistory = {makeText(std::string(1000, 'x'))};
    // The new history needs 1005 bytes, one for the count, four for the length and 1000 of text,
    // so a limit of 64 stops it part-way.
    ASSERT_NO_FATAL_FAILURE(with_file_size_limit(64, [] { writeHistory(); }));

    EXPECT_EQ(file_contents(historyPath()), old);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Can't write file " + historyPath() + "!");
    // No temporary file is left behind.
    EXPECT_EQ(folderNames(), Strings{"history"});
}

TEST_F(ConfigFiles, FolderThatCannotBeMadeIsReported)
{
    g_unlink(historyPath().c_str());
    g_unlink(prefsPath().c_str());
    g_rmdir(configFolder().c_str());
    // A plain file stands where the folder should be.
    std::string folder = configFolder();
    // With the name taken by a file, the folder can neither be found nor created.
    ASSERT_TRUE(g_file_set_contents(folder.c_str(), "", 0, nullptr));
    clipboardHistory = {makeText("lost")};
    writeHistory();
    // Removed before the checks, so that a failed ASSERT does not leave the file in the way of
    // later tests.
    g_unlink(folder.c_str());
    // The failure is reported once, for the folder; no second warning follows about the history
    // file.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Can't create directory 'vantorylite' in user's config directory!");
}

// What stands at the name of a file and is no regular file.
struct OddFile {
    const char *what;
    void (*make)(const std::string &path);
    // Tells whether the path is still of the kind that make put there, after a save has been tried
    // on it.
    bool (*still)(const std::string &path);
};

// lstat does not follow links, so a link to a FIFO would not pass for one. A missing path gives
// false.
bool isFifo(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool isDir(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const OddFile oddFiles[] = {
    {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, isFifo},
    {"folder", [](const std::string &p) { ASSERT_EQ(g_mkdir(p.c_str(), 0700), 0); }, isDir},
};

// Works for both kinds, falling back to rmdir where g_remove fails. Each round has to call it,
// since the next one makes something else at the same name.
void removeOdd(const std::string &path)
{
    if (g_remove(path.c_str()) != 0)
        g_rmdir(path.c_str());
}

TEST_F(ConfigFiles, OddFilesReadAsUnreadable)
{
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    Deadline deadline;
    for (const OddFile &odd : oddFiles) {
        SCOPED_TRACE(odd.what);
        odd.make(prefsPath());
        odd.make(historyPath());

        ClipboardSettings s;
        // Neither value is a default, which shows what an unreadable file does: the integers stay
        // as the caller had them, but the key is reset.
        s.historyLength = 9;
        s.keyCombination = "stale";
        readPrefsFile(prefsPath(), &s);
        EXPECT_EQ(s.historyLength, 9);
        EXPECT_EQ(s.keyCombination, "<Ctrl><Alt>c");

        readHistory();
        EXPECT_TRUE(clipboardHistory.empty());
        EXPECT_FALSE(clipboardSlot.text);
        EXPECT_FALSE(primarySlot.text);
        // An unreadable file is passed over silently when reading; only failed saves warn.
        EXPECT_TRUE(warnings.empty());

        removeOdd(prefsPath());
        removeOdd(historyPath());
    }
}

TEST_F(ConfigFiles, OddFilesAreNotReplaced)
{
    Deadline deadline;
    for (const OddFile &odd : oddFiles) {
        for (const char *name : {"prefs", "history"}) {
            SCOPED_TRACE(std::string(odd.what) + " as " + name);
            // Each round expects exactly one warning, so those of the round before must go.
            warnings.clear();
            std::string path = configFolder() + "/" + name;
            odd.make(path);
            clipboardHistory = {makeText("new")};
            if (std::string(name) == "prefs")
                writePrefs();
            else
                writeHistory();
            EXPECT_TRUE(odd.still(path));
            EXPECT_EQ(warnings, Strings{"Can't write file " + path + "!"});
            // Only the odd file itself is there, so the refused save left no temporary behind.
            EXPECT_EQ(folderNames(), Strings{name});
            removeOdd(path);
        }
    }
}

TEST_F(ConfigFiles, StaleTemporaryIsReplaced)
{
    // The name a save writes to before the result takes its final place. Whatever already stands
    // there must neither block the save nor be written through.
    const std::string tmp = historyPath() + ".tmp";
    const std::string outside = std::string(g_get_user_config_dir()) + "/outside";
    ASSERT_TRUE(g_file_set_contents(outside.c_str(), "keep", -1, nullptr));
    struct {
        const char *what;
        void (*make)(const std::string &tmp, const std::string &outside);
    } stale[] = {
        {"left-over file",
         [](const std::string &t, const std::string &) {
             // Far longer than the history saved next, so bytes left over from it would show in
             // the result.
             ASSERT_TRUE(g_file_set_contents(t.c_str(), std::string(5000, 'x').c_str(), -1,
                                             nullptr));
         }},
        {"fifo", [](const std::string &t, const std::string &) { mkfifo(t.c_str(), 0600); }},
        {"link to another file",
         [](const std::string &t, const std::string &o) { ASSERT_EQ(symlink(o.c_str(), t.c_str()), 0); }},
    };
    // A FIFO opened for writing waits for a reader, so a save that used the old one could hang.
    Deadline deadline;
    for (const auto &c : stale) {
        SCOPED_TRACE(c.what);
        c.make(tmp, outside);
        clipboardHistory = {makeText(c.what)};
        writeHistory();
        EXPECT_EQ(texts(readHistoryFile(historyPath())), Strings{c.what});
        EXPECT_EQ(folderNames(), Strings{"history"});
        EXPECT_EQ(mode_of(historyPath()), 0600u);
        EXPECT_TRUE(warnings.empty());
    }
    // Had a save followed the link, this file would now hold the history.
    EXPECT_EQ(file_contents(outside), "keep");
}

TEST_F(ConfigFiles, KilledSavesLeaveOneTemporaryAtMost)
{
    // Saves big enough to be caught part-way.
    clipboardHistory.clear();
    // Eight entries of 512 KiB make about 4 MiB, so that writing takes long enough for a kill to
    // land in it.
    for (int i = 0; i < 8; ++i)
        clipboardHistory.push_back(makeText(std::string(512 * 1024, char('a' + i))));
    // One complete save before the first fork, so there is a whole history to find even if a child
    // dies before finishing its own.
    writeHistory();
    // The fixed seed repeats the same delays in each run; where the kills land still depends on
    // the machine.
    std::mt19937 random(14);
    int caughtInSave = 0;
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child saves without end and never returns into the test framework; only the kill
        // stops it.
        if (child == 0) {
            for (;;)
                writeHistory();
        }
        // Between 2 and just under 32 milliseconds, to spread the kills over different points of a
        // save.
        usleep(useconds_t(2000 + random() % 30000));
        kill(child, SIGKILL);
        // Once the child is reaped nothing writes any more, so the folder can be read at rest.
        waitpid(child, nullptr, 0);
        Strings names = folderNames();
        // Adds one when a temporary lies beside the history, the sign that the kill came during a
        // save.
        caughtInSave += names == Strings{"history", "history.tmp"};
        ASSERT_TRUE((names == Strings{"history"} || names == Strings{"history", "history.tmp"}))
            << testing::PrintToString(names);
        // What is there is always a whole history.
        EXPECT_EQ(readHistoryFile(historyPath()).size(), 8u);
    }
    // Without one such kill the rounds above would have shown nothing about interrupted saves.
    EXPECT_GT(caughtInSave, 0) << "no kill landed during a save";
    // An undisturbed save clears away a temporary that the last kill may have left.
    writeHistory();
    EXPECT_EQ(folderNames(), Strings{"history"});
}

} // namespace
