// The activity log: line format, escaping, appending and the file's mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <vector>

#include "activity_log.h"
#include "app_state.h"
#include "test_dir.h"

namespace {

struct ActivityLog : ::testing::Test {
    test_dir dir;
    std::string path = dir.file("tolvo-activity.log");
    void SetUp() override { tolvo_state = g_slice_new0(app_state); }
    void TearDown() override
    {
        if (tolvo_state->activity_log_stream)
            fclose(tolvo_state->activity_log_stream);
        g_slice_free(app_state, tolvo_state);
        tolvo_state = nullptr;
    }

    std::vector<std::string> lines()
    {
        std::istringstream text(read_file(path));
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
    EXPECT_EQ(line.substr(std::min<size_t>(21, line.size())), text) << line;
}

TEST_F(ActivityLog, OneLinePerEventAppendedAcrossRuns)
{
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(activity_log_open(path.c_str()));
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
    std::string text = read_file(path);
    EXPECT_EQ(text.back(), '\n');

    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ActivityLog, TextsStayOnOneLine)
{
    struct {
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
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "2017-04-18 14:03:05  older line");
    expect_line(got[1], "newer line");
}

} // namespace
