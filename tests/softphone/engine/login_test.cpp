// Login and logout against kamailio on loopback: the login button, the
// progress window, the status bar, the error dialog, the online status, and
// stopping the engine while a registration report is under way.
#include "engine_fixture.h"

#include "buddylist.h"
#include "handlers.h"
#include "login_button.h"

namespace {

struct Login : EngineUi {
    test_registrar registrar;
    std::string domain = "127.0.0.1";

    void SetUp() override
    {
        ASSERT_GT(registrar.port(), 0);
        EngineUi::SetUp();
        ASSERT_EQ(start_engine(), 1);
        // Without a transport a login click runs the error dialog unanswered.
        ASSERT_NE(backend_state->udp_acc, -1) << console.text();
    }
    // A click leaves two timers: the progress pulse, which ends once the
    // progress window is hidden, and the presence refresh 3 s later (a
    // seconds timer, so up to a second late). They run before the UI goes.
    void TearDown() override
    {
        if (first_click) {
            gtk_widget_hide(GTK_WIDGET(tolvo_state->progress_window));
            gint64 left = first_click + 4300000 - g_get_monotonic_time();
            if (left > 0)
                pump_for(int(left / 1000));
        }
        EngineUi::TearDown();
    }
    static gint64 first_click;

    std::string registrar_uri() const { return "sip:127.0.0.1:" + std::to_string(registrar.port()); }
    account_details *alice(const char *password = "secret1", int srtp = 0)
    {
        return test_account("Alice", "sip:alice@127.0.0.1", registrar_uri().c_str(), "alice",
                            password, srtp);
    }

    static void click_login()
    {
        if (!first_click)
            first_click = g_get_monotonic_time();
        on_registration_clicked(GTK_TOOL_BUTTON(tolvo_state->registration), nullptr);
    }
    static std::string button_label()
    {
        return gtk_tool_button_get_label(GTK_TOOL_BUTTON(tolvo_state->registration));
    }
    static std::string button_stock()
    {
        return gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(tolvo_state->registration));
    }
    static std::string button_tooltip()
    {
        gchar *tip = gtk_widget_get_tooltip_text(tolvo_state->registration);
        std::string text = tip ? tip : "";
        g_free(tip);
        return text;
    }
    static bool sensitive() { return gtk_widget_get_sensitive(tolvo_state->registration); }
    static std::string error_text()
    {
        gchar *text = nullptr;
        g_object_get(tolvo_state->error_dialog, "text", &text, nullptr);
        std::string copy = text ? text : "";
        g_free(text);
        return copy;
    }
    void expect_logged_out()
    {
        EXPECT_EQ(button_label(), "Logged out");
        EXPECT_EQ(button_stock(), "gtk-no");
        EXPECT_TRUE(sensitive());
        EXPECT_FALSE(visible(tolvo_state->progress_window));
        EXPECT_EQ(statusbar_text(), "");
        EXPECT_EQ(backend_is_registered(), 0);
    }
};

gint64 Login::first_click;

TEST_F(Login, LogsInAndOut)
{
    alice();
    click_login();
    EXPECT_FALSE(sensitive());
    EXPECT_TRUE(visible(tolvo_state->progress_window));
    EXPECT_STREQ(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(tolvo_state->progress_bar)),
                 "Logging in ...");
    EXPECT_EQ(pulse_progress_bar(nullptr), TRUE);
    EXPECT_EQ(backend_is_registered(), 1);

    ASSERT_TRUE(pump_until([] { return button_label() == "Logged in"; })) << console.text();
    EXPECT_TRUE(console.has("Registration state change: 200, text: OK\n")) << console.text();
    EXPECT_EQ(button_stock(), "gtk-yes");
    EXPECT_EQ(button_tooltip(), "Click here to log out.");
    EXPECT_TRUE(sensitive());
    EXPECT_FALSE(visible(tolvo_state->progress_window));
    EXPECT_EQ(pulse_progress_bar(nullptr), FALSE);
    EXPECT_EQ(statusbar_text(), "Logged in as sip:alice@127.0.0.1 () ");
    EXPECT_TRUE(registrar.registered("alice"));
    gtk_widget_show(GTK_WIDGET(tolvo_state->main_window));
    screenshot(tolvo_state->main_window, "main_window_logged_in");

    // Logging out needs no registrar answer and shows no progress.
    click_login();
    EXPECT_TRUE(console.has("Deregister complete\n"));
    expect_logged_out();
    EXPECT_EQ(button_tooltip(), "Click here to log in.");
    EXPECT_TRUE(pump_until([&] { return !registrar.registered("alice"); }, 5000));
}

// pjsua reports every refresh of the registration as well.
TEST_F(Login, RefreshReportsKeepOneLoginMessage)
{
    alice();
    click_login();
    ASSERT_TRUE(pump_until([] { return button_label() == "Logged in"; }));
    struct refreshes {
        std::atomic<bool> done{false};
        static gpointer run(gpointer data)
        {
            for (int i = 0; i < 3; i++)
                backend_on_registration_state_change(backend_state->registered_acc);
            static_cast<refreshes *>(data)->done = true;
            return nullptr;
        }
    } reports;
    GThread *thread = g_thread_new("reports", refreshes::run, &reports);
    EXPECT_TRUE(pump_until([&] { return reports.done.load(); }));
    g_thread_join(thread);
    EXPECT_EQ(statusbar_text(), "Logged in as sip:alice@127.0.0.1 () ");
    click_login();
    EXPECT_EQ(statusbar_text(), "");
}

TEST_F(Login, SecureVoiceAccountSaysSoAndRequiresSrtp)
{
    alice("secret1", 1);
    click_login();
    ASSERT_TRUE(pump_until([] { return button_label() == "Logged in"; })) << console.text();
    EXPECT_EQ(statusbar_text(), "Logged in as sip:alice@127.0.0.1 (secure voice) ");
    EXPECT_EQ(backend_state->account_config.use_srtp, PJMEDIA_SRTP_MANDATORY);
    EXPECT_EQ(backend_state->account_config.srtp_secure_signaling, 0);
    const pjsip_cred_info &cred = backend_state->account_config.cred_info[0];
    EXPECT_EQ(std::string(cred.scheme.ptr, size_t(cred.scheme.slen)), "digest");
    EXPECT_EQ(cred.data_type, PJSIP_CRED_DATA_PLAIN_PASSWD);
}

TEST_F(Login, WrongPasswordShowsTheErrorDialog)
{
    alice("wrong");
    click_login();
    // The report runs the dialog on pjsua's thread while this loop serves it.
    ASSERT_TRUE(pump_until([] { return visible(tolvo_state->error_dialog); })) << console.text();
    EXPECT_EQ(error_text(), "Login error 403.\nMessages: Forbidden");
    EXPECT_EQ(backend_is_registered(), 0);
    EXPECT_FALSE(sensitive()) << "the logged-out state comes after the dialog";
    screenshot(tolvo_state->error_dialog, "login_error_dialog");

    gtk_dialog_response(tolvo_state->error_dialog, GTK_RESPONSE_CLOSE);
    ASSERT_TRUE(pump_until([] { return sensitive(); }));
    expect_logged_out();
    EXPECT_FALSE(registrar.registered("alice"));

    // The user can log in again.
    update_account_details(active_account, "Alice", "sip:alice@127.0.0.1",
                           registrar_uri().c_str(), "*", "alice", "secret1", "", 0, 1);
    click_login();
    EXPECT_TRUE(pump_until([] { return button_label() == "Logged in"; })) << console.text();
}

TEST_F(Login, AccountWithoutRegistrarIsInUseAtOnce)
{
    test_account("Direct", "sip:alice@127.0.0.1", "", "alice", "secret1");
    click_login();
    EXPECT_EQ(button_label(), "Logged in");
    EXPECT_TRUE(sensitive());
    EXPECT_FALSE(visible(tolvo_state->progress_window));
    EXPECT_EQ(statusbar_text(), "Logged in as sip:alice@127.0.0.1 () ");
    click_login();
    expect_logged_out();
}

// Dialogs run by the login click itself, answered from the main loop.
struct dialog_answer {
    std::string text;
    static gboolean answer(gpointer data)
    {
        auto *self = static_cast<dialog_answer *>(data);
        if (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)))
            return TRUE;
        self->text = Login::error_text();
        gtk_dialog_response(tolvo_state->error_dialog, GTK_RESPONSE_CLOSE);
        return FALSE;
    }
};

TEST_F(Login, RefusedAccountOrNoAccountLeavesTheButtonUsable)
{
    struct {
        const char *sip_url;
        const char *message;
    } cases[] = {{"not a sip address", "Login error.\nThe account was refused; check its SIP URL."},
                 {nullptr, "Login error.\nThere is no account; add one under Setup."}};
    for (const auto &c : cases) {
        accounts_free_all();
        if (c.sip_url)
            test_account("Bad", c.sip_url, registrar_uri().c_str(), "alice", "secret1");
        dialog_answer answer;
        guint timer = gdk_threads_add_timeout(20, dialog_answer::answer, &answer);
        click_login(); // runs the dialog, which the timer answers

        EXPECT_EQ(answer.text, c.message);
        if (answer.text.empty())
            g_source_remove(timer);
        expect_logged_out();
    }
}

TEST_F(Login, OnlineStatusIsTrimmedAndPublishedWhileLoggedIn)
{
    alice();
    gtk_entry_set_text(tolvo_state->online_status, "  Out for lunch \t");
    on_apply_online_status_clicked(nullptr, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(tolvo_state->online_status), "Out for lunch");
    const pj_str_t &note = backend_state->presence.note;
    EXPECT_EQ(std::string(note.ptr, size_t(note.slen)), "Out for lunch");
    EXPECT_EQ(backend_state_set_online_status(), 0) << "logged out: nothing published";

    click_login();
    ASSERT_TRUE(pump_until([] { return button_label() == "Logged in"; }));
    pjsua_acc_info info;
    ASSERT_EQ(pjsua_acc_get_info(backend_state->registered_acc, &info), PJ_SUCCESS);
    EXPECT_TRUE(info.online_status);
    gtk_entry_set_text(tolvo_state->online_status, "Back");
    EXPECT_EQ(backend_state_set_online_status(), PJ_SUCCESS);
}

// The click asks for the presence of every friend again, once, 3 s later
// (a seconds timer: GLib rounds it to a whole second, a quarter early at
// most or up to a second late).
TEST_F(Login, PresenceIsAskedAgainOnceThreeSecondsAfterTheClick)
{
    pjsua_acc_info local;
    ASSERT_EQ(pjsua_acc_get_info(backend_state->udp_acc, &local), PJ_SUCCESS);
    std::string self(local.acc_uri.ptr, size_t(local.acc_uri.slen));
    buddylist_add("me", self.c_str(), "Self");
    alice();
    console.clear();
    gint64 clicked = g_get_monotonic_time();
    click_login();
    ASSERT_TRUE(pump_until([] { return print_capture::has("Refreshing: "); }, 6000));
    gint64 after = g_get_monotonic_time() - clicked;
    EXPECT_GE(after, 2700000);
    EXPECT_LT(after, 5000000);
    pump_for(1500);
    std::string text = console.text();
    size_t first = text.find("Refreshing: " + self + "\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Refreshing: ", first + 1), std::string::npos) << text;
    GtkTreeIter category, row;
    GtkTreeModel *tree = GTK_TREE_MODEL(tolvo_state->buddytree);
    ASSERT_TRUE(gtk_tree_model_get_iter_first(tree, &category));
    ASSERT_TRUE(gtk_tree_model_iter_children(tree, &row, &category));
    buddylist_del(&row);
}

// A report about an account that is not the registration account (one
// since logged out or replaced) leaves the login state alone.
TEST_F(Login, ReportAboutAnotherAccountChangesNothing)
{
    for (const char *password : {"secret2", "wrong"}) {
        pjsua_acc_config config;
        pjsua_acc_config_default(&config);
        config.id = pj_str(const_cast<char *>("sip:bob@127.0.0.1"));
        std::string reg = registrar_uri();
        config.reg_uri = pj_str(&reg[0]);
        config.cred_count = 1;
        config.cred_info[0].realm = pj_str(const_cast<char *>("*"));
        config.cred_info[0].scheme = pj_str(const_cast<char *>("digest"));
        config.cred_info[0].username = pj_str(const_cast<char *>("bob"));
        config.cred_info[0].data = pj_str(const_cast<char *>(password));
        console.clear();
        pjsua_acc_id bob = -1;
        ASSERT_EQ(pjsua_acc_add(&config, 0, &bob), PJ_SUCCESS);
        ASSERT_TRUE(pump_until([] { return print_capture::has("Registration state change: "); }));
        pump_for(200);
        EXPECT_FALSE(visible(tolvo_state->error_dialog)) << password;
        expect_logged_out();
        pjsua_acc_del(bob);
    }
}

// The engine stops (GDK lock held, as main stops it) while the failure
// report runs the error dialog on pjsua's thread.
TEST_F(Login, StopEndsWhileTheLoginErrorDialogIsOpen)
{
    alice("wrong");
    click_login();
    ASSERT_TRUE(pump_until([] { return visible(tolvo_state->error_dialog); }));
    auto begin = std::chrono::steady_clock::now();
    backend_stop();
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(backend_state, nullptr);
    EXPECT_FALSE(visible(tolvo_state->error_dialog));
    // The report ended without touching the login button.
    EXPECT_FALSE(sensitive());
}

// The engine stops while a success report waits for the GDK lock.
TEST_F(Login, StopEndsWhileAReportWaitsForTheLock)
{
    alice();
    click_login();
    // Hold the lock (no main loop) until the report has arrived and waits.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!console.has("Registration state change: 200") && std::chrono::steady_clock::now() < end)
        g_usleep(10000);
    ASSERT_TRUE(console.has("Registration state change: 200")) << console.text();
    g_usleep(100000);
    auto begin = std::chrono::steady_clock::now();
    backend_stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(backend_state, nullptr);
    EXPECT_NE(button_label(), "Logged in");
    EXPECT_EQ(statusbar_text(), "");
}

} // namespace
