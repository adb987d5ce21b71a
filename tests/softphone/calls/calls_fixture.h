// The real UI and engine in this process, with ALSA file devices in a
// throwaway home. The tests hold the GDK lock as tolvo's GTK thread does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "real_ui.h"
#include "backend_context.h"
#include "backend_start.h"
#include "backend_stop.h"
#include "call_history.h"
#include "call_list.h"
#include "handlers.h"
#include "ui_helpers.h"
#include "file_devices.h"
#include "gtk_pump.h"
#include "ports.h"
#include "test_files.h"

struct call_row {
    std::string address, status;
    active_call *record;
    bool hold;
};

inline std::vector<call_row> call_rows(void)
{
    std::vector<call_row> rows;
    GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->call_list);
    GtkTreeIter row;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &row); ok;
         ok = gtk_tree_model_iter_next(model, &row)) {
        gchar *address = nullptr, *status = nullptr;
        gpointer record = nullptr;
        gboolean hold = FALSE;
        gtk_tree_model_get(model, &row, CALL_COLUMN_ADDRESS, &address, CALL_COLUMN_STATUS, &status,
                           CALL_COLUMN_DATA, &record, CALL_COLUMN_HOLD, &hold, -1);
        rows.push_back({address ? address : "", status ? status : "",
                        static_cast<active_call *>(record), hold != FALSE});
        g_free(address);
        g_free(status);
    }
    return rows;
}

struct history_row {
    std::string when, from, action;
};

inline std::vector<history_row> history_rows(void)
{
    std::vector<history_row> rows;
    GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->callhistorylist);
    GtkTreeIter row;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &row); ok;
         ok = gtk_tree_model_iter_next(model, &row)) {
        gchar *when = nullptr, *from = nullptr, *action = nullptr;
        gtk_tree_model_get(model, &row, HISTORY_COLUMN_WHEN, &when, HISTORY_COLUMN_FROM, &from,
                           HISTORY_COLUMN_ACTION, &action, -1);
        rows.push_back({when ? when : "", from ? from : "", action ? action : ""});
        g_free(when);
        g_free(from);
        g_free(action);
    }
    return rows;
}

// Answers dialog with response once it is shown, after inspect (if any)
// has looked at it. Runs inside the dialog's own loop.
struct dialog_answer {
    GtkDialog *dialog;
    int response;
    std::function<void()> inspect;
    int delay_ms;
    bool answered = false;
    gint64 seen = 0;
    guint source = 0;

    dialog_answer(GtkDialog *d, int r, std::function<void()> look = nullptr, int delay = 0)
        : dialog(d), response(r), inspect(std::move(look)), delay_ms(delay)
    {
        source = gdk_threads_add_timeout(50, tick, this);
    }
    ~dialog_answer()
    {
        if (!answered)
            g_source_remove(source);
    }
    static gboolean tick(gpointer data)
    {
        auto *self = static_cast<dialog_answer *>(data);
        if (!gtk_widget_get_visible(GTK_WIDGET(self->dialog)))
            return TRUE;
        if (!self->seen)
            self->seen = g_get_monotonic_time();
        if (g_get_monotonic_time() - self->seen < gint64(self->delay_ms) * 1000)
            return TRUE;
        if (self->inspect)
            self->inspect();
        self->answered = true;
        gtk_dialog_response(self->dialog, self->response);
        return FALSE;
    }
};

// The first visible toplevel titled title.
inline GtkWidget *find_window(const char *title)
{
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *w = windows; w; w = w->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(w->data));
        if (t && g_strcmp0(t, title) == 0 && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    return found;
}

// A button below widget whose label is label.
inline GtkButton *find_button(GtkWidget *widget, const char *label)
{
    if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0)
        return GTK_BUTTON(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkButton *found = nullptr;
    for (GList *c = children; c && !found; c = c->next)
        found = find_button(GTK_WIDGET(c->data), label);
    g_list_free(children);
    return found;
}

// The widget below widget with the GtkBuilder id name.
inline GtkWidget *find_named(GtkWidget *widget, const char *name)
{
    if (g_strcmp0(gtk_buildable_get_name(GTK_BUILDABLE(widget)), name) == 0)
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget *found = nullptr;
    for (GList *c = children; c && !found; c = c->next)
        found = find_named(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

// A PNG of the X window (the whole screen by default) in the screenshot folder.
inline void screenshot(const std::string &name, const std::string &window = "root")
{
    g_mkdir_with_parents(SCREENSHOT_DIR, 0755);
    std::string path = std::string(SCREENSHOT_DIR) + "/" + name;
    gchar *argv[] = {const_cast<gchar *>("import"), const_cast<gchar *>("-window"),
                     const_cast<gchar *>(window.c_str()), const_cast<gchar *>(path.c_str()),
                     nullptr};
    without_gdk_lock([&argv] {
        g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    });
}

// A child process whose end the test waits for while the main loop runs.
struct child_process {
    GPid pid = 0;
    int status = -1;
    explicit child_process(const std::vector<std::string> &argv, const char *cwd = nullptr)
    {
        std::vector<gchar *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<gchar *>(a.c_str()));
        args.push_back(nullptr);
        GError *error = nullptr;
        if (!g_spawn_async(cwd, args.data(), nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                           nullptr, &pid, &error)) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
            g_error_free(error);
            pid = 0;
        }
    }
    bool finished(void)
    {
        if (!pid)
            return true;
        if (status != -1)
            return true;
        int s = 0;
        if (waitpid(pid, &s, WNOHANG) == pid)
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return status != -1;
    }
    // The exit status, or -1 when it did not end within timeout_ms.
    int wait(int timeout_ms)
    {
        pump_until([this] { return finished(); }, timeout_ms);
        return status;
    }
    ~child_process()
    {
        if (pid && !finished()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The engine's test environment: set up once for the whole program.
struct engine_environment : ::testing::Environment {
    static std::string home;
    static int port;
    void SetUp() override;
    void TearDown() override;
};

// sipp calling the engine (or waiting for its call) on a port of its own
// with a scenario of this folder; its output goes to the test's home.
struct sipp_caller {
    int port = free_port(2);
    std::string scenario;
    std::unique_ptr<child_process> process;
    std::vector<std::string> extra;
    explicit sipp_caller(const char *name, bool now = true,
                         std::vector<std::string> options = {"-d", "2000"})
        : scenario(name), extra(std::move(options))
    {
        if (now)
            start();
    }
    void start()
    {
        std::string media = std::to_string(free_port(2));
        std::vector<std::string> argv = {"sipp", "-sf", std::string(CALLS_TEST_DATA) + "/" + scenario,
             "127.0.0.1:" + std::to_string(engine_environment::port), "-i", "127.0.0.1", "-p",
             std::to_string(port), "-mp", media, "-m", "1", "-timeout", "40", "-timeout_error",
             "-nostdin", "-bind_local"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process.reset(new child_process(argv, engine_environment::home.c_str()));
    }
    std::string uri() const { return "<sip:sipp@127.0.0.1:" + std::to_string(port) + ">"; }
    // A sipp that answers calls is ready once its port is taken.
    bool listening() const
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        bool taken = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0;
        close(fd);
        return taken;
    }
    int wait() { return process->wait(45000); }
};

// A 16-bit mono WAV file of freq Hz in the test's home; its path.
std::string write_wav(const char *name, double freq, unsigned rate, double seconds);
