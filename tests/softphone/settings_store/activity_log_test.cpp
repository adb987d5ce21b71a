// The activity log: line format, escaping, appending and the file's mode.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <vector>

#include "activity_log.h"
#include "app_state.h"
#include "file_checks.h"
#include "test_files.h"

namespace {

// Drives the log functions as a run of the program would and judges them by the text that reaches
// the file. They share one piece of state with the tests, the activity_log_stream pointer in
// tolvo_state, where null means that the log is off. Every test starts from a zeroed app_state,
// opens the log at path, hands texts to log_activity and reads the file back with lines().
// expect_line then checks the time stamp by its shape alone and the text after it exactly.
struct ActivityLog : ::testing::Test {
    test_dir dir;
    std::string path = dir.file("tolvo-activity.log");
    void SetUp() override { tolvo_state = g_slice_new0(app_state); }
    void TearDown() override
    {
        // A test can end with the log still open, after a failed ASSERT or by design as in
        // EachLineIsOnDiskAtOnce. The stream has to be closed before the state holding its only
        // pointer is freed.
        if (tolvo_state->activity_log_stream)
            fclose(tolvo_state->activity_log_stream);
        g_slice_free(app_state, tolvo_state);
        tolvo_state = nullptr;
    }

    std::vector<std::string> lines()
    {
        // The file is read anew on each call, so only what has left the stdio buffer is seen.
        // getline drops the newline and would also accept a last line without one.
        std::istringstream text(file_contents(path));
        std::vector<std::string> result;
        for (std::string line; std::getline(text, line);)
            result.push_back(line);
        return result;
    }
};

// Date, blank, time, two blanks, the event text.
void expect_line(const std::string &line, const std::string &text)
{
    static const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ");
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The stamp takes 10 + 1 + 8 + 2 = 21 characters. substr throws when the start lies past the
    // end, so a shorter line is cut at its own size and compares as an empty text.
    EXPECT_EQ(line.substr(std::min<size_t>(21, line.size())), text) << line;
}

TEST_F(ActivityLog, OneLinePerEventAppendedAcrossRuns)
{
    // The second run opens the file that the first one left. Three lines a run make six only if
    // opening appends; truncating would leave three.
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(activity_log_open(path.c_str()));
        // Texts are handed over as fresh GLib heap strings, and the tests do not free them
        // afterwards.
        log_activity(g_strdup("Activity Log opened"));
        log_activity(g_strdup_printf("CALL %s FROM/TO %s", "OUTGOING", "<sip:echo@example.net>"));
        activity_log_close();
        EXPECT_EQ(tolvo_state->activity_log_stream, nullptr);
    }
    auto got = lines();
    ASSERT_EQ(got.size(), 6u);
    for (int run = 0; run < 2; run++) {
        expect_line(got[3 * run], "Activity Log opened");
        expect_line(got[3 * run + 1], "CALL OUTGOING FROM/TO <sip:echo@example.net>");
        expect_line(got[3 * run + 2], "Activity Log closed");
    }
    // back() needs a non-empty string, which the count of six lines has already ensured.
    std::string text = file_contents(path);
    EXPECT_EQ(text.back(), '\n');

    EXPECT_EQ(mode_of(path), 0600u);
}

TEST_F(ActivityLog, TextsStayOnOneLine)
{
    struct {
        // The raw text as it is logged; line is what must stand after the stamp. Control bytes
        // turn into visible escapes, so the single byte \a becomes the four characters \x07, while
        // the UTF-8 bytes c3 a9 pass unchanged.
        const char *text;
        const char *line;
    } cases[] = {
        {"TEXT FROM <sip:a@example.net>: two\nlines", "TEXT FROM <sip:a@example.net>: two\\nlines"},
        {"cr\r tab\t bell\a del\x7f", "cr\\r tab\\t bell\\x07 del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 <&>", "caf\xc3\xa9 <&>"},
        {"", ""},
    };
    ASSERT_TRUE(activity_log_open(path.c_str()));
    for (const auto &c : cases)
        log_activity(g_strdup(c.text));
    // activity_log_close would add its own closing line and spoil the count, so the stream is
    // closed directly. The pointer is cleared because TearDown would otherwise close it a second
    // time.
    fclose(tolvo_state->activity_log_stream);
    tolvo_state->activity_log_stream = nullptr;

    auto got = lines();
    ASSERT_EQ(got.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < got.size(); i++)
        expect_line(got[i], cases[i].line);
}

TEST_F(ActivityLog, OffWritesNothing)
{
    log_activity(g_strdup("not written"));
    log_activity(nullptr);
    activity_log_close(); // closing a log that was never open
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));

    // A log that cannot be opened stays off.
    std::string inside_a_file = dir.file("plain") + "/tolvo-activity.log";
    // A path that leads through a regular file cannot be opened, whatever rights the user running
    // the test has.
    write_file(dir.file("plain"), "x");
    EXPECT_FALSE(activity_log_open(inside_a_file.c_str()));
    EXPECT_EQ(tolvo_state->activity_log_stream, nullptr);
    log_activity(g_strdup("still off"));
}

TEST_F(ActivityLog, ExistingLogKeepsItsLines)
{
    write_file(path, "2017-04-18 14:03:05  older line\n");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(activity_log_open(path.c_str()));
    log_activity(g_strdup("newer line"));
    activity_log_close();
    auto got = lines();
    // The older line, the new one and the closing line.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "2017-04-18 14:03:05  older line");
    expect_line(got[1], "newer line");
}

TEST_F(ActivityLog, EachLineIsOnDiskAtOnce)
{
    ASSERT_TRUE(activity_log_open(path.c_str()));
    log_activity(g_strdup("first"));
    // Read while the stream is still open: a line waiting in the stdio buffer would be missing
    // here.
    ASSERT_EQ(lines().size(), 1u);
    log_activity(g_strdup("second"));
    auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    expect_line(got[1], "second");
}

// Nothing but a regular file is opened, and the open never waits.
TEST_F(ActivityLog, NonRegularFilesAreRefused)
{
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = dir.file("folder");
    ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
    std::string link_to_fifo = dir.file("link");
    // The link shows that the type of the target counts, not that of the link.
    ASSERT_EQ(symlink(fifo.c_str(), link_to_fifo.c_str()), 0);
    for (const std::string &where : {fifo, folder, link_to_fifo, std::string("/dev/null")}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(activity_log_open(where.c_str())) << where;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tolvo_state->activity_log_stream, nullptr);
        EXPECT_NE(out.find("Activity log " + where +
                           " is not a regular file; the log is off for this run.\n"),
                  std::string::npos) << out;
        log_activity(g_strdup("off"));
    }

    // A FIFO with a reader is refused all the same, and gets nothing.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // With a reader present even a non-blocking open for writing succeeds, so only a check of the
    // file type can refuse the FIFO now.
    EXPECT_FALSE(activity_log_open(fifo.c_str()));
    char byte;
    // Without a writer read returns 0, and with a silent one -1; a result of 1 would mean that
    // something was logged into the FIFO.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

} // namespace
