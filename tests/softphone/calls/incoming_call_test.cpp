// Incoming calls from sipp: the question, its answers and time-out, and the
// refusal of a caller that is listed already.
#include <signal.h>

#include "call_window.h"
#include "calls_fixture.h"

namespace {

// The texts that the rows of call_list take, in order.
struct row_texts {
    std::vector<std::string> seen;
    gulong handler;
    // The signal gets the object's own address as its data, so a row_texts must stay in place
    // while it is connected; the destructor disconnects it before that address goes stale.
    row_texts()
    {
        handler = g_signal_connect(tolvo_state->call_list, "row-changed", G_CALLBACK(changed), this);
    }
    ~row_texts() { g_signal_handler_disconnect(tolvo_state->call_list, handler); }
    static void changed(GtkTreeModel *model, GtkTreePath *, GtkTreeIter *row, gpointer data)
    {
        gchar *status = nullptr;
        // The model hands out a newly allocated copy of the string, which is why it is freed
        // below; -1 ends the list of columns.
        gtk_tree_model_get(model, row, CALL_COLUMN_STATUS, &status, -1);
        auto *self = static_cast<row_texts *>(data);
        // The signal also comes when other columns change or no status is set yet. Null is skipped
        // and a repeat of the last text is folded: INCOMING, INCOMING, CONFIRMED is kept as
        // INCOMING, CONFIRMED.
        if (status && (self->seen.empty() || self->seen.back() != status))
            self->seen.push_back(status);
        g_free(status);
    }
};

std::string dialog_text(void)
{
    gchar *text = nullptr;
    // The property comes back as a copy owned by the caller, so it is moved into a std::string and
    // freed; a null text becomes an empty one.
    g_object_get(tolvo_state->confirm_dialog, "text", &text, NULL);
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// The history is emptied before each test, so its rows can be counted from zero. The time-out and
// the ring command go back afterwards to the values that the environment set, since all tests
// share one running engine and its widgets.
struct incoming_call_test : ::testing::Test {
    void SetUp() override
    {
        gtk_list_store_clear(tolvo_state->callhistorylist);
    }
    void TearDown() override
    {
        gtk_entry_set_text(tolvo_state->call_timeout, "15");
        gtk_entry_set_text(tolvo_state->ring_command, "");
        gtk_widget_hide(GTK_WIDGET(tolvo_state->call_window));
    }
};

} // namespace

TEST_F(incoming_call_test, picked_up_call_is_listed_from_its_first_state_on)
{
    std::string pid_file = engine_environment::home + "/ring.pid";
    {
        // The shell writes its own pid and then becomes sleep through exec, which keeps the pid.
        // The file therefore names the very process that has to be gone later, not a parent of it.
        gtk_entry_set_text(tolvo_state->ring_command,
                           ("sh -c 'echo $$ > " + pid_file + "; exec sleep 60'").c_str());
    }
    // The ring tone plays on the sound device while the question is open.
    {
        g_free(tolvo_state->ringtone_file);
        tolvo_state->ringtone_file = g_strdup(write_wav("ringtone.wav", 800, 16000, 1).c_str());
    }
    // The play file serves the whole run and may hold this tone already, so only the growth from
    // here on is checked.
    double ring_heard = tone_seconds(engine_environment::home + "/play.raw", 800, 16000);
    // Connected before the caller exists, or the first status could be missed.
    row_texts rows;
    std::string asked;
    // Starts as true so that the check for false fails if the question never comes.
    bool markup = true;
    int ring_pid = 0;
    dialog_answer yes(tolvo_state->confirm_dialog, GTK_RESPONSE_YES, [&] {
        asked = dialog_text();
        // GLib writes a gboolean, which is an int and wider than bool, so the value needs a
        // variable of its own before it is copied.
        gboolean use_markup = TRUE;
        g_object_get(tolvo_state->confirm_dialog, "use-markup", &use_markup, NULL);
        markup = use_markup;
        // An empty file gives 0 here, which the check for a pid above 0 turns into a failure.
        ring_pid = atoi(file_contents(pid_file).c_str());
    }, 2000);
    sipp_caller caller("uac_answered.xml");
    // The display name holds a tag and an ampersand, which Pango would parse as markup. The text
    // has to reach the list, the history and the question unchanged, hence the check that the
    // dialog has markup off.
    std::string remote = "\"<b>Sipp</b> & Co\" " + caller.uri();
    // Listed while it talks, gone after sipp's BYE.
    EXPECT_TRUE(pump_until([&] { return !call_rows().empty() && call_rows()[0].status == "CONFIRMED"; },
                           20000));
    {
        auto listed = call_rows();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].address, remote);
        // The table hashes by content, so an equal string in another buffer finds the entry; row
        // and table must lead to the same record.
        EXPECT_EQ(g_hash_table_lookup(tolvo_state->active_calls, remote.c_str()), listed[0].record);
    }
    EXPECT_EQ(caller.wait(), 0);
    EXPECT_TRUE(pump_until([] { return call_rows().empty(); }, 10000));
    EXPECT_TRUE(yes.answered);
    EXPECT_EQ(asked, "Incoming call from " + remote + ".\nPick up call?");
    EXPECT_FALSE(markup);
    ASSERT_FALSE(rows.seen.empty());
    EXPECT_EQ(rows.seen.front(), "INCOMING");
    // Searched for instead of expected at a fixed place, as other states may lie between.
    EXPECT_NE(std::find(rows.seen.begin(), rows.seen.end(), "CONFIRMED"), rows.seen.end());
    // The ring ran while asking and was stopped before the answer.
    EXPECT_GT(ring_pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so
    // the ring command must have been reaped as well as ended. The guard matters because pid 0
    // would mean this process's own group.
    EXPECT_TRUE(pump_until([&] { return ring_pid > 0 && kill(ring_pid, 0) != 0; }, 5000));
    EXPECT_GE(tone_seconds(engine_environment::home + "/play.raw", 800, 16000) - ring_heard, 1.0);
    g_free(tolvo_state->ringtone_file);
    tolvo_state->ringtone_file = nullptr;
    auto log = history_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, remote);
    EXPECT_EQ(log[0].action, "INCOMING");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->confirm_dialog)));
}

TEST_F(incoming_call_test, no_and_time_out_refuse_with_486)
{
    {
        // The helper lives only in this block, so nothing is left to answer the second question.
        dialog_answer no(tolvo_state->confirm_dialog, GTK_RESPONSE_NO);
        sipp_caller caller("uac_refused.xml");
        EXPECT_EQ(caller.wait(), 0);
        EXPECT_TRUE(no.answered);
        auto log = history_rows();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].from, caller.uri());
        EXPECT_EQ(log[0].action, "REJECTED");
        EXPECT_TRUE(call_rows().empty());
    }
    // Nobody answers: "2x" gives two seconds.
    {
        gtk_entry_set_text(tolvo_state->call_timeout, "2x");
    }
    // From before the call arrives to the dialog hiding itself at the
    // time-out, which counts from the arrival: no less than two seconds.
    struct span {
        gint64 asked = 0, hidden = 0;
    } seen;
    // The swapped form passes the span as the first argument, and the unary plus turns the lambda
    // into the plain function pointer that G_CALLBACK casts.
    gulong on_text = g_signal_connect_swapped(
        tolvo_state->confirm_dialog, "notify::text", G_CALLBACK(+[](span *s) {
            s->asked = g_get_monotonic_time();
        }), &seen);
    gulong on_hide = g_signal_connect_swapped(
        tolvo_state->confirm_dialog, "hide", G_CALLBACK(+[](span *s) {
            s->hidden = g_get_monotonic_time();
        }), &seen);
    gint64 start = g_get_monotonic_time();
    sipp_caller caller("uac_refused.xml");
    bool hidden = pump_until([&] { return seen.hidden != 0; }, 10000);
    {
        // The handlers point at a local, so they go before the first ASSERT, which returns from
        // the test when it fails.
        g_signal_handler_disconnect(tolvo_state->confirm_dialog, on_text);
        g_signal_handler_disconnect(tolvo_state->confirm_dialog, on_hide);
    }
    ASSERT_TRUE(hidden);
    ASSERT_NE(seen.asked, 0);
    // The clock counts microseconds: 2300000 becomes 2.3, inside the limits. It starts before sipp
    // does, so sipp's own start-up is included and the upper limit leaves room for it.
    double waited = double(seen.hidden - start) / 1e6;
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 3.5);
    EXPECT_EQ(caller.wait(), 0);
    auto log = history_rows();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].action, "REJECTED");
}

TEST_F(incoming_call_test, listed_caller_is_refused_without_a_question)
{
    // Created without being started, because its address is needed first for the entry that must
    // be listed before the call arrives.
    sipp_caller caller("uac_refused.xml", false);
    active_call *listed;
    {
        listed = add_active_call(g_strdup(caller.uri().c_str()), g_strdup("FAKE"), 99);
    }
    caller.start();
    // Would say yes to any question, so a flag that stays false shows that none was asked.
    dialog_answer none(tolvo_state->confirm_dialog, GTK_RESPONSE_YES);
    EXPECT_EQ(caller.wait(), 0);
    EXPECT_FALSE(none.answered);
    auto log = history_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, caller.uri());
    EXPECT_EQ(log[0].action, "AUTO-REJECT");
    // The one row left is the entry added above; the refused call brought none of its own.
    ASSERT_EQ(call_rows().size(), 1u);
    remove_active_call(listed);
}

TEST_F(incoming_call_test, question_waits_while_the_dialog_asks_something_else)
{
    // The friend-removal question holds the dialog.
    {
        g_object_set(tolvo_state->confirm_dialog, "text", "Remove friend?", NULL);
        gtk_widget_show(GTK_WIDGET(tolvo_state->confirm_dialog));
    }
    sipp_caller caller("uac_refused.xml");
    pump_for(1500);
    {
        EXPECT_EQ(dialog_text(), "Remove friend?");
        EXPECT_TRUE(history_rows().empty());
    }
    std::string asked;
    // Created only after the wait, so that it cannot answer the friend question while that is
    // being checked.
    dialog_answer no(tolvo_state->confirm_dialog, GTK_RESPONSE_NO, [&] { asked = dialog_text(); });
    {
        gtk_dialog_response(tolvo_state->confirm_dialog, GTK_RESPONSE_YES); // hides it
    }
    EXPECT_EQ(caller.wait(), 0);
    EXPECT_TRUE(no.answered);
    EXPECT_EQ(asked, "Incoming call from " + caller.uri() + ".\nPick up call?");
    auto log = history_rows();
    ASSERT_EQ(log.size(), 1u);
    // The YES given to the friend question must not count for the call, which gets its own NO.
    EXPECT_EQ(log[0].action, "REJECTED");
}

TEST_F(incoming_call_test, caller_cancelling_closes_the_question_as_a_no)
{
    {
        // Hidden first, so that finding it hidden at the end means the cancelled call did not open
        // it.
        gtk_widget_hide(GTK_WIDGET(tolvo_state->call_window));
    }
    int shown = 0;
    gulong on_show = g_signal_connect_swapped(tolvo_state->confirm_dialog, "show",
                                              G_CALLBACK(+[](int *n) { ++*n; }), &shown);
    // Nobody answers within the test: only the cancellation can close it.
    dialog_answer yes(tolvo_state->confirm_dialog, GTK_RESPONSE_YES, [] {}, 20000);
    // The question on screen, before sipp cancels.
    bool snapped = false;
    guint snap = gdk_threads_add_timeout(400, [](gpointer done) -> gboolean {
        bool *taken = static_cast<bool *>(done);
        if (!*taken && gtk_widget_get_visible(GTK_WIDGET(tolvo_state->confirm_dialog))) {
            screenshot("incoming_question.png");
            *taken = true;
        }
        // Keeps the source alive even after the picture is taken, so that removing it by id later
        // is valid.
        return TRUE;
    }, &snapped);
    sipp_caller caller("uac_cancel.xml");
    EXPECT_EQ(caller.wait(), 0);
    bool closed = pump_until([] {
        // A hidden dialog alone would also fit the time before the question; the history row shows
        // that the call was settled.
        return !history_rows().empty() &&
               !gtk_widget_get_visible(GTK_WIDGET(tolvo_state->confirm_dialog));
    }, 5000);
    // Leaves time for a question wrongly shown again, which the count of 1 would catch.
    pump_for(300);
    screenshot("question_closed_by_cancel.png");
    g_source_remove(snap);
    g_signal_handler_disconnect(tolvo_state->confirm_dialog, on_show);
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(yes.answered);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->call_window)));
    EXPECT_TRUE(call_rows().empty());
    EXPECT_EQ(g_hash_table_size(tolvo_state->active_calls), 0u);
    auto log = history_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, caller.uri());
    EXPECT_EQ(log[0].action, "REJECTED");
}

TEST_F(incoming_call_test, time_out_counts_from_arrival_while_another_question_is_open)
{
    {
        gtk_entry_set_text(tolvo_state->call_timeout, "2");
        g_object_set(tolvo_state->confirm_dialog, "text", "Remove friend?", NULL);
        gtk_widget_show(GTK_WIDGET(tolvo_state->confirm_dialog));
    }
    gint64 start = g_get_monotonic_time();
    sipp_caller caller("uac_refused.xml");
    EXPECT_EQ(caller.wait(), 0);
    // Measured to sipp's end, as the call's own question never appears and no hide can be timed. A
    // time-out that began only with that question would not end this call.
    double waited = double(g_get_monotonic_time() - start) / 1e6;
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 3.5);
    // The other question is neither answered nor overwritten.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->confirm_dialog)));
    EXPECT_EQ(dialog_text(), "Remove friend?");
    // Nothing answered this question, so it is closed by hand; left open, it would hold up the
    // next test's call.
    gtk_widget_hide(GTK_WIDGET(tolvo_state->confirm_dialog));
    auto log = history_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].action, "REJECTED");
    EXPECT_TRUE(call_rows().empty());
}
