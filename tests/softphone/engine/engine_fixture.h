// In-process engine tests: the real UI, the GDK lock held as main holds it,
// the engine on free loopback ports, the console lines, and a registrar.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "real_ui.h"
#include "accounts.h"
#include "backend_context.h"
#include "backend_registration.h"
#include "backend_stop.h"
#include "gtk_pump.h"
#include "start_engine.h"
#include "ports.h"

// kamailio through the SIP layer's test harness (registrar.py).
class test_registrar {
public:
    // Starts the script with a pipe each way, then blocks until its first line arrives. "PORT
    // 5070" gives port_ 5070, since the digits begin at index 5. Any other first line is recorded
    // as a test failure, and port_ keeps its -1; it also stays -1 when the script could not be
    // started.
    test_registrar()
    {
        const char *argv[] = {"python3", REGISTRAR_SCRIPT, nullptr};
        // The script imports the harness by name, as every test script does.
        gchar **env = g_environ_setenv(g_get_environ(), "PYTHONPATH", SIP_HARNESS_DIR, TRUE);
        int in = -1, out = -1;
        // DO_NOT_REAP_CHILD leaves the child for the destructor's waitpid to collect.
        const gboolean started = g_spawn_async_with_pipes(
            nullptr, const_cast<char **>(argv), env,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            nullptr, nullptr, &pid_, &in, &out, nullptr, nullptr);
        g_strfreev(env);
        if (!started)
            return;
        to_ = fdopen(in, "w");
        from_ = fdopen(out, "r");
        std::string line = read_line();
        if (line.rfind("PORT ", 0) == 0)
            port_ = atoi(line.c_str() + 5);
        else
            ADD_FAILURE() << "registrar: " << line;
    }
    // The write end must be closed before waitpid: the script runs until its input ends, so
    // waiting first would block forever.
    ~test_registrar()
    {
        if (to_)
            fclose(to_); // ends the script, which stops kamailio
        if (from_)
            fclose(from_);
        if (pid_ > 0) {
            int status;
            waitpid(pid_, &status, 0);
            g_spawn_close_pid(pid_);
        }
    }
    int port() const { return port_; }
    // One request line gets one answer line, so calls must not overlap. The script must be
    // running, because to_ is used without a check. An answer other than "yes", including "<eof>",
    // counts as not registered.
    bool registered(const char *user)
    {
        fprintf(to_, "registered %s\n", user);
        // Without the flush the request would stay in the stdio buffer while read_line waits for
        // its answer.
        fflush(to_);
        return read_line() == "yes";
    }

private:
    // Blocks for one line and returns it without its newline. A missing pipe or a closed one gives
    // "<eof>", which matches neither a "PORT " line nor "yes".
    std::string read_line()
    {
        char buffer[512];
        if (!from_ || !fgets(buffer, sizeof buffer, from_))
            return "<eof>";
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    GPid pid_ = 0;
    FILE *to_ = nullptr;
    FILE *from_ = nullptr;
    int port_ = -1;
};

struct EngineUi : ::testing::Test {
    print_capture console;
    // Two ports in a row: UDP and TCP share the first, TLS takes the next one.
    int port = free_port(2);

    // Fills the widgets that the engine reads at start, so a test changes them after this and
    // before start_engine. The lock is taken last and stays held through the test body until
    // TearDown releases it.
    void SetUp() override
    {
        ASSERT_TRUE(build_real_ui());
        ASSERT_GT(port, 0);
        app_state *s = tolvo_state;
        gtk_entry_set_text(s->sip_port, std::to_string(port).c_str());
        gtk_entry_set_text(s->online_status, "Online");
        gtk_combo_box_set_active(s->sampling_rate, 1);
        gtk_toggle_button_set_active(s->disable_optional_srtp, TRUE);
        gdk_threads_enter();
    }
    void TearDown() override
    {
        // A test that has already stopped the engine leaves backend_state null, and is not stopped
        // twice.
        if (backend_state)
            backend_stop();
        destroy_real_ui(); // gtk_events_pending wants the lock held
        gdk_threads_leave();
    }

    static std::string statusbar_text()
    {
        GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(tolvo_state->main_statusbar));
        GList *children = gtk_container_get_children(GTK_CONTAINER(area));
        std::string text;
        for (GList *c = children; c; c = c->next)
            if (GTK_IS_LABEL(c->data))
                text += gtk_label_get_text(GTK_LABEL(c->data));
        // Only the list belongs to the caller; the labels stay with the statusbar.
        g_list_free(children);
        return text;
    }
    static bool visible(gpointer widget) { return gtk_widget_get_visible(GTK_WIDGET(widget)); }

    // The window's picture in the screenshot folder of the build.
    static void screenshot(gpointer window, const char *name)
    {
        pump_for(300);
        GdkWindow *w = gtk_widget_get_window(GTK_WIDGET(window));
        ASSERT_NE(w, nullptr);
        g_mkdir_with_parents(SCREENSHOT_DIR, 0755);
        gchar *command = g_strdup_printf("import -window 0x%lx %s/%s.png",
                                         (unsigned long)GDK_WINDOW_XID(w), SCREENSHOT_DIR, name);
        // Stays -1 when the command cannot be run at all, so that case fails the check below too.
        gint status = -1;
        // The call waits for the import program to finish, so the lock is given up meanwhile and
        // other threads can use GDK.
        without_gdk_lock([&] { g_spawn_command_line_sync(command, nullptr, nullptr, &status, nullptr); });
        g_free(command);
        EXPECT_EQ(status, 0) << "screenshot " << name;
    }
};

// An account record with the given texts, appended to the list.
inline account_details *test_account(const char *name, const char *sip_url, const char *registrar,
                                     const char *user, const char *password, int srtp = 0)
{
    account_details *record = add_account();
    // Compared after add_account, so the flag is true if adding the record also made it the active
    // one.
    update_account_details(record, name, sip_url, registrar, "*", user, password, "", srtp,
                           active_account == record);
    return record;
}
