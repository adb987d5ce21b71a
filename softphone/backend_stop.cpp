// main stops the engine holding the GDK lock, and pjsua_destroy waits for
// the callbacks still running. A callback may wait in lock_gdk, or run a
// modal dialog that cannot be answered while the main loop is over. So
// pjsua_destroy runs on a thread of its own while this thread, in short
// turns, answers the dialogs that callbacks run and releases the lock.
#include "backend_stop.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app_state.h"
#include "backend_context.h"

namespace {

bool running;                             // start succeeded: stop holds the GDK lock
std::vector<GtkDialog *> callback_dialogs; // under the GDK lock

struct destroy_job {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

gpointer run_destroy(gpointer data)
{
    auto *job = static_cast<destroy_job *>(data);
    pjsua_destroy();
    std::lock_guard<std::mutex> hold(job->lock);
    job->done = true;
    job->finished.notify_all();
    return nullptr;
}

// A response ends gtk_dialog_run in whichever thread runs it. Marked dialogs
// are answered at every turn, since a response given just before the run
// starts its loop is lost; an unmarked one while it is visible.
void answer_callback_dialogs(void)
{
    for (GtkDialog *dialog : std::vector<GtkDialog *>(callback_dialogs))
        gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
    GtkDialog *shared[] = {tolvo_state->error_dialog, tolvo_state->confirm_dialog};
    for (GtkDialog *dialog : shared)
        if (dialog && gtk_widget_get_visible(GTK_WIDGET(dialog)))
            gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
}

void destroy_while_serving_callbacks(void)
{
    destroy_job job;
    GThread *thread = g_thread_new("pjsua-destroy", run_destroy, &job);
    for (;;) {
        answer_callback_dialogs();
        gdk_threads_leave();
        bool done;
        {
            std::unique_lock<std::mutex> hold(job.lock);
            done = job.finished.wait_for(hold, std::chrono::milliseconds(10),
                                         [&] { return job.done; });
        }
        gdk_threads_enter();
        if (done)
            break;
    }
    g_thread_join(thread);
}

} // namespace

void backend_mark_running(void)
{
    running = true;
}

void backend_stop(void)
{
    backend_context *engine = backend_state;
    if (!engine)
        return;
    engine->quitting = 1;
    if (running)
        destroy_while_serving_callbacks();
    else
        pjsua_destroy();
    running = false;
    callback_dialogs.clear();
    backend_state = nullptr;
    delete engine;
}

int backend_lock_ui(void)
{
    lock_gdk();
    if (backend_state && !backend_state->quitting)
        return 1;
    unlock_gdk();
    return 0;
}

void backend_dialog_opened(GtkDialog *dialog)
{
    callback_dialogs.push_back(dialog);
}

void backend_dialog_closed(GtkDialog *dialog)
{
    auto at = std::find(callback_dialogs.begin(), callback_dialogs.end(), dialog);
    if (at != callback_dialogs.end())
        callback_dialogs.erase(at);
}
