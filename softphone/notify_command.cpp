#include "notify_command.h"

#include <signal.h>
#include <sys/wait.h>

#include <mutex>
#include <set>

#include <glib.h>

namespace {

// Started commands not yet reaped. Written by the starter and stopper (GTK
// thread or a callback holding the GDK lock) and by the child watch, which
// runs in the main loop without the GDK lock, hence the mutex.
std::mutex children_lock;
std::set<GPid> children;

void on_child_ended(GPid pid, gint, gpointer)
{
    {
        std::lock_guard<std::mutex> hold(children_lock);
        children.erase(pid);
    }
    g_spawn_close_pid(pid);
}

} // namespace

int start_notification_sound_command(const char *command)
{
    if (!command || !*command)
        return 0;
    gchar **argv = nullptr;
    if (!g_shell_parse_argv(command, nullptr, &argv, nullptr))
        return 0;
    GPid pid = 0;
    gboolean started = g_spawn_async(
        nullptr, argv, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
        nullptr, &pid, nullptr);
    g_strfreev(argv);
    if (!started)
        return 0;
    {
        std::lock_guard<std::mutex> hold(children_lock);
        children.insert(pid);
    }
    g_child_watch_add(pid, on_child_ended, nullptr);
    return pid;
}

void stop_notification_sound_command(int pid)
{
    if (pid <= 0)
        return;
    std::lock_guard<std::mutex> hold(children_lock);
    if (!children.count(pid))
        return;
    // Still unreaped (running or a zombie)? The child watch reaps it and
    // may have done so just now; then the id is no longer ours.
    siginfo_t info = {};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return;
    kill(pid, SIGTERM);
}

bool notification_command_running(int pid)
{
    std::lock_guard<std::mutex> hold(children_lock);
    return children.count(pid) != 0;
}
