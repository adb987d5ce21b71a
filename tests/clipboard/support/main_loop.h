// GTK's main loop run from a test until what it waits for has come.
#pragma once

#include <gtk/gtk.h>

// Handles the pending events, then waits tickMicros, at most rounds times or
// until done() holds after handling them; true when it held.
template <typename Done>
bool pumpUntil(Done done, int rounds = 500, gulong tickMicros = 10000)
{
    gdk_flush();
    for (int i = 0; i < rounds; i++) {
        while (gtk_events_pending())
            gtk_main_iteration();
        if (done())
            return true;
        g_usleep(tickMicros);
    }
    return false;
}

// Events for rounds ticks, by default about 0.1 s: what the last step caused
// has been handled.
inline void pumpEvents(int rounds = 20, gulong tickMicros = 5000)
{
    pumpUntil([] { return false; }, rounds, tickMicros);
}
