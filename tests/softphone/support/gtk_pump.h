// Waiting in GTK tests. A test runs as tolvo's GTK thread does: holding
// GDK's thread lock, which it gives up only while the main loop runs (as
// gtk_main does while it waits), so the engine's threads can report.
#pragma once

#include <gtk/gtk.h>

#include <functional>

// Runs the main loop until done(), checked with the lock held, holds or
// timeout_ms pass; whether it held.
inline bool pump_until(const std::function<bool()> &done, int timeout_ms = 10000)
{
    gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    for (;;) {
        if (done())
            return true;
        if (g_get_monotonic_time() > deadline)
            return false;
        gdk_threads_leave();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(5000);
        gdk_threads_enter();
    }
}

inline void pump_for(int ms)
{
    pump_until([] { return false; }, ms);
}

// Runs fn without the lock, as main runs what must not hold it.
inline void without_gdk_lock(const std::function<void()> &fn)
{
    gdk_threads_leave();
    fn();
    gdk_threads_enter();
}
