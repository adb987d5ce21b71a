// Replacing files whole, with each option the programs use.
#include <gtest/gtest.h>

#include "atomic_file.h"
#include "file_checks.h"
#include "test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets the umask for one scope.
struct UmaskScope {
    // umask() installs the new mask and returns the previous one, so this single call both sets
    // and saves.
    explicit UmaskScope(mode_t mask) : old(umask(mask)) {}
    // The mask belongs to the whole process, so without this later tests would create files with
    // other modes.
    ~UmaskScope() { umask(old); }
    mode_t old;
};

// Options for the fixed temporary name, then for unique ones.
std::vector<atomic_file_options> both_temporaries()
{
    // Left at the defaults apart from the prefix, so tests looping over both results differ only
    // in how the temporary file is named.
    atomic_file_options unique;
    unique.unique_prefix = ".tool-";
    return {atomic_file_options(), unique};
}

// The link at the temporary name leads to "outside". Opening that name for writing would follow it
// and put "new" there, so the old entry has to be removed before the temporary file is created.
TEST(AtomicFile, FixedTemporaryIsReplacedNeverFollowed)
{
    test_dir dir;
    // Under this mask write_file creates "prefs" with mode 0644 (0666 without 022). The 0600
    // checked below therefore comes from the default options, not from the file being replaced.
    UmaskScope mask(022);
    write_file(dir / "outside", "untouched");
    write_file(dir / "prefs", "old");
    // What a killed save, or someone else, left at the temporary name.
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "prefs.tmp").c_str()), 0);
    EXPECT_EQ(atomic_file_fixed_temporary(dir / "prefs"), dir / "prefs.tmp");

    atomic_file_error error;
    ASSERT_TRUE(atomic_file_replace(dir / "prefs", "new", atomic_file_options(), &error)) << error.why;
    EXPECT_EQ(file_contents(dir / "prefs"), "new");
    EXPECT_EQ(mode_of(dir / "prefs"), 0600u);
    EXPECT_EQ(file_contents(dir / "outside"), "untouched");
    // Comparing the whole set of names also shows that nothing is left at the temporary name.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"outside", "prefs"}));
}

TEST(AtomicFile, LinksWrittenThroughOrReplaced)
{
    test_dir dir;
    fs::create_directory(dir / "dotfiles");
    write_file(dir / "dotfiles/conf", "old");
    // A relative link text counts from the folder holding the link, not from the working
    // directory. "second" is absolute, so resolving it passes through one link of each sort.
    ASSERT_EQ(symlink("dotfiles/conf", (dir / "first").c_str()), 0);
    ASSERT_EQ(symlink((dir / "first").c_str(), (dir / "second").c_str()), 0);
    EXPECT_EQ(atomic_file_link_target(dir / "second"), dir / "dotfiles/conf");
    // A path with nothing at it comes back unchanged, so a file that does not exist yet can be
    // asked about the same way.
    EXPECT_EQ(atomic_file_link_target(dir / "none"), dir / "none");

    atomic_file_options through;
    through.follow_links = true;
    atomic_file_error error;
    ASSERT_TRUE(atomic_file_replace(dir / "second", "through", through, &error)) << error.why;
    EXPECT_TRUE(fs::is_symlink(dir / "first"));
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_EQ(file_contents(dir / "dotfiles/conf"), "through");
    EXPECT_EQ(fs::directory_iterator(dir / "dotfiles")->path().filename(), "conf");

    // Without following, the link itself is replaced by the file.
    ASSERT_TRUE(atomic_file_replace(dir / "first", "replaced", atomic_file_options(), &error))
        << error.why;
    EXPECT_FALSE(fs::is_symlink(dir / "first"));
    EXPECT_EQ(file_contents(dir / "first"), "replaced");
    EXPECT_EQ(file_contents(dir / "dotfiles/conf"), "through");
}

TEST(AtomicFile, UniqueTemporariesStepOverLeftoversAndTakeTheUmask)
{
    test_dir dir;
    // The requested 0666 without the bits of 027 gives the 0640 checked below.
    UmaskScope mask(027);
    // The process id is the test's own because atomic_file runs in this process, not in a child.
    // The leftover thus has a name that this run could pick for itself.
    std::string leftover = ".tool-" + std::to_string(getpid()) + "-0";
    write_file(dir / leftover, "left by a killed run");

    atomic_file_options options;
    options.mode = 0666;
    options.unique_prefix = ".tool-";
    atomic_file file;
    atomic_file_error error;
    ASSERT_TRUE(file.open(dir / "out.png", options, &error)) << error.why;
    ASSERT_TRUE(file.write("pi", 2, &error)) << error.why;
    // The second write must continue after the first: "pi" and "xels" make "pixels".
    ASSERT_TRUE(file.write("xels", 4, &error)) << error.why;
    // Reusing the leftover would give one name here, and creating out.png before the commit would
    // give three.
    EXPECT_EQ(dir.names().size(), 2u); // the leftover and this run's temporary
    ASSERT_TRUE(file.commit(&error)) << error.why;
    EXPECT_EQ(file_contents(dir / "out.png"), "pixels");
    EXPECT_EQ(mode_of(dir / "out.png"), 0640u);
    EXPECT_EQ(file_contents(dir / leftover), "left by a killed run");
    EXPECT_EQ(dir.names(), (std::set<std::string>{leftover, "out.png"}));
}

TEST(AtomicFile, DiscardLeavesTheOldFile)
{
    test_dir dir;
    write_file(dir / "out", "old");
    for (const atomic_file_options &options : both_temporaries()) {
        atomic_file_error error;
        {
            atomic_file file;
            ASSERT_TRUE(file.open(dir / "out", options, &error)) << error.why;
            ASSERT_TRUE(file.write("new", 3, &error)) << error.why;
            file.discard();
            // A repeated discard must do no harm, and the destructor still runs after both calls.
            file.discard();
        }
        {
            // The inner scope ends before the checks, so the destructor has already had to remove
            // the temporary file by then.
            atomic_file file; // dropped uncommitted
            ASSERT_TRUE(file.open(dir / "out", options, &error)) << error.why;
        }
        EXPECT_EQ(file_contents(dir / "out"), "old");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"out"}));
    }
}

// One row of the failure table: a target prepared by setup, then the step and the exact message
// that the refused replacement must report.
struct FailureCase {
    const char *title;
    // An ASSERT inside setup leaves only the lambda, not the test that calls it.
    std::function<void(const test_dir &)> setup; // makes dir/"target" unusable
    atomic_file_options options;
    atomic_file_step step;
    std::string why;
};

// With this option a folder as target is refused as not_regular. With default options the same
// folder gets as far as the rename and fails at the commit step, so the table has it both ways.
atomic_file_options regular_only()
{
    atomic_file_options options;
    options.regular_only = true;
    return options;
}

TEST(AtomicFile, FailuresNameTheStepAndKeepWhatWasThere)
{
    const FailureCase cases[] = {
        {"FIFO refused", [](const test_dir &d) { ASSERT_EQ(mkfifo((d / "target").c_str(), 0600), 0); },
         regular_only(), atomic_file_step::not_regular, "not a regular file"},
        {"folder refused", [](const test_dir &d) { fs::create_directory(d / "target"); },
         regular_only(), atomic_file_step::not_regular, "not a regular file"},
        {"folder not replaced", [](const test_dir &d) { fs::create_directory(d / "target"); },
         atomic_file_options(), atomic_file_step::commit, "rename: Is a directory"},
        {"temporary name taken by a folder",
         [](const test_dir &d) {
             // Only this row has old contents to keep. The folder at the fixed temporary name
             // cannot be unlinked, so the failure comes before anything is written.
             write_file(d / "target", "old");
             fs::create_directory(d / "target.tmp");
         },
         atomic_file_options(), atomic_file_step::create_temporary,
         "remove old temporary file: Is a directory"},
    };
    for (const FailureCase &c : cases) {
        test_dir dir;
        c.setup(dir);
        // Taken after setup, so the later comparison covers both what setup made and a temporary
        // file left by the failed call.
        std::set<std::string> before = dir.names();
        atomic_file_error error;
        EXPECT_FALSE(atomic_file_replace(dir / "target", "new", c.options, &error)) << c.title;
        EXPECT_EQ(error.step, c.step) << c.title;
        EXPECT_EQ(error.why, c.why) << c.title;
        EXPECT_EQ(dir.names(), before) << c.title;
        // Skips the folders and the FIFO. Opening a FIFO for reading would block here, as nothing
        // has it open for writing.
        if (fs::is_regular_file(dir / "target")) {
            EXPECT_EQ(file_contents(dir / "target"), "old") << c.title;
        }
    }

    test_dir dir;
    atomic_file_error error;
    // The temporary file sits beside its target, so a missing parent folder already shows when it
    // is created, not at the rename.
    EXPECT_FALSE(atomic_file_replace(dir / "none/target", "new", atomic_file_options(), &error));
    EXPECT_EQ(error.step, atomic_file_step::create_temporary);
    EXPECT_EQ(error.why, "create temporary file: No such file or directory");
}

TEST(AtomicFile, FailedWriteKeepsTheOldFile)
{
    test_dir dir;
    write_file(dir / "target", "old");
    for (const atomic_file_options &options : both_temporaries()) {
        // A write that fails half-way.
        atomic_file_error error;
        // Starts as true so that the check below fails if the lambda never runs.
        bool written = true;
        // The file takes the first 10 of the 100 bytes and going on fails with EFBIG, "File too
        // large". The checks follow after the helper has restored the old limit. The wrapper is
        // needed because a FAIL inside the helper returns only from the helper.
        ASSERT_NO_FATAL_FAILURE(with_file_size_limit(10, [&] {
            written = atomic_file_replace(dir / "target", std::string(100, 'x'), options, &error);
        }));
        EXPECT_FALSE(written);
        EXPECT_EQ(error.step, atomic_file_step::write);
        EXPECT_EQ(error.why, "write: File too large");
        EXPECT_EQ(file_contents(dir / "target"), "old");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"target"}));
    }
}

// A folder that takes no new file, with a writable file in it.
TEST(AtomicFile, InPlaceWhenTheFolderTakesNoNewFile)
{
    test_dir dir;
    std::string path = dir / "target";
    // Longer than the 7 bytes of "shorter" on purpose: an in-place write that did not truncate
    // would leave 93 old bytes behind it.
    write_file(path, std::string(100, 'o'));
    ASSERT_NO_FATAL_FAILURE(close_folder_keep_file(dir.path(), path));
    // 0 when the replacement succeeds (no why given) or fails with why.
    auto replace = [&](bool in_place, const std::string &text, const std::string &why) {
        // The lambda runs in a forked child, where a failed EXPECT would not reach this process.
        // The outcome therefore travels as the exit status, and the reason is printed to stderr.
        return as_user([&] {
            atomic_file_options options;
            options.in_place_fallback = in_place;
            atomic_file_error error;
            bool ok = atomic_file_replace(path, text, options, &error);
            if (!ok)
                fprintf(stderr, "%s\n", error.why.c_str());
            // An empty why demands success, any other text demands failure with exactly that
            // message. True becomes exit status 0, so a child that could not change user (2) or
            // died (3) fails the expectation too.
            return why.empty() ? ok : !ok && error.why == why;
        });
    };
    // Without the fallback the folder's refusal stands.
    EXPECT_EQ(replace(false, "refused", "create temporary file: Permission denied"), 0);
    EXPECT_EQ(file_contents(path), std::string(100, 'o'));

    EXPECT_EQ(replace(true, "shorter", ""), 0);
    EXPECT_EQ(file_contents(path), "shorter");
    // A replacement with default options would have mode 0600, as the first test shows. Keeping
    // 0640 proves that the existing file was written into.
    EXPECT_EQ(mode_of(path), 0640u); // the file as it was, rewritten

    // Neither folder nor file writable.
    chmod(path.c_str(), 0440);
    // When the fallback fails as well, the message carries both refusals in order, joined by a
    // semicolon.
    EXPECT_EQ(replace(true, "refused",
                      "create temporary file: Permission denied; open in place: Permission denied"),
              0);
    EXPECT_EQ(file_contents(path), "shorter");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"target"}));
}

} // namespace
