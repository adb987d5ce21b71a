// Starting and stopping the ring and message commands.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "notify_command.h"
#include "test_files.h"

namespace {

// Runs the default main context until the command is seen to end.
bool wait_until_ended(int pid)
{
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (notification_command_running(pid) && g_get_monotonic_time() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(10000);
    }
    return !notification_command_running(pid);
}

bool process_exists(pid_t pid)
{
    return kill(pid, 0) == 0;
}

TEST(NotifyCommand, NothingStartedGivesZero)
{
    for (const char *command : {"", "   ", "unbalanced 'quote", "no-such-program-tolvo-test"})
        EXPECT_EQ(start_notification_sound_command(command), 0) << command;
    EXPECT_EQ(start_notification_sound_command(nullptr), 0);
    stop_notification_sound_command(0);
}

TEST(NotifyCommand, StopEndsARunningCommand)
{
    int pid = start_notification_sound_command("sleep 30");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(notification_command_running(pid));
    stop_notification_sound_command(pid);
    EXPECT_TRUE(wait_until_ended(pid));
    EXPECT_FALSE(process_exists(pid)); // reaped, not left a zombie
    stop_notification_sound_command(pid); // ended: nothing happens
}

TEST(NotifyCommand, EndedCommandIsForgottenAndNeverSignalled)
{
    int pid = start_notification_sound_command("true");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_until_ended(pid));

    // A process that is not one of ours, as a reused id would be.
    pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        pause();
        _exit(0);
    }
    stop_notification_sound_command(stranger);
    stop_notification_sound_command(pid);
    int status = 0;
    EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the stranger was signalled";
    kill(stranger, SIGKILL);
    waitpid(stranger, &status, 0);
}

TEST(NotifyCommand, ArgumentsAreSplitByShellRules)
{
    test_dir dir;
    std::string path = dir.file("out");
    std::string command = "sh -c 'echo \"$0\" > " + path + "' 'two words'";
    int pid = start_notification_sound_command(command.c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_until_ended(pid));
    EXPECT_EQ(file_contents(path), "two words\n");
}

} // namespace
