// Reading the settings file with its checks, and replacing it safely.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "settings_file.h"
#include "file_checks.h"
#include "test_files.h"

namespace {

// Names in the directory besides the given ones (left-over temporary files).
int other_entries(const test_dir &dir, std::initializer_list<std::string> known)
{
    // Each name outside the known list adds one. A known name that is absent goes unnoticed, so 0
    // means no left-overs, not that the known files exist.
    int count = 0;
    for (const std::string &name : dir.names())
        count += std::find(known.begin(), known.end(), name) == known.end();
    return count;
}

// A single path is taken through one state after another, from absent to FIFO. text and why are
// reused between the calls, so what a call leaves in them is part of the check.
TEST(SettingsFileRead, ChecksBeforeReading)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    std::string text, why;

    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::missing);

    // A file of zero bytes gives the same result as no file at all.
    write_file(path, "");
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::missing);

    // The length is given because a string built from the bare literal would end at the NUL. The 7
    // bytes are the brace, the quoted a with its two quotes, the colon, the NUL and the closing
    // brace.
    const std::string with_nul("{\"a\":\0}", 7);
    write_file(path, with_nul);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::ok);
    EXPECT_EQ(text, with_nul);

    // The limit is inclusive: a file of exactly SETTINGS_FILE_MAX_SIZE bytes is still read in
    // full.
    std::string exact(size_t(SETTINGS_FILE_MAX_SIZE), ' ');
    write_file(path, exact);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::ok);
    EXPECT_EQ(text.size(), exact.size());

    // Here truncate lengthens the file by one byte, just past the limit. text still holds the
    // content of the previous read, so finding it empty shows that a refusal clears it.
    ASSERT_EQ(truncate(path.c_str(), off_t(SETTINGS_FILE_MAX_SIZE) + 1), 0);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
    EXPECT_NE(why.find("larger"), std::string::npos) << why;
    EXPECT_TRUE(text.empty());

    // A huge sparse file is refused without reading it.
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 34), 0);
    // The size is 16 GiB, nearly all of it a hole that takes no disk space.
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
    g_unlink(path.c_str());

    ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
    EXPECT_EQ(why, "not a regular file");
    g_rmdir(path.c_str());

    // Nobody holds the write end, so an ordinary blocking open for reading would wait for ever and
    // stall the whole test run.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); // must not hang
    EXPECT_EQ(settings_read_file(path.c_str(), &text, &why), settings_read_result::bad);
}

TEST(SettingsFileWrite, ReplacesWithOwnerOnlyFile)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    std::string why;
    ASSERT_TRUE(settings_write_file(path.c_str(), "{\n}", &why)) << why;
    EXPECT_EQ(file_contents(path), "{\n}");
    EXPECT_EQ(mode_of(path), 0600u);

    // The mode must come from the newly written file and not be carried over from the one it
    // replaces.
    chmod(path.c_str(), 0644); // a looser file ends owner-only
    ASSERT_TRUE(settings_write_file(path.c_str(), "second", &why)) << why;
    EXPECT_EQ(file_contents(path), "second");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(other_entries(dir, {".tolvo.conf"}), 0);
}

TEST(SettingsFileWrite, FailureKeepsTheOldFile)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    write_file(path, "old");
    std::string why;

    // A write that fails half-way.
    bool written = true;
    // The content is 100 bytes against a limit of 10, so the write starts and then fails. written
    // begins as true, so a callback that never ran would fail the test too; the macro stops the
    // test if the helper itself fails fatally.
    ASSERT_NO_FATAL_FAILURE(with_file_size_limit(10, [&] {
        written = settings_write_file(path.c_str(), std::string(100, 'x'), &why);
    }));
    EXPECT_FALSE(written);
    EXPECT_NE(why.find("write"), std::string::npos) << why;
    EXPECT_EQ(file_contents(path), "old");
    // The partly written temporary file must be gone after the failure as well.
    EXPECT_EQ(other_entries(dir, {".tolvo.conf"}), 0);

    // A directory in the file's place cannot be replaced.
    std::string blocked = dir.file("blocked");
    ASSERT_EQ(g_mkdir(blocked.c_str(), 0700), 0);
    // A file cannot be renamed over a directory, and the entry inside shows that the directory was
    // neither emptied nor moved away.
    write_file(blocked + "/inside", "kept");
    EXPECT_FALSE(settings_write_file(blocked.c_str(), "new", &why));
    EXPECT_EQ(file_contents(blocked + "/inside"), "kept");
    EXPECT_EQ(other_entries(dir, {".tolvo.conf", "blocked"}), 0);

    // No directory to write in.
    EXPECT_FALSE(settings_write_file(dir.file("none/.tolvo.conf").c_str(), "new", &why));
}

TEST(SettingsFileBad, EachUnusableFileKeptUnderANewName)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    std::string bad, why;
    // The first free name is taken: .bad, then .bad.1, then .bad.2. Each round uses a different
    // content, so a reused name would show up as an overwritten file.
    const char *expected[] = {".tolvo.conf.bad", ".tolvo.conf.bad.1", ".tolvo.conf.bad.2"};
    for (int i = 0; i < 3; i++) {
        std::string content = "{broken " + std::to_string(i);
        write_file(path, content);
        ASSERT_TRUE(settings_keep_bad_file(path.c_str(), &bad, &why)) << why;
        EXPECT_EQ(bad, dir.file(expected[i]));
        EXPECT_EQ(file_contents(bad), content);
        EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    }
    EXPECT_EQ(file_contents(dir.file(".tolvo.conf.bad")), "{broken 0");
    // The third round moved the file away, so there is nothing left to keep and the call reports
    // failure.
    EXPECT_FALSE(settings_keep_bad_file(path.c_str(), &bad, &why));
}

// A dotfiles set-up: the link stays, its target gets the content beside it,
// and an unusable target is kept beside itself.
TEST(SettingsFileLink, TheTargetIsReplacedAndTheLinkStays)
{
    test_dir dir;
    ASSERT_EQ(g_mkdir(dir.file("dotfiles").c_str(), 0700), 0);
    std::string target = dir.file("dotfiles/tolvo.conf");
    std::string path = dir.file(".tolvo.conf");
    write_file(target, "old");
    // The link text is relative and counts from the folder of the link, not from the working
    // directory of the process.
    ASSERT_EQ(symlink("dotfiles/tolvo.conf", path.c_str()), 0);
    // A chain: a second link to the first.
    std::string second = dir.file("second.conf");
    ASSERT_EQ(symlink(path.c_str(), second.c_str()), 0);
    // Two steps are followed here, an absolute link and then a relative one, and the result has to
    // equal the full path of the target as a string.
    EXPECT_EQ(settings_file_target(second.c_str()), target);

    std::string why;
    ASSERT_TRUE(settings_write_file(second.c_str(), "new", &why)) << why;
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_TRUE(g_file_test(second.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(file_contents(target), "new");
    EXPECT_EQ(other_entries(dir, {".tolvo.conf", "second.conf", "dotfiles"}), 0);

    std::string bad;
    // Keeping renames the target, not the link, so .tolvo.conf dangles until the next write
    // creates its target again.
    ASSERT_TRUE(settings_keep_bad_file(path.c_str(), &bad, &why)) << why;
    EXPECT_EQ(bad, target + ".bad");
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
    ASSERT_TRUE(settings_write_file(path.c_str(), "after", &why)) << why;
    EXPECT_EQ(file_contents(target), "after");

    // A dangling link gets its target created.
    g_unlink(target.c_str());
    ASSERT_TRUE(settings_write_file(path.c_str(), "created", &why)) << why;
    EXPECT_EQ(file_contents(target), "created");
    EXPECT_EQ(mode_of(target), 0600u);
}

// What a killed save leaves is replaced, also a link planted at its name.
TEST(SettingsFileWrite, OneTemporaryNameNeverFollowed)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    std::string temporary = settings_temporary_name(path);
    EXPECT_EQ(temporary, path + ".tmp");
    std::string why;

    // The left-over is longer than the new content and has a looser mode, so reusing it in place
    // would show in the text or in the mode of the saved file.
    write_file(temporary, "half a save");
    chmod(temporary.c_str(), 0644);
    ASSERT_TRUE(settings_write_file(path.c_str(), "one", &why)) << why;
    EXPECT_EQ(file_contents(path), "one");
    EXPECT_EQ(mode_of(path), 0600u);

    std::string victim = dir.file("victim");
    write_file(victim, "untouched");
    // Opening the temporary name through this link would overwrite victim. Renaming the link
    // itself would make the settings file a link to it, and the two content checks below would
    // then disagree with the expected texts.
    ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0);
    ASSERT_TRUE(settings_write_file(path.c_str(), "two", &why)) << why;
    EXPECT_EQ(file_contents(path), "two");
    EXPECT_EQ(file_contents(victim), "untouched");
    EXPECT_EQ(other_entries(dir, {".tolvo.conf", "victim"}), 0);

    write_file(temporary, "left over");
    // The argument is the path of the settings file; the temporary name is derived from it.
    settings_remove_temporary(path.c_str());
    EXPECT_EQ(other_entries(dir, {".tolvo.conf", "victim"}), 0);
}

// A home folder that takes no new file, with a writable settings file.
TEST(SettingsFileWrite, ReadOnlyFolderWritableFileWrittenInPlace)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    // The old content is much longer than the new one. Written in place without cutting the file,
    // the 7 bytes of "shorter" would be followed by 93 old ones.
    write_file(path, std::string(100, 'o'));
    ASSERT_NO_FATAL_FAILURE(close_folder_keep_file(dir.path(), path));
    // The callback's answer comes back as a number: 0 when it returned true, 1 when it returned
    // false, as in the refused write below.
    EXPECT_EQ(as_user([&] {
        std::string why;
        bool ok = settings_write_file(path.c_str(), "shorter", &why);
        if (!ok)
            fprintf(stderr, "%s\n", why.c_str());
        return ok;
    }), 0);
    EXPECT_EQ(file_contents(path), "shorter");
    EXPECT_EQ(mode_of(path), 0640u); // the user's file, as it was

    // Neither folder nor file writable: refused, the file as it was.
    chmod(path.c_str(), 0440);
    EXPECT_EQ(as_user([&] {
        std::string why;
        return settings_write_file(path.c_str(), "refused", &why);
    }), 1);
    EXPECT_EQ(file_contents(path), "shorter");
    // Gives the owner write access to the folder again, which removing its entries needs.
    chmod(dir.path().c_str(), 0700);
}

// A save killed at any moment leaves the old or the new file whole, and at
// most the one temporary file, which the next save replaces.
TEST(SettingsFileWrite, KilledSavesLoseNothing)
{
    test_dir dir;
    std::string path = dir.file(".tolvo.conf");
    // The two texts differ in letter and in size, 3 MiB against 2 MiB, so a mixture or a cut-off
    // file equals neither. Their size also makes a save last long enough to be interrupted.
    std::string old_text(3 << 20, 'a'), new_text(2 << 20, 'b');
    write_file(path, old_text);
    for (int round = 0; round < 12; round++) {
        pid_t child = fork();
        if (child == 0) {
            std::string why;
            // The child saves without end and leaves the loop only by being killed, so it never
            // runs on into the checks of the parent.
            for (;;) {
                settings_write_file(path.c_str(), new_text, &why);
                settings_write_file(path.c_str(), old_text, &why);
            }
        }
        // The delay grows from 2 ms in round 0 to 35 ms in round 11, so the kills fall on
        // different points of a save.
        g_usleep(gulong(2000 + round * 3000));
        kill(child, SIGKILL);
        // Waiting for the child ensures that no writer is left when the files are inspected.
        waitpid(child, nullptr, 0);
        std::string now = file_contents(path);
        EXPECT_TRUE(now == old_text || now == new_text) << "round " << round << ": " << now.size();
        EXPECT_EQ(other_entries(dir, {".tolvo.conf", ".tolvo.conf.tmp"}), 0);
    }
    std::string why;
    ASSERT_TRUE(settings_write_file(path.c_str(), "last", &why)) << why;
    EXPECT_EQ(file_contents(path), "last");
    // The temporary name is no longer among the permitted ones: a save that completes has to clear
    // what the killed ones left.
    EXPECT_EQ(other_entries(dir, {".tolvo.conf"}), 0);
}

} // namespace
