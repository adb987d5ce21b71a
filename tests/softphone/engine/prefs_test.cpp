// The preferences dialog: a run and what closing it applies, and the account
// editor with its active-account rules.
#include "engine_fixture.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include "test_files.h"
#include "account_editor.h"
#include "backend_audio.h"
#include "handlers.h"
#include "preferences.h"

namespace {

// Drives the preferences dialog and its account editor against a started engine: tests set
// widgets, call the handlers, then read back the account records, the rows of the list and the
// entries. These are separate copies of the same data, and the tests pin down which of them
// changes when. The link between them is global: accounts and active_account hold the records,
// while tolvo_state holds the widgets and preferences_account, the record being edited. Edits
// reach a record when the editor is stored, by applying the dialog, moving the cursor or adding an
// account. A test that calls cursor_to must first fill the list through accounts_named.
struct Prefs : EngineUi {
    void SetUp() override
    {
        EngineUi::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without an
        // engine.
        ASSERT_EQ(start_engine(), 1);
    }

    // The accounts by name, shown first and selected as at start-up.
    static void accounts_named(std::initializer_list<const char *> names, int active = 0)
    {
        int i = 0;
        for (const char *name : names) {
            account_details *record = add_account();
            // One record at most gets the active flag: with three names and active 1, i runs 0, 1,
            // 2 and the flags become 0, 1, 0. Every record gets the same SIP address, so tests
            // tell them apart by name.
            update_account_details(record, name, "sip:someone@example.org", "", "", "", "", "", 0,
                                   i++ == active);
        }
        // The editor opens on the active account, which need not be the first: three names with
        // active 1 show the second name.
        load_account_details_to_preferences_dialog(active_account);
        populate_account_selector();
    }
    static account_details *account(int index)
    {
        account_details *record = accounts;
        // Stops at the end of the list, so an index past the last record gives null. Callers that
        // read a field directly must know that the record exists.
        while (index-- > 0 && record)
            record = record->next;
        return record;
    }
    // Gives the names in the order the list shows them. Once the list is sorted this differs from
    // the order of the account records, so compare records through account() instead.
    static std::vector<std::string> rows()
    {
        std::vector<std::string> names;
        GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->account_list);
        GtkTreeIter row;
        for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
             more = gtk_tree_model_iter_next(model, &row)) {
            gchar *name;
            // For a text column the model hands out a new copy, which has to be freed after each
            // row.
            gtk_tree_model_get(model, &row, 0, &name, -1);
            names.push_back(name);
            g_free(name);
        }
        return names;
    }
    static void cursor_to(int row)
    {
        GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
        // The cursor change is signalled during this call, so the tests can check the stored and
        // newly loaded accounts straight afterwards without running the main loop. The view does
        // not take over the path, hence the free below.
        gtk_tree_view_set_cursor(tolvo_state->account_selector, path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
    static const char *shown_name() { return gtk_entry_get_text(tolvo_state->account_name); }
    static bool active_box() { return gtk_toggle_button_get_active(tolvo_state->account_active); }
    // Changes only the check box. The account's flag follows when the editor is stored.
    static void set_active_box(bool on)
    {
        gtk_toggle_button_set_active(tolvo_state->account_active, on);
    }

    // The dialog on screen with its window focused, as a user has it.
    static void show_dialog()
    {
        gtk_window_present(GTK_WINDOW(tolvo_state->preferences_dialog));
        // Focus arrives from the window system, so the main loop has to run for it. The result is
        // ignored: after three seconds the test goes on even without focus.
        pump_until([] { return gtk_window_has_toplevel_focus(GTK_WINDOW(tolvo_state->preferences_dialog)); },
                   3000);
    }
    static GtkNotebook *notebook()
    {
        // The returned list belongs to the caller but the widgets in it do not, so only the list
        // is freed. The result is null if the content area has no notebook as a direct child.
        GList *children = gtk_container_get_children(
            GTK_CONTAINER(gtk_dialog_get_content_area(tolvo_state->preferences_dialog)));
        GtkNotebook *found = nullptr;
        for (GList *c = children; c && !found; c = c->next)
            if (GTK_IS_NOTEBOOK(c->data))
                found = GTK_NOTEBOOK(c->data);
        g_list_free(children);
        return found;
    }
};

TEST_F(Prefs, ScreenshotsOfTheAccountAndAudioPages)
{
    accounts_named({"Office", "Home"});
    gtk_entry_set_text(tolvo_state->account_sip_url, "sip:alice@example.org");
    backend_prepare_preferences_dialog();
    show_dialog();
    screenshot(tolvo_state->preferences_dialog, "preferences_account");
    ASSERT_NE(notebook(), nullptr);
    // Pages count from 0, so this is the second one.
    gtk_notebook_set_current_page(notebook(), 1);
    screenshot(tolvo_state->preferences_dialog, "preferences_audio");
    gtk_widget_hide(GTK_WIDGET(tolvo_state->preferences_dialog));
}

// Answers the running dialog: edits it as a user would, then closes it.
gboolean edit_and_close(gpointer data)
{
    // The timer can fire before the dialog is up. Returning TRUE keeps it running for another try;
    // the FALSE at the end removes it once the dialog has been answered.
    if (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->preferences_dialog)))
        return TRUE;
    auto *seen = static_cast<std::string *>(data);
    app_state *s = tolvo_state;
    // Collects the visible output labels, each followed by a blank. The caller searches for the
    // name with that blank, so a longer name that merely begins the same way does not match.
    for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
        if (gtk_widget_get_visible(s->audio_output[i]))
            *seen += std::string(gtk_button_get_label(GTK_BUTTON(s->audio_output[i]))) + " ";
    // Picks the device once for input and once for output. Hidden buttons are passed over because
    // a user could not choose them.
    for (GtkWidget **group : {s->audio_input, s->audio_output})
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
            if (gtk_widget_get_visible(group[i]) &&
                strcmp(gtk_button_get_label(GTK_BUTTON(group[i])), "test_headset") == 0)
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(group[i]), TRUE);
    gtk_range_set_value(GTK_RANGE(s->loglevel_scaler), 1);
    gtk_entry_set_text(s->account_name, "  Work \n");
    gtk_entry_set_text(s->stun_server, " 127.0.0.1:3478 ");
    // Ends the dialog's run, so the handler that opened it can go on to apply what was set above.
    gtk_dialog_response(s->preferences_dialog, 0);
    return FALSE;
}

TEST_F(Prefs, ClosingAppliesDevicesLogLevelAccountAndTrimmedTexts)
{
    accounts_named({"Office"});
    std::string listed;
    // The timer has to be in place first, because the next call does not return until the dialog
    // is answered. The string outlives the timer's use of it for the same reason.
    gdk_threads_add_timeout(50, edit_and_close, &listed);
    on_preferences_clicked(nullptr, nullptr);

    EXPECT_NE(listed.find("test_headset "), std::string::npos) << listed;
    EXPECT_FALSE(visible(tolvo_state->preferences_dialog));
    int capture = 0, playback = 0;
    pjsua_get_snd_dev(&capture, &playback);
    pjmedia_aud_dev_info info[20];
    // Goes in as the capacity of the array and comes back as the number of devices filled in.
    unsigned count = 20;
    pjsua_enum_aud_devs(info, &count);
    // pjsua uses negative numbers for default devices, which would be invalid as indexes into
    // info. A real device number is required before the names are read.
    ASSERT_GE(capture, 0);
    ASSERT_GE(playback, 0);
    EXPECT_STREQ(info[capture].name, "test_headset");
    EXPECT_STREQ(info[playback].name, "test_headset");
    EXPECT_EQ(backend_state->log_config.console_level, 1u);
    EXPECT_STREQ(account(0)->name, "Work");
    EXPECT_EQ(rows(), std::vector<std::string>{"Work"});
    EXPECT_STREQ(shown_name(), "  Work \n") << "the entry keeps what was typed";
    // Unlike the account name, this entry is itself rewritten with the trimmed text.
    EXPECT_STREQ(gtk_entry_get_text(tolvo_state->stun_server), "127.0.0.1:3478");
}

TEST_F(Prefs, ApplyingTrimsTheTwelveEntriesAndTakesTheRingTone)
{
    app_state *s = tolvo_state;
    accounts_named({"Office"});
    GtkEntry *entries[] = {s->ring_command, s->help_command, s->call_timeout, s->im_command,
                           s->max_calls,    s->sip_port,     s->public_ip,    s->stun_server,
                           s->turn_server,  s->turn_user,    s->turn_password, s->turn_realm};
    // Blanks of several kinds surround the value, including vertical tab and form feed. Those
    // inside it must survive.
    for (GtkEntry *entry : entries)
        gtk_entry_set_text(entry, " \t value with blanks inside \r\n\v\f");
    gtk_entry_set_text(s->account_sip_url, "  sip:alice@example.org  ");
    // A leftover path makes the null check below meaningful: applying with an empty chooser has to
    // drop the old file, not keep it.
    s->ringtone_file = g_strdup("/old/ring.wav");
    apply_preferences_dialog();
    for (GtkEntry *entry : entries)
        EXPECT_STREQ(gtk_entry_get_text(entry), "value with blanks inside");
    EXPECT_STREQ(account(0)->sip_url, "sip:alice@example.org");
    EXPECT_STREQ(gtk_entry_get_text(s->account_sip_url), "  sip:alice@example.org  ");
    EXPECT_EQ(s->ringtone_file, nullptr) << "the chooser holds no file";

    test_dir dir;
    std::string wav = dir.file("ring.wav");
    // The content is no playable sound; the test is about the path alone.
    write_file(wav, "RIFF");
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(s->ring_wav_file);
    gtk_file_chooser_set_filename(chooser, wav.c_str());
    // The chooser takes up a file name asynchronously and may return null or an older name at
    // first. Applying before it reports the new path could store the wrong one.
    ASSERT_TRUE(pump_until([&] {
        gchar *name = gtk_file_chooser_get_filename(chooser);
        bool same = name && wav == name;
        g_free(name);
        return same;
    }));
    apply_preferences_dialog();
    EXPECT_STREQ(s->ringtone_file, wav.c_str());
}

TEST_F(Prefs, MovingTheCursorStoresTheAccountLeftAndShowsTheOneReached)
{
    accounts_named({"Office", "Home"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Office", "Home"}));
    EXPECT_STREQ(shown_name(), "Office");
    gtk_entry_set_text(tolvo_state->account_name, "Office 2 ");
    gtk_entry_set_text(tolvo_state->account_user, "alice");
    // No apply call is made here: moving the cursor alone stores both edited fields, trims the
    // name and renames the row that was left.
    cursor_to(1);
    EXPECT_STREQ(account(0)->name, "Office 2");
    EXPECT_STREQ(account(0)->user, "alice");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Office 2", "Home"}));
    EXPECT_STREQ(shown_name(), "Home");
    EXPECT_EQ(tolvo_state->preferences_account, account(1));
}

TEST_F(Prefs, ArrowKeysMoveThroughTheAccounts)
{
    accounts_named({"One", "Two", "Three"});
    show_dialog();
    gtk_widget_grab_focus(GTK_WIDGET(tolvo_state->account_selector));
    gtk_entry_set_text(tolvo_state->account_name, "First");
    // Key events pass through the event queue, so each key is followed by a wait for the editor to
    // show the new account.
    ASSERT_TRUE(gtk_test_widget_send_key(GTK_WIDGET(tolvo_state->account_selector), GDK_Down,
                                         GdkModifierType(0)));
    EXPECT_TRUE(pump_until([] { return strcmp(shown_name(), "Two") == 0; }, 3000));
    EXPECT_STREQ(account(0)->name, "First");
    ASSERT_TRUE(gtk_test_widget_send_key(GTK_WIDGET(tolvo_state->account_selector), GDK_End,
                                         GdkModifierType(0)));
    EXPECT_TRUE(pump_until([] { return strcmp(shown_name(), "Three") == 0; }, 3000));
    gboolean handled = FALSE;
    // Emits the signal directly, without a key event. A count of -1 moves one row up, from "Three"
    // to "Two", and handled receives the signal's return value.
    g_signal_emit_by_name(tolvo_state->account_selector, "move-cursor", GTK_MOVEMENT_DISPLAY_LINES,
                          -1, &handled);
    EXPECT_TRUE(handled);
    EXPECT_STREQ(shown_name(), "Two") << "the view's own move runs after the handler";
    gtk_widget_hide(GTK_WIDGET(tolvo_state->preferences_dialog));
}

TEST_F(Prefs, AddAccountToAnEmptyListMakesItActive)
{
    // Both calls have to cope with an empty account list.
    load_account_details_to_preferences_dialog(active_account);
    populate_account_selector();
    ASSERT_EQ(accounts, nullptr);
    on_account_add_clicked(nullptr, nullptr);
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(active_account, accounts);
    EXPECT_EQ(accounts->active, 1);
    EXPECT_STREQ(shown_name(), "New account");
    EXPECT_EQ(rows(), std::vector<std::string>{"New account"});
}

TEST_F(Prefs, AddAccountStoresTheShownOneAndShowsTheNewOne)
{
    accounts_named({"Office"});
    gtk_entry_set_text(tolvo_state->account_name, "Office renamed");
    on_account_add_clicked(nullptr, nullptr);
    EXPECT_STREQ(account(0)->name, "Office renamed");
    EXPECT_EQ(active_account, account(0));
    // The new account stays inactive because the list already has an active one; only the first
    // account of an empty list is activated on creation.
    EXPECT_EQ(account(1)->active, 0);
    EXPECT_STREQ(shown_name(), "New account");
    EXPECT_FALSE(active_box());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Office renamed", "New account"}));
    GtkTreePath *cursor = nullptr;
    // The path returned is a copy for the caller to free, and it is null when the view has no
    // cursor.
    gtk_tree_view_get_cursor(tolvo_state->account_selector, &cursor, nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gtk_tree_path_get_indices(cursor)[0], 1);
    // The editor's remembered position must agree with the view's real cursor, here row 1, after
    // the new row has been added and selected.
    EXPECT_EQ(gtk_tree_path_compare(cursor, tolvo_state->account_selector_path), 0);
    gtk_tree_path_free(cursor);
}

TEST_F(Prefs, DeleteOfTheOnlyAccountDropsWhatWasTyped)
{
    accounts_named({"Office"});
    gtk_entry_set_text(tolvo_state->account_name, "typed");
    // The sole account is kept rather than deleted, and the editor is reloaded from its record, so
    // the typed name is lost instead of stored.
    on_account_delete_clicked(nullptr, nullptr);
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->next, nullptr);
    EXPECT_STREQ(shown_name(), "Office");
    EXPECT_STREQ(accounts->name, "Office");
    EXPECT_EQ(rows(), std::vector<std::string>{"Office"});
}

TEST_F(Prefs, DeletingTheActiveAccountActivatesTheNextOrTheFirst)
{
    accounts_named({"One", "Two", "Three"}, 1);
    ASSERT_STREQ(shown_name(), "Two");
    // Removing row 1 of "One", "Two", "Three" leaves "Three" in its place, and that one becomes
    // active. The second deletion below has no following account and falls back to "One".
    on_account_delete_clicked(nullptr, nullptr);
    EXPECT_EQ(rows(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_STREQ(active_account->name, "Three");
    EXPECT_STREQ(shown_name(), "Three");
    EXPECT_TRUE(active_box());

    on_account_delete_clicked(nullptr, nullptr); // the last one
    EXPECT_EQ(rows(), std::vector<std::string>{"One"});
    EXPECT_STREQ(active_account->name, "One");
    EXPECT_EQ(active_account->active, 1);
    EXPECT_STREQ(shown_name(), "One");
    EXPECT_TRUE(active_box());
}

TEST_F(Prefs, DeletingAnotherAccountShowsTheActiveOne)
{
    accounts_named({"One", "Two", "Three"});
    // Shows an inactive account, so the deletion has to return the editor to the active "One" and
    // not to the neighbour "Three".
    cursor_to(1);
    ASSERT_STREQ(shown_name(), "Two");
    on_account_delete_clicked(nullptr, nullptr);
    EXPECT_EQ(rows(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_STREQ(active_account->name, "One");
    EXPECT_STREQ(shown_name(), "One");
    EXPECT_EQ(tolvo_state->preferences_account, active_account);
}

TEST_F(Prefs, ActiveBoxRules)
{
    accounts_named({"One", "Two"});
    // Unchecked on the active first account: it stays active with flag 1.
    set_active_box(false);
    apply_preferences_dialog();
    EXPECT_EQ(active_account, account(0));
    // Storing with the box cleared must not leave the list without an active account.
    EXPECT_EQ(account(0)->active, 1);
    EXPECT_FALSE(active_box()) << "the box is not refreshed";

    // Checked on an inactive account: it becomes the active one alone.
    cursor_to(1);
    // The box now reflects the second account's own flag.
    EXPECT_FALSE(active_box());
    set_active_box(true);
    apply_preferences_dialog();
    EXPECT_EQ(active_account, account(1));
    EXPECT_EQ(account(1)->active, 1);
    EXPECT_EQ(account(0)->active, 0);
}

TEST_F(Prefs, ShowingAnotherFlaggedAccountMakesItActiveWhenStored)
{
    // As a file flagging both leaves them: the last flagged one is active.
    accounts_named({"One", "Two"}, 1);
    // Sets the flag behind the editor's back, so two records are flagged while active_account
    // still points to the second.
    account(0)->active = 1;
    ASSERT_EQ(active_account, account(1));
    cursor_to(0);
    // Leaving "Two" did not clear the flag of "One", so its box is shown checked. The next move
    // stores "One" with that box on, which makes it active and clears the flag of "Two".
    EXPECT_TRUE(active_box());
    cursor_to(1);
    EXPECT_EQ(active_account, account(0));
    EXPECT_EQ(account(0)->active, 1);
    EXPECT_EQ(account(1)->active, 0);
}

TEST_F(Prefs, SortedListRenamesTheShownAccountsRow)
{
    accounts_named({"Zed", "Amy"});
    ASSERT_STREQ(shown_name(), "Zed");
    // Clicking the header sorts the rows only. "Zed" moves to row 1 but remains the first account
    // record.
    gtk_tree_view_column_clicked(gtk_tree_view_get_column(tolvo_state->account_selector, 0));
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amy", "Zed"}));
    gtk_entry_set_text(tolvo_state->account_name, "Aaron");
    apply_preferences_dialog();
    EXPECT_STREQ(account(0)->name, "Aaron");
    EXPECT_STREQ(account(1)->name, "Amy");
    // The new name sorts before "Amy", so the shown account's row moves from 1 back to 0 as it is
    // renamed.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Aaron", "Amy"}));
    // The stored position follows the renamed row to its new place.
    cursor_to(1);
    EXPECT_STREQ(shown_name(), "Amy");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Aaron", "Amy"}));
    EXPECT_STREQ(account(0)->name, "Aaron");
    EXPECT_STREQ(account(1)->name, "Amy");
}

} // namespace
