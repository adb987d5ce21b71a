/*
 * Holds the process-wide record and skips GDK locking on the GTK thread.
 */
#include "app_state.h"

struct app_state *tolvo_state;

void lock_gdk(void)
{
    if (g_thread_self() != tolvo_state->gtk_thread)
        gdk_threads_enter();
}

void unlock_gdk(void)
{
    if (g_thread_self() != tolvo_state->gtk_thread)
        gdk_threads_leave();
}
