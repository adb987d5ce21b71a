#include "session_end.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include "app_state.h"
#include "backend_stop.h"
#include "settings.h"

namespace {

// Longest time the steps may take once X is gone; then the process ends
// without them.
constexpr auto x_loss_limit = std::chrono::seconds(4);

std::atomic<bool> running{false};
std::atomic<bool> settings_written{false};
std::atomic<bool> engine_stopped{false};
std::atomic<bool> x_lost{false};
bool quit_requested; // GTK thread, under the GDK lock

[[noreturn]] void end_process(int status)
{
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

// Dialogs run by gtk_dialog_run keep their own loop going; answering them
// as closed by the window manager lets the main loop be reached.
void close_open_dialogs(void)
{
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(windows);
}

// Destroying the main window ends the main loop as Quit does, once no
// dialog's loop runs above it.
gboolean quit_like_main_window(gpointer)
{
    close_open_dialogs();
    if (g_main_depth() > 1 || g_thread_self() != tolvo_state->gtk_thread)
        return G_SOURCE_CONTINUE;
    if (tolvo_state->main_window)
        gtk_widget_destroy(GTK_WIDGET(tolvo_state->main_window));
    return G_SOURCE_REMOVE;
}

gboolean on_session_signal(gpointer data)
{
    gdk_threads_enter();
    if (running && !quit_requested) {
        quit_requested = true;
        g_print("Signal %d: ending the session.\n", GPOINTER_TO_INT(data));
        if (quit_like_main_window(nullptr) == G_SOURCE_CONTINUE)
            gdk_threads_add_timeout(50, quit_like_main_window, nullptr);
    }
    gdk_threads_leave();
    return G_SOURCE_CONTINUE;
}

// Xlib ends the process when this returns, so it never does. The thread
// that met the error holds the GDK lock (GDK's event source and every
// callback touch X only under it).
int on_x_io_error(Display *)
{
    if (x_lost.exchange(true)) {
        // Another thread is saving already and ends the process.
        for (;;)
            pause();
    }
    std::thread([] {
        std::this_thread::sleep_for(x_loss_limit);
        g_print("Saving and stopping after losing the X connection took too long.\n");
        end_process(1);
    }).detach();
    g_print("The X connection is lost: saving the settings and stopping.\n");
    if (running)
        session_end_steps();
    g_print("\nDone.\n");
    end_process(1);
}

} // namespace

void session_end_watch(void)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        g_unix_signal_add(signal, on_session_signal, GINT_TO_POINTER(signal));
    XSetIOErrorHandler(on_x_io_error);
}

void session_end_running(void)
{
    running = true;
}

void session_end_steps(void)
{
    if (!settings_written.exchange(true))
        save_config();
    if (!engine_stopped.exchange(true))
        backend_stop();
    running = false;
}
