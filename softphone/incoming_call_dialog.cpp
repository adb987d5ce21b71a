#include "incoming_call_dialog.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <gtk/gtk.h>

#include "app_state.h"
#include "backend_context.h"

namespace {

// One question of the confirmation dialog, asked on the GTK thread while
// pjsua's callback thread waits for the answer. Shared between the two so
// that neither outlives it.
struct question {
    std::string remote;
    pjsua_call_id call_id = -1;
    gint64 deadline = 0; // monotonic time of the automatic No
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false; // the program is ending: no answer from us
    int response = GTK_RESPONSE_NONE;
};

enum { CALL_WATCH_MS = 100 };

guint timeout_source;            // the running call time-out, 0 when none
bool question_open;              // the dialog runs for an incoming call
bool main_window_destroyed;

void finish(const std::shared_ptr<question> &asked, int response, bool abandoned)
{
    std::lock_guard<std::mutex> hold(asked->lock);
    asked->response = response;
    asked->abandoned = abandoned;
    asked->done = true;
    asked->answered.notify_all();
}

void on_main_window_destroyed(GtkWidget *, gpointer)
{
    // The main loop is ending: a question still open would keep the GTK
    // thread inside it, so it is closed here.
    main_window_destroyed = true;
    if (question_open)
        gtk_dialog_response(tolvo_state->confirm_dialog, GTK_RESPONSE_NO);
}

void watch_main_window(void)
{
    static bool watching;
    if (watching)
        return;
    watching = true;
    g_signal_connect(tolvo_state->main_window, "destroy", G_CALLBACK(on_main_window_destroyed),
                     NULL);
}

bool call_gone_or_late(const question &asked)
{
    return !pjsua_call_is_active(asked.call_id) || g_get_monotonic_time() >= asked.deadline;
}

// While the question is open: a caller that cancels (or a call that ends
// otherwise) closes it as a No would.
gboolean watch_call(gpointer data)
{
    auto *asked = static_cast<question *>(data);
    if (question_open && !pjsua_call_is_active(asked->call_id))
        gtk_dialog_response(tolvo_state->confirm_dialog, GTK_RESPONSE_NO);
    return TRUE;
}

// Runs the question on the GTK thread with the GDK lock held; the response.
int run_question(question &asked)
{
    if (call_gone_or_late(asked))
        return GTK_RESPONSE_NO;
    gchar *text = g_strdup_printf("Incoming call from %.*s.\nPick up call?",
                                  int(asked.remote.size()), asked.remote.data());
    g_object_set(tolvo_state->confirm_dialog, "text", text, "use-markup", FALSE, NULL);
    g_free(text);
    gint64 left_ms = (asked.deadline - g_get_monotonic_time()) / 1000;
    guint interval = left_ms < 1 ? 1 : left_ms > G_MAXUINT ? G_MAXUINT : guint(left_ms);
    timeout_source = gdk_threads_add_timeout(interval, incoming_call_timeout, NULL);
    guint watch = gdk_threads_add_timeout(CALL_WATCH_MS, watch_call, &asked);
    question_open = true;
    int response = gtk_dialog_run(tolvo_state->confirm_dialog);
    question_open = false;
    g_source_remove(watch);
    if (timeout_source) {
        g_source_remove(timeout_source);
        timeout_source = 0;
    }
    // A Yes given as the call ended finds no call to pick up.
    if (response == GTK_RESPONSE_YES && !pjsua_call_is_active(asked.call_id))
        response = GTK_RESPONSE_NO;
    return response;
}

// GTK-thread source: asks once the confirmation dialog is free (it also
// serves the friend-removal question), then hands the response over. A call
// that ends or times out meanwhile gets its No without being asked.
gboolean ask_when_free(gpointer data)
{
    auto &asked = *static_cast<std::shared_ptr<question> *>(data);
    watch_main_window();
    if (main_window_destroyed || !backend_state || backend_state->quitting) {
        finish(asked, GTK_RESPONSE_NO, true);
        return FALSE;
    }
    if (call_gone_or_late(*asked)) {
        finish(asked, GTK_RESPONSE_NO, false);
        return FALSE;
    }
    if (gtk_widget_get_visible(GTK_WIDGET(tolvo_state->confirm_dialog)))
        return TRUE;
    int response = run_question(*asked);
    finish(asked, response, main_window_destroyed);
    return FALSE;
}

void release_question(gpointer data)
{
    delete static_cast<std::shared_ptr<question> *>(data);
}

} // namespace

int incoming_call_timeout_seconds(const char *text)
{
    // A negative time would never answer, and no SIP report would be
    // handled while the question waits: it counts as no number too.
    int seconds = text ? atoi(text) : 0;
    return seconds <= 0 ? 15 : seconds;
}

gboolean incoming_call_timeout(gpointer)
{
    timeout_source = 0;
    gtk_dialog_response(tolvo_state->confirm_dialog, GTK_RESPONSE_NO);
    return FALSE;
}

int incoming_call_ask_pick_up(const char *remote, pjsua_call_id call_id, gint64 deadline,
                              bool *abandoned)
{
    auto asked = std::make_shared<question>();
    asked->remote = remote;
    asked->call_id = call_id;
    asked->deadline = deadline;
    if (g_thread_self() == tolvo_state->gtk_thread) {
        watch_main_window();
        int response = run_question(*asked);
        *abandoned = main_window_destroyed;
        return response;
    }
    gdk_threads_add_timeout_full(G_PRIORITY_DEFAULT, CALL_WATCH_MS, ask_when_free,
                                 new std::shared_ptr<question>(asked), release_question);
    std::unique_lock<std::mutex> hold(asked->lock);
    // The engine may stop without the GTK thread ever running the source.
    while (!asked->done && !backend_state->quitting)
        asked->answered.wait_for(hold, std::chrono::milliseconds(100));
    *abandoned = !asked->done || asked->abandoned;
    return asked->response;
}
