// The settings file against the real UI: loading fills the widgets, the
// account list and the friend tree; saving writes them back byte for byte.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <map>

#include "accounts.h"
#include "handlers.h"
#include "real_ui.h"
#include "settings.h"
#include "file_checks.h"
#include "settings_buddies.h"
#include "test_files.h"

namespace {

// Compares three forms of the same settings: the file on disk, the widgets and lists behind
// tolvo_state, and the file written by the next save. settings_load carries the first into the
// second and save_config the second into the third; the paths given to settings_set_paths decide
// where both look. A later run of the program is imitated by destroying the UI, building it again
// and loading once more. The accounts list and active_account are globals next to tolvo_state, so
// tests read them directly. Expected files come from SETTINGS_TEST_DATA, with the test's own
// directory filled in.
std::string data_file(const char *name)
{
    return file_contents(std::string(SETTINGS_TEST_DATA) + "/" + name);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" with "aa" for "a" gives "aa" and ends. The searched text must not be
// empty, as it would match at every position.
std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// dir has to stay the first member, because conf and log are initialised from it. printed gathers
// the messages, and tests clear it when only those of a later step matter.
struct SettingsUi : ::testing::Test {
    test_dir dir;
    std::string conf = dir.file(".tolvo.conf");
    std::string log = dir.file("tolvo-activity.log");
    print_capture printed;

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on without a
        // UI. The paths are set before any load or save, which keeps both inside the test's
        // directory.
        ASSERT_TRUE(build_real_ui());
        settings_set_paths(dir.path().c_str());
    }
    void TearDown() override { destroy_real_ui(); }

    // A data file with @DIR@ standing for the test's directory.
    std::string data(const char *name) { return replace_all(data_file(name), "@DIR@", dir.path()); }

    // Loads the file and saves at once into a new UI, as two runs would.
    std::string save_and_reload_and_save()
    {
        save_config();
        std::string first = file_contents(conf);
        destroy_real_ui();
        EXPECT_TRUE(build_real_ui());
        settings_load();
        save_config();
        return first;
    }

    // The returned text belongs to the entry: it must not be freed, and it is good only until the
    // entry changes.
    static const char *entry(GtkEntry *e) { return gtk_entry_get_text(e); }
    static bool on(GtkToggleButton *b) { return gtk_toggle_button_get_active(b); }
    static double value(GtkWidget *range) { return gtk_range_get_value(GTK_RANGE(range)); }
    static const char *label(GtkWidget *button) { return gtk_button_get_label(GTK_BUTTON(button)); }

    // "category[nick address status icon id, ...]" for the whole friend tree.
    static std::string friends()
    {
        // Turns the tree into one string, so that order, nesting and values are compared at once
        // and a mismatch prints the whole tree. The outer loop walks the categories, the inner one
        // the friends below each.
        GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->buddytree);
        std::string text;
        GtkTreeIter c, f;
        for (gboolean more = gtk_tree_model_get_iter_first(model, &c); more;
             more = gtk_tree_model_iter_next(model, &c)) {
            gchar *name, *icon;
            // The model hands out copies of its strings, which the caller frees; -1 ends the list
            // of columns. icon is freed before the inner loop uses the same variable for the
            // friends.
            gtk_tree_model_get(model, &c, BUDDY_NICKNAME, &name, BUDDY_STATUS_ICON, &icon, -1);
            text += std::string(name) + "(" + icon + ")[";
            g_free(name);
            g_free(icon);
            // A category without children gives FALSE at once, so it appears with empty brackets,
            // as in "Empty(gtk-no)[]".
            for (gboolean kid = gtk_tree_model_iter_children(model, &f, &c); kid;
                 kid = gtk_tree_model_iter_next(model, &f)) {
                gchar *nick, *address, *status;
                gboolean online;
                gint id;
                gtk_tree_model_get(model, &f, BUDDY_NICKNAME, &nick, BUDDY_ADDRESS, &address,
                                   BUDDY_STATUS, &online, BUDDY_STATUS_STRING, &status,
                                   BUDDY_STATUS_ICON, &icon, BUDDY_ID, &id, -1);
                text += std::string(nick) + " " + address + " " + (online ? "on" : "off") + " " +
                        status + " " + icon + " " + std::to_string(id) + ";";
                g_free(nick);
                g_free(address);
                g_free(status);
                g_free(icon);
            }
            text += "]";
        }
        return text;
    }
};

// Each input file and what the next save writes; null input: no file.
struct file_case {
    const char *name;
    // Null and "" are different cases: null writes no file, "" writes one of zero bytes.
    const char *input;      // text of the file, or a data file with "@"
    const char *expected;   // data file written at exit
    // True when the input is moved to the .bad name by the save. This is expected for text that is
    // not JSON, but not for valid JSON of an unexpected shape.
    bool kept_as_bad;
};

// A missing, empty or unparsable file ends as the first-start settings. Valid JSON without an
// object at the top is treated like "{}" instead and ends as empty_object.conf. The last two rows
// name the same file twice: what a save produced must come through a load and a save unchanged.
const file_case file_cases[] = {
    {"no file", nullptr, "first_start.conf", false},
    {"empty file", "", "first_start.conf", false},
    {"open brace only", "{", "first_start.conf", true},
    {"not JSON", "accounts = none", "first_start.conf", true},
    {"top level array", "[{\"accounts\": []}]", "empty_object.conf", false},
    {"top level string", "\"settings\"", "empty_object.conf", false},
    {"empty object", "{}", "empty_object.conf", false},
    {"no accounts in the list", "{\"accounts\": []}", "accounts_empty.conf", false},
    {"wrong types", "@wrong_types.json", "wrong_types.conf", false},
    {"upper-case keys", "@upper_case.json", "upper_case.conf", false},
    {"duplicate keys", "@duplicate_keys.json", "duplicate_keys.conf", false},
    {"missing buddies", "@missing_buddies.json", "missing_buddies.conf", false},
    {"every value set", "@full.conf", "full.conf", false},
    {"first start file", "@first_start.conf", "first_start.conf", false},
};

TEST_F(SettingsUi, EachFileIsWrittenBackAsExpected)
{
    // The cases share one fixture, so the end of each round has to put back by hand what SetUp
    // provides.
    for (const file_case &c : file_cases) {
        SCOPED_TRACE(c.name);
        std::string input;
        if (c.input) {
            // The first character decides: "@full.conf" loads the data file full.conf, other text
            // is taken literally. For "" that character is the terminating NUL, so the empty text
            // is written as it stands.
            input = c.input[0] == '@' ? data(c.input + 1) : c.input;
            write_file(conf, input);
        }
        settings_load();
        // Drops the messages of the load, so the "kept as" line looked for below can only come
        // from the save.
        printed.text().clear();
        save_config();
        EXPECT_EQ(file_contents(conf), data(c.expected));

        EXPECT_EQ(mode_of(conf), 0600u);
        if (c.kept_as_bad) {
            // The rejected text has to survive byte for byte beside the new settings file.
            EXPECT_EQ(file_contents(conf + ".bad"), input);
            EXPECT_NE(printed.text().find("kept as " + conf + ".bad"), std::string::npos)
                << printed.text();
        } else {
            EXPECT_FALSE(g_file_test((conf + ".bad").c_str(), G_FILE_TEST_EXISTS));
        }

        // A second run reads what the first wrote and writes the same bytes.
        std::string first = file_contents(conf);
        destroy_real_ui();
        ASSERT_TRUE(build_real_ui());
        settings_load();
        save_config();
        EXPECT_EQ(file_contents(conf), first) << "second save differs";

        // The next case needs untouched widgets and an empty directory. A .bad file left here
        // would fail the check for its absence, or push the next bad file to another name.
        destroy_real_ui();
        ASSERT_TRUE(build_real_ui());
        for (const char *name : {".tolvo.conf", ".tolvo.conf.bad", "tolvo-activity.log"})
            g_unlink(dir.file(name).c_str());
    }
}

TEST_F(SettingsUi, FirstStartShowsTheDefaults)
{
    // No settings file has been written, so this load takes the defaults path.
    settings_load();
    app_state *s = tolvo_state;
    EXPECT_STREQ(entry(s->ring_command), "aplay -Dplug:dmix /usr/share/sounds/2plinks.au");
    EXPECT_STREQ(entry(s->help_command), "webopen https://www.example.org/tolvo/help.html");
    EXPECT_STREQ(entry(s->call_timeout), "15");
    EXPECT_STREQ(entry(s->max_calls), "4");
    EXPECT_STREQ(entry(s->online_status), "Online");
    // The index counts from 0, so this is the second entry of the list.
    EXPECT_EQ(gtk_combo_box_get_active(s->sampling_rate), 1);
    EXPECT_STREQ(label(s->audio_output[0]), "dmix");
    EXPECT_TRUE(on(GTK_TOGGLE_BUTTON(s->audio_output[0])));
    EXPECT_STREQ(label(s->audio_input[0]), "radiobutton");
    EXPECT_TRUE(on(s->disable_optional_srtp));
    EXPECT_FALSE(on(s->activity_log));
    EXPECT_EQ(value(s->loglevel_scaler), 4);
    EXPECT_EQ(value(s->quality_scaler), 5);

    // The checks that follow read through this pointer, so a null one has to end the test here.
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->next, nullptr);
    EXPECT_EQ(active_account, accounts);
    EXPECT_EQ(accounts->active, 1);
    EXPECT_STREQ(entry(s->account_name), "New account");
    EXPECT_TRUE(on(s->account_active));
    EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(s->account_list), nullptr), 1);

    // Friends read as nick, address, on or off, status, icon and id. Nobody is online right after
    // a load, and the id is -1.
    EXPECT_EQ(friends(),
              "example.net utilities(gtk-no)["
              "music sip:music@example.net off Offline gtk-no -1;"
              "echo sip:echo@example.net off Offline gtk-no -1;"
              "conference sip:conference@example.net off Offline gtk-no -1;"
              "voice mail sip:voicemail@example.net off Offline gtk-no -1;]"
              "example.org utilities(gtk-no)["
              "echo sip:echo@example.org off Offline gtk-no -1;"
              "callback sip:callback@example.org off Offline gtk-no -1;"
              "conference sip:conference@example.org off Offline gtk-no -1;]");

    EXPECT_EQ(printed.text(), "");            // the location line comes with get_config_file
    EXPECT_EQ(s->activity_log_stream, nullptr); // never opened on the defaults path
    // Saving also closes the log; with the log off this must not create its file.
    save_config();
    EXPECT_FALSE(g_file_test(log.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SettingsUi, LoadFillsEveryWidget)
{
    // The ringtone is created before the load, so that the chooser has an existing file to show
    // when its choice is compared below.
    write_file(dir.file("ring.wav"), "RIFF");
    write_file(conf, data("full.conf"));
    settings_load();
    app_state *s = tolvo_state;

    // Texts are compared as the user sees them, with the JSON escapes resolved: the ring command
    // contains plain quotes and no backslashes.
    const std::map<GtkEntry *, const char *> entries = {
        {s->ring_command, "ring \"loud\""},
        {s->help_command, "webopen https://www.example.org/"},
        {s->call_timeout, "30"},
        {s->im_command, "aplay /usr/share/sounds/2plinks.au"},
        {s->max_calls, "8"},
        {s->sip_port, "5070"},
        {s->public_ip, "192.0.2.10"},
        {s->stun_server, "stun.example.net"},
        {s->turn_server, "turn.example.net"},
        {s->turn_user, "tu"},
        {s->turn_password, "tp"},
        {s->turn_realm, "*"},
    };
    for (const auto &e : entries)
        EXPECT_STREQ(entry(e.first), e.second);
    // disable_optional_srtp is the one flag expected off. A first start turns it on, so a load
    // that merely left the default standing would be caught.
    const std::map<GtkToggleButton *, bool> flags = {
        {s->minimise_tray, true}, {s->auto_register, true},          {s->beep_on_im, true},
        {s->activity_log, true},  {s->disable_vad, true},            {s->enable_ice, true},
        {s->turn_use_tcp, true},  {s->disable_tcp, true},            {s->disable_optional_srtp, false},
    };
    // The name of the widget goes into the message, since a bare true or false would not tell
    // which flag of the map failed.
    for (const auto &f : flags)
        EXPECT_EQ(on(f.first), f.second) << gtk_widget_get_name(GTK_WIDGET(f.first));
    // These two values differ from the 4 and 5 of a first start, so they must come from the file.
    EXPECT_EQ(value(s->loglevel_scaler), 2);
    EXPECT_EQ(value(s->quality_scaler), 7.5);
    EXPECT_EQ(gtk_combo_box_get_active(s->sampling_rate), 5);
    EXPECT_STREQ(label(s->audio_input[0]), "hw:0");
    EXPECT_STREQ(label(s->audio_output[0]), "dmix");
    EXPECT_EQ(s->ringtone_file, dir.file("ring.wav"));
    // The chooser returns a new string that the caller frees, or null when nothing is chosen. Null
    // is turned into "" because a std::string cannot be built from it.
    gchar *chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(s->ring_wav_file));
    EXPECT_EQ(chosen ? std::string(chosen) : "", dir.file("ring.wav"));
    g_free(chosen);

    // The second account is the active one and is shown in the editor.
    ASSERT_NE(accounts, nullptr);
    ASSERT_NE(accounts->next, nullptr);
    EXPECT_EQ(active_account, accounts->next);
    EXPECT_EQ(accounts->use_srtp, 2);
    EXPECT_STREQ(accounts->proxy, "sip:proxy.example.net");
    EXPECT_STREQ(entry(s->account_name), "Home \xc3\xa9");
    // The password holds a quote, a backslash and a tab, characters that JSON has to escape, and
    // it must arrive decoded.
    EXPECT_STREQ(entry(s->account_password), "q\"uo\\te\ttab");
    EXPECT_TRUE(on(s->account_srtp));
    EXPECT_EQ(s->preferences_account, active_account);

    // Two categories share the name Friends and must stay apart, each with its own members. The
    // empty one between them is kept, and so is the order of the file.
    EXPECT_EQ(friends(), "Friends(gtk-no)["
                         "Ann sip:ann@example.net off Offline gtk-no -1;"
                         "Bob \xc3\xbc sip:bob@example.org off Offline gtk-no -1;]"
                         "Empty(gtk-no)[]"
                         "Friends(gtk-no)[Cy sips:cy@example.net off Offline gtk-no -1;]");

    // The activity log is on for this run.
    ASSERT_NE(s->activity_log_stream, nullptr);
    EXPECT_NE(printed.text().find("Activity log file location: " + log + "\n"), std::string::npos);
    // The save ends the logging as well: it adds the closing line and resets the stream to null.
    // The log is therefore read only afterwards.
    save_config();
    EXPECT_EQ(s->activity_log_stream, nullptr);
    std::string lines = file_contents(log);
    EXPECT_NE(lines.find("  Activity Log opened\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("  Activity Log closed\n"), std::string::npos) << lines;
}

TEST_F(SettingsUi, AccountSelectorListsAccountsWithTheActiveOneShown)
{
    // In the raw string \t stays a JSON escape, and the parser turns it into a real tab. A and B
    // both carry the active flag, and the later of the two is expected to become the active
    // account.
    write_file(conf, R"({"accounts": [{"name": "A", "active": 1},
                                      {"name": " B ", "sip-url": "\tsip:b@example.net ", "active": 1},
                                      {"name": "C"}]})");
    settings_load();
    app_state *s = tolvo_state;
    GtkTreeModel *list = GTK_TREE_MODEL(s->account_list);
    std::string names;
    GtkTreeIter row;
    for (gboolean more = gtk_tree_model_get_iter_first(list, &row); more;
         more = gtk_tree_model_iter_next(list, &row)) {
        // The name is a copy and is freed below. The record is a plain pointer to the account and
        // must not be freed here.
        gchar *name;
        account_details *record;
        gtk_tree_model_get(list, &row, 0, &name, 1, &record, -1);
        // Pairing the text of the row with the name in its record shows that each row points to
        // its own account and that both were trimmed alike.
        names += std::string(name) + "=" + record->name + ";";
        g_free(name);
    }
    // Filling the selector stored the shown account once: its texts trimmed.
    EXPECT_EQ(names, "A=A;B=B;C=C;");
    ASSERT_NE(accounts->next, nullptr);
    EXPECT_EQ(active_account, accounts->next);
    EXPECT_STREQ(active_account->sip_url, "sip:b@example.net");
    EXPECT_EQ(accounts->active, 1); // the file's other flag stays
    EXPECT_STREQ(entry(s->account_name), "B");
    EXPECT_EQ(s->preferences_account, active_account);
    GtkTreePath *cursor = nullptr;
    gtk_tree_view_get_cursor(s->account_selector, &cursor, nullptr);
    ASSERT_NE(cursor, nullptr);
    // Index 1 is the second row, B. The array of indices belongs to the path, so the path is freed
    // only after the last use.
    EXPECT_EQ(gtk_tree_path_get_indices(cursor)[0], 1);
    ASSERT_NE(s->account_selector_path, nullptr);
    // The selector's remembered path must name the row under the cursor; 0 means that the two
    // paths are equal.
    EXPECT_EQ(gtk_tree_path_compare(cursor, s->account_selector_path), 0);
    gtk_tree_path_free(cursor);
}

TEST_F(SettingsUi, WrongTypesReadByTheRules)
{
    write_file(conf, data("wrong_types.json"));
    settings_load();
    app_state *s = tolvo_state;
    // The text fields end up empty and do not fall back to first-start values such as the timeout
    // of 15.
    EXPECT_STREQ(entry(s->ring_command), "");
    EXPECT_STREQ(entry(s->call_timeout), "");
    EXPECT_EQ(value(s->loglevel_scaler), 6);
    EXPECT_EQ(value(s->quality_scaler), 0);
    EXPECT_TRUE(on(s->minimise_tray));
    EXPECT_FALSE(on(s->auto_register));
    EXPECT_TRUE(on(s->beep_on_im));
    EXPECT_FALSE(on(s->disable_optional_srtp));
    EXPECT_TRUE(on(s->enable_ice));
    // -1 means that no entry of the list is selected.
    EXPECT_EQ(gtk_combo_box_get_active(s->sampling_rate), -1);
    EXPECT_EQ(s->ringtone_file, nullptr);
    EXPECT_STREQ(label(s->audio_input[0]), "");
    EXPECT_STREQ(label(s->audio_output[0]), "");
}

TEST_F(SettingsUi, SaveWritesTheWidgetsAsTheyAreNow)
{
    write_file(conf, data("full.conf"));
    settings_load();
    app_state *s = tolvo_state;
    // Each new value differs from the loaded one: the port was 5070, disable_tcp was on, the log
    // level was 2 and the sampling rate index 5. A save that repeated the loaded file would fail
    // the checks below.
    gtk_entry_set_text(s->sip_port, "6060");
    gtk_toggle_button_set_active(s->disable_tcp, FALSE);
    gtk_range_set_value(GTK_RANGE(s->loglevel_scaler), 5);
    gtk_combo_box_set_active(s->sampling_rate, -1);
    // The state owns this GLib string. It is freed and set to null, which stands for no ringtone,
    // and the key is then left out of the file.
    g_free(s->ringtone_file);
    s->ringtone_file = nullptr;
    // Moves the choice away from the button labelled "hw:0" to one without a real device.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(s->audio_input[1]), TRUE);
    GtkTreeIter first;
    gtk_tree_model_get_iter_first(GTK_TREE_MODEL(s->buddytree), &first);
    // Removing a category row from a GtkTreeStore removes its children too, so Ann disappears with
    // the first Friends category while Empty stays.
    gtk_tree_store_remove(s->buddytree, &first);
    save_config();

    std::string text = file_contents(conf);
    // The strings include tabs, comma and line end, so the exact layout is checked and a longer
    // number such as 50 cannot pass for 5.
    for (const char *line : {"\t\t\"sip-port\":\t\"6060\",\n", "\t\t\"disable-tcp\":\t0,\n",
                             "\t\t\"loglevel\":\t5,\n", "\t\t\"sampling-rate\":\t-1,\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("ringtone-file"), std::string::npos);
    EXPECT_EQ(text.find("audio-in"), std::string::npos); // the placeholder names no device
    EXPECT_EQ(text.find("Ann"), std::string::npos);
    EXPECT_NE(text.find("\"category\":\t\"Empty\""), std::string::npos);
}

TEST_F(SettingsUi, FailedSaveKeepsTheOldFile)
{
    write_file(conf, data("full.conf"));
    settings_load();
    // Without this edit the save would produce the bytes already in the file, and a replaced file
    // could not be told from a kept one.
    gtk_entry_set_text(tolvo_state->sip_port, "6060");
    printed.text().clear();

    // Writes beyond 100 bytes fail, as on a full disk.
    ASSERT_NO_FATAL_FAILURE(with_file_size_limit(100, [] { save_config(); }));

    EXPECT_EQ(file_contents(conf), data("full.conf"));
    EXPECT_NE(printed.text().find("could not be written"), std::string::npos) << printed.text();
    EXPECT_NE(printed.text().find("the previous one is kept"), std::string::npos);
    // The activity log may be present because full.conf turns it on; any further name would be a
    // left-over of the failed save.
    for (const std::string &name : dir.names())
        EXPECT_TRUE(name == ".tolvo.conf" || name == "tolvo-activity.log") << name;
}

TEST_F(SettingsUi, UnreadableFileIsKeptAsBad)
{
    // A directory in the file's place cannot be read.
    ASSERT_EQ(g_mkdir(conf.c_str(), 0700), 0);
    // The entry inside lets the test recognise the directory later, after it has been moved.
    write_file(conf + "/inside", "x");
    settings_load();
    EXPECT_STREQ(entry(tolvo_state->max_calls), "4"); // the defaults
    // Clears the messages of the load, so the reason checked below has to be given by the save.
    printed.text().clear();
    save_config();
    EXPECT_NE(printed.text().find("not a regular file"), std::string::npos) << printed.text();
    // The directory was renamed as a whole, which freed the name for a regular file with the
    // first-start settings.
    EXPECT_EQ(file_contents(conf + ".bad/inside"), "x");
    EXPECT_EQ(file_contents(conf), data("first_start.conf"));
}

} // namespace
