// The call list, the call log and the call window's controls, in process
// with the real UI and the engine.
#include <regex>

#include "activity_log.h"
#include "call_window.h"
#include "backend_calls.h"
#include "calls_fixture.h"
#include "incoming_call_dialog.h"

namespace {

// Puts a row and record straight into the list without asking the engine for a call. With the
// default id of -1 no engine call stands behind the record.
active_call *fake_call(const char *remote, int call_id = -1)
{
    return add_active_call(g_strdup(remote), g_strdup("FAKE"), call_id);
}

void remove_all_calls(void)
{
    // call_rows returns a copy of the rows, so taking them out of the list store inside the loop
    // does not disturb the iteration.
    for (const call_row &row : call_rows())
        remove_active_call(row.record);
}

// The UI and engine live for the whole run, so state left by one test would reach the next. Calls
// are removed on both sides of a test, while the history is emptied only before it and stays
// readable until then.
struct call_list_test : ::testing::Test {
    void SetUp() override
    {
        remove_all_calls();
        gtk_list_store_clear(tolvo_state->callhistorylist);
        gtk_widget_hide(GTK_WIDGET(tolvo_state->call_window));
    }
    void TearDown() override
    {
        remove_all_calls();
        gtk_widget_hide(GTK_WIDGET(tolvo_state->call_window));
        gtk_widget_hide(GTK_WIDGET(tolvo_state->call_history_window));
    }
};

} // namespace

TEST_F(call_list_test, record_table_and_row_change_together)
{
    active_call *record = add_active_call(g_strdup("<sip:x@example.net>"), g_strdup("INITIATED"), -1);
    // The table hashes and compares the text of the address, so a literal finds the record
    // although the key is a different pointer.
    EXPECT_EQ(g_hash_table_lookup(tolvo_state->active_calls, "<sip:x@example.net>"), record);
    EXPECT_EQ(record->remote_speaker_level, 1.0);
    EXPECT_EQ(record->hold, 0);
    auto rows = call_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, "<sip:x@example.net>");
    EXPECT_EQ(rows[0].status, "INITIATED");
    EXPECT_EQ(rows[0].record, record);
    EXPECT_FALSE(rows[0].hold);
    // Selected without moving the cursor, and the window is up.
    GtkTreeIter *selected = view_get_selected(tolvo_state->call_listview, 0);
    ASSERT_TRUE(selected);
    // The iterator comes back as a slice allocation that the caller has to free.
    g_slice_free(GtkTreeIter, selected);
    GtkTreePath *cursor = nullptr;
    gtk_tree_view_get_cursor(tolvo_state->call_listview, &cursor, nullptr);
    // GTK hands back a null path when no cursor is set, and freeing that null path below is
    // allowed.
    EXPECT_EQ(cursor, nullptr);
    gtk_tree_path_free(cursor);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->call_window)));

    update_call_state(record, "EARLY");
    EXPECT_EQ(call_rows()[0].status, "EARLY");
    remove_active_call(record);
    // The record is reachable through both the table and the list row, so removal has to clear
    // both. A leftover in either would point to a call that is gone.
    EXPECT_EQ(g_hash_table_size(tolvo_state->active_calls), 0u);
    EXPECT_TRUE(call_rows().empty());
}

TEST_F(call_list_test, history_rows_and_activity_log_lines)
{
    std::string log = engine_environment::home + "/activity.log";
    ASSERT_TRUE(activity_log_open(log.c_str()));
    add_call_history_entry("<sip:a@example.net>", "OUTGOING");
    add_call_history_entry("\"Al\" <sip:al@example.net>", "AUTO-REJECT");
    // Closed before the file is read, so the checks below do not depend on when the log gets
    // flushed.
    activity_log_close();
    auto rows = history_rows();
    ASSERT_EQ(rows.size(), 2u);
    // regex_match has to cover the whole string, so the space after the seconds is part of the
    // stored value, as in "2024-01-02 03:04:05 ".
    EXPECT_TRUE(std::regex_match(rows[0].when,
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ")))
        << rows[0].when;
    EXPECT_EQ(rows[0].from, "<sip:a@example.net>");
    EXPECT_EQ(rows[0].action, "OUTGOING");
    EXPECT_EQ(rows[1].action, "AUTO-REJECT");
    std::string text = file_contents(log);
    EXPECT_NE(text.find("CALL OUTGOING FROM/TO <sip:a@example.net>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CALL AUTO-REJECT FROM/TO \"Al\" <sip:al@example.net>\n"),
              std::string::npos);

    // Clear empties the call log only.
    on_call_history_clear_clicked(nullptr, nullptr);
    EXPECT_TRUE(history_rows().empty());
    // The file still holds its line after the list store was emptied.
    EXPECT_NE(file_contents(log).find("CALL OUTGOING"), std::string::npos);
}

TEST_F(call_list_test, listed_address_is_not_called_again)
{
    active_call *record = fake_call("<sip:busy@127.0.0.1>");
    // Adding a call shows the window. It is hidden again here so that the last check can only pass
    // if the refused second call brings it back up.
    gtk_widget_hide(GTK_WIDGET(tolvo_state->call_window));
    make_the_call_unless_already_active(g_strdup("<sip:busy@127.0.0.1>"));
    auto rows = call_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].record, record);
    // No history row means the duplicate was turned away before the attempt was logged.
    EXPECT_TRUE(history_rows().empty());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->call_window)));
}

TEST_F(call_list_test, make_call_button_trims_and_ignores_blank)
{
    {
        // A space, a tab and a space trim to nothing, so neither a call nor a history row may
        // appear.
        gtk_entry_set_text(tolvo_state->adhoc_call_entry, " \t ");
        on_adhoc_call_clicked(nullptr, nullptr);
        EXPECT_TRUE(call_rows().empty());
        EXPECT_TRUE(history_rows().empty());

        // Port 1 answers nothing: the call stays in its first state.
        gtk_entry_set_text(tolvo_state->adhoc_call_entry, "  sip:nobody@127.0.0.1:1 ");
        print_capture printed;
        on_adhoc_call_clicked(nullptr, nullptr);
        EXPECT_NE(print_capture::text().find("Calling <sip:nobody@127.0.0.1:1>...\n"),
                  std::string::npos);
        auto rows = call_rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].address, "<sip:nobody@127.0.0.1:1>");
        EXPECT_EQ(rows[0].status, "INITIATED");
        // Unlike a fake call, this one went through the engine, and its id was stored in the
        // record.
        EXPECT_NE(rows[0].record->call_id, -1);
        // Trimming and adding the angle brackets work on a copy; the entry keeps what was typed,
        // spaces included.
        EXPECT_STREQ(gtk_entry_get_text(tolvo_state->adhoc_call_entry), "  sip:nobody@127.0.0.1:1 ");
        auto log = history_rows();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].from, "<sip:nobody@127.0.0.1:1>");
        EXPECT_EQ(log[0].action, "OUTGOING");
        // No row has to be picked first, because adding a call also selects it.
        on_drop_call_clicked(nullptr, nullptr);
    }
    // The row goes away once the engine reports the end of the call, which needs a running main
    // loop. The wait ends as soon as the list is empty, after 15 seconds at most.
    EXPECT_TRUE(pump_until([] { return call_rows().empty(); }, 15000));
    EXPECT_EQ(g_hash_table_size(tolvo_state->active_calls), 0u);
}

TEST_F(call_list_test, media_error_hangs_the_call_up)
{
    // sipp answers with a codec that was never offered.
    sipp_caller callee("uas_bad_answer.xml");
    // The call must not go out before sipp has bound its port, or nobody would be there to answer
    // it.
    ASSERT_TRUE(pump_until([&] { return callee.listening(); }, 10000));
    print_capture printed;
    int id = -1;
    {
        make_the_call_unless_already_active(g_strdup(callee.uri().c_str()));
        auto rows = call_rows();
        ASSERT_EQ(rows.size(), 1u);
        // Copied while the record is known to exist. The record goes away with the hang-up, but
        // the id is needed afterwards for the expected message.
        id = rows[0].record->call_id;
    }
    // sipp ends only after the hang-up's BYE.
    EXPECT_EQ(callee.wait(), 0);
    EXPECT_TRUE(pump_until([] { return call_rows().empty(); }, 10000));
    std::string text = print_capture::text();
    EXPECT_NE(text.find("Media error on call " + std::to_string(id) + "\n"), std::string::npos)
        << text;
    EXPECT_EQ(g_hash_table_size(tolvo_state->active_calls), 0u);
    auto log = history_rows();
    // The failure adds no second history row; only the outgoing attempt is listed.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].action, "OUTGOING");
}

TEST_F(call_list_test, call_button_takes_friend_or_asks)
{
    GtkTreeIter category, friend_row;
    {
        gtk_tree_store_append(tolvo_state->buddytree, &category, nullptr);
        gtk_tree_store_set(tolvo_state->buddytree, &category, 0, "Tests", -1);
        gtk_tree_store_append(tolvo_state->buddytree, &friend_row, &category);
        // The first -1 is the value for column 5, the second one ends the argument list.
        gtk_tree_store_set(tolvo_state->buddytree, &friend_row, 0, "nobody", 1,
                           "sip:friend@127.0.0.1:1", 5, -1, -1);
        // GTK cannot select a row under a collapsed parent, so the category is opened before the
        // friend is selected.
        gtk_tree_view_expand_all(tolvo_state->buddylistview);
        GtkTreeSelection *selection = gtk_tree_view_get_selection(tolvo_state->buddylistview);
        gtk_tree_selection_select_iter(selection, &friend_row);
        on_call_buddy_clicked(nullptr, nullptr);
        auto rows = call_rows();
        ASSERT_EQ(rows.size(), 1u);
        // The friend's address is stored without angle brackets, and the call adds them.
        EXPECT_EQ(rows[0].address, "<sip:friend@127.0.0.1:1>");
        on_drop_call_clicked(nullptr, nullptr);
    }
    EXPECT_TRUE(pump_until([] { return call_rows().empty(); }, 15000));

    // Drops the friend call's entry, so that the empty check below speaks for the cancelled dialog
    // alone.
    gtk_list_store_clear(tolvo_state->callhistorylist);
    // A category row counts as no selection: the ad-hoc dialog asks.
    GtkTreeSelection *selection = gtk_tree_view_get_selection(tolvo_state->buddylistview);
    gtk_tree_selection_select_iter(selection, &category);
    std::string title;
    {
        // Has to exist before the click, since the handler does not return until the dialog is
        // answered. The timer fires inside the dialog's loop, reads the title and then cancels.
        dialog_answer cancel(tolvo_state->adhoc_address_dialog, GTK_RESPONSE_CANCEL, [&] {
            title = gtk_window_get_title(GTK_WINDOW(tolvo_state->adhoc_address_dialog));
        });
        on_call_buddy_clicked(nullptr, nullptr);
        EXPECT_TRUE(cancel.answered);
    }
    EXPECT_EQ(title, "Make Call");
    EXPECT_TRUE(call_rows().empty());
    EXPECT_TRUE(history_rows().empty());

    // Confirmed empty, the address "<>" is logged and fails at once.
    gtk_tree_selection_unselect_all(selection);
    gtk_entry_set_text(tolvo_state->adhoc_address, "  ");
    {
        dialog_answer ok(tolvo_state->adhoc_address_dialog, GTK_RESPONSE_OK);
        on_call_buddy_clicked(nullptr, nullptr);
        EXPECT_TRUE(ok.answered);
    }
    // Checked without pumping: the failed call has already left the list when the handler returns.
    EXPECT_TRUE(call_rows().empty());
    EXPECT_EQ(g_hash_table_size(tolvo_state->active_calls), 0u);
    auto log = history_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, "<>");
    EXPECT_EQ(log[0].action, "OUTGOING");
    // The fixture does not empty the friend tree, so the rows added here are removed by the test
    // itself.
    gtk_tree_store_clear(tolvo_state->buddytree);
}

TEST_F(call_list_test, window_buttons_show_and_hide)
{
    struct {
        void (*click)(GtkToolButton *, gpointer);
        GtkWindow *window;
    } cases[] = {{on_open_call_window_clicked, tolvo_state->call_window},
                 {on_open_call_history_clicked, tolvo_state->call_history_window}};
    for (auto &c : cases) {
        // Starts from a known state, because the same handler shows a hidden window and hides a
        // visible one.
        gtk_widget_hide(GTK_WIDGET(c.window));
        c.click(nullptr, nullptr);
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(c.window)));
        c.click(nullptr, nullptr);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(c.window)));
    }
}

TEST_F(call_list_test, controls_need_a_selected_call)
{
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tolvo_state->call_listview));
    // Clicking the real button also tests that its signal is connected, which calling a handler
    // directly would not.
    GtkButton *five = find_button(GTK_WIDGET(tolvo_state->call_window), "5");
    ASSERT_TRUE(five);
    std::vector<std::function<void()>> controls = {
        [] { on_drop_call_clicked(nullptr, nullptr); },
        [five] { gtk_button_clicked(five); },
        [] {
            on_remote_speaker_volume_scaler_change_value(
                GTK_RANGE(tolvo_state->remote_speaker_volume_scaler), GTK_SCROLL_JUMP, 0.5, nullptr);
        },
        [] { on_call_statistic_clicked(nullptr, nullptr); },
    };
    for (auto &control : controls) {
        std::string text;
        // One answerer for each control, armed before the control runs, because the error dialog
        // blocks until it is closed.
        dialog_answer close(tolvo_state->error_dialog, GTK_RESPONSE_CLOSE, [&] {
            // g_object_get returns a new copy of the text, which is freed here.
            gchar *t = nullptr;
            g_object_get(tolvo_state->error_dialog, "text", &t, NULL);
            text = t ? t : "";
            g_free(t);
        });
        control();
        EXPECT_TRUE(close.answered);
        EXPECT_EQ(text, "Choose a call from the list first.");
    }
    // The microphone needs no call.
    dialog_answer none(tolvo_state->error_dialog, GTK_RESPONSE_CLOSE);
    // Returning FALSE from change-value lets GTK go on and move the slider itself.
    EXPECT_FALSE(on_local_mic_volume_scaler_change_value(
        GTK_RANGE(tolvo_state->local_mic_volume_scaler), GTK_SCROLL_JUMP, 2.0, nullptr));
    EXPECT_FALSE(none.answered);
}

TEST_F(call_list_test, hold_box_toggles_hold_and_release)
{
    active_call *record = fake_call("<sip:held@example.net>");
    print_capture printed;
    // The handler gets the row as a tree path in text form, so "0" is the first row. The row's box
    // and the record's flag have to change together.
    on_hold_call_toggled(nullptr, const_cast<gchar *>("0"), nullptr);
    EXPECT_TRUE(call_rows()[0].hold);
    EXPECT_EQ(record->hold, 1);
    on_hold_call_toggled(nullptr, const_cast<gchar *>("0"), nullptr);
    EXPECT_FALSE(call_rows()[0].hold);
    EXPECT_EQ(record->hold, 0);
    // The exact match also shows that each toggle printed one line and nothing else. The -1 is the
    // fake call's id.
    EXPECT_EQ(print_capture::text(), "Holding call -1\nRe-inviting call -1\n");
    on_hold_call_toggled(nullptr, const_cast<gchar *>("5"), nullptr); // no such row
    EXPECT_EQ(record->hold, 0);
}

TEST_F(call_list_test, speaker_slider_follows_the_selected_call)
{
    active_call *first = fake_call("<sip:first@example.net>");
    active_call *second = fake_call("<sip:second@example.net>");
    GtkRange *slider = GTK_RANGE(tolvo_state->remote_speaker_volume_scaler);
    // The new row is selected, the slider is where it was.
    gtk_range_set_value(slider, 0.6);
    // The level comes from the value passed in, not from the slider's 0.6, and is limited to the
    // range 0 to 1: 1.7 gives 1.0, and -0.3 below gives 0.0.
    EXPECT_FALSE(on_remote_speaker_volume_scaler_change_value(slider, GTK_SCROLL_JUMP, 1.7, nullptr));
    EXPECT_EQ(second->remote_speaker_level, 1.0);
    EXPECT_FALSE(on_remote_speaker_volume_scaler_change_value(slider, GTK_SCROLL_JUMP, -0.3, nullptr));
    EXPECT_EQ(second->remote_speaker_level, 0.0);
    EXPECT_EQ(first->remote_speaker_level, 1.0);
    // Set behind the slider's back, so the slider can only reach 0.25 by loading it when the
    // cursor moves to row 0.
    first->remote_speaker_level = 0.25;
    GtkTreePath *path = gtk_tree_path_new_from_string("0");
    gtk_tree_view_set_cursor(tolvo_state->call_listview, path, nullptr, FALSE);
    gtk_tree_path_free(path);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(slider), 0.25);
    EXPECT_EQ(first->remote_speaker_level, 0.25);
    EXPECT_DOUBLE_EQ(clamp_level(0.42), 0.42);
}

TEST(incoming_call_timeout_text, leading_number_or_15)
{
    // Leading blanks are skipped and reading stops at the first non-digit, so " 9" gives 9 and
    // "7x" gives 7. Null, text without a number, zero and negative values fall back to 15.
    struct {
        const char *text;
        int seconds;
    } cases[] = {{"0", 15}, {"", 15}, {"abc", 15}, {"20", 20}, {"7x", 7}, {" 9", 9}, {"-5", 15}, {nullptr, 15}};
    for (auto &c : cases)
        EXPECT_EQ(incoming_call_timeout_seconds(c.text), c.seconds) << (c.text ? c.text : "null");
}

TEST(which_account, registered_account_only_for_addresses_with_at_sign)
{
    int local = backend_state->local_acc;
    ASSERT_NE(local, -1);
    EXPECT_EQ(which_account("<sip:bob@example.net>"), local); // nobody registered
    EXPECT_EQ(which_account("<sip:127.0.0.1:5060>"), local);
    // Any id other than -1 counts as registered. The 7 is never used for a call; it only has to
    // differ from the local account.
    backend_state->registered_acc = 7;
    EXPECT_EQ(which_account("<sip:bob@example.net>"), 7);
    EXPECT_EQ(which_account("<sip:127.0.0.1:5060>"), local);
    // The backend state is shared by the whole run, so later tests must find no registered account
    // again.
    backend_state->registered_acc = -1;
}

TEST(conference_ports, list_ends_after_the_active_ports)
{
    pjsua_conf_port_id *ports = get_active_conf_ports();
    ASSERT_TRUE(ports);
    unsigned n = 0;
    // The array carries no length; -1 marks its end, and the caller frees it with g_free.
    while (ports[n] != -1)
        n++;
    EXPECT_EQ(n, pjsua_conf_get_active_ports());
    EXPECT_EQ(ports[0], 0); // the sound device
    g_free(ports);
}
