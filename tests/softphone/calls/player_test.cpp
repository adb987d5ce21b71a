// The Play toggle and the ring-tone test share the one WAV player.
#include <fstream>

#include "call_window.h"
#include "backend_calls.h"
#include "calls_fixture.h"

namespace {

// Answers the Play toggle's chooser: accept once it shows a file, or cancel.
struct chooser_answer {
    bool accept;
    std::string shown;
    // Also tells the destructor whether the timer is still there: a tick that returns FALSE has
    // already removed its source.
    bool answered = false;
    guint source;
    // The timer must exist before the toggle is pressed, because the press returns only once the
    // chooser is closed; the ticks run inside the chooser's own loop.
    explicit chooser_answer(bool a) : accept(a) { source = gdk_threads_add_timeout(50, tick, this); }
    ~chooser_answer()
    {
        // Removing a source that is already gone logs a GLib critical, and main makes criticals
        // fatal.
        if (!answered)
            g_source_remove(source);
    }
    static gboolean tick(gpointer data)
    {
        auto *self = static_cast<chooser_answer *>(data);
        GtkWidget *chooser = find_window("Open an audio file to play");
        if (!chooser)
            return TRUE;
        gchar *file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        // Only accepting needs a file name; a cancel goes ahead without one.
        if (self->accept && !file)
            return TRUE; // still loading the folder
        self->shown = file ? file : "";
        g_free(file);
        self->answered = true;
        gtk_dialog_response(GTK_DIALOG(chooser),
                            self->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        return FALSE;
    }
};

// Looks the button up by widget name, and gives null if the call window has none, which the first
// test asserts against.
GtkToggleToolButton *play_button(void)
{
    GtkWidget *found = find_named(GTK_WIDGET(tolvo_state->call_window), "play_call");
    return found ? GTK_TOGGLE_TOOL_BUTTON(found) : nullptr;
}

} // namespace

TEST(player, play_toggle_plays_a_chosen_file_and_springs_back_otherwise)
{
    std::string wav = write_wav("tone.wav", 440, 8000, 1);
    GtkToggleToolButton *play = play_button();
    ASSERT_TRUE(play);
    ASSERT_EQ(tolvo_state->playing, 0);

    {
        chooser_answer cancel(false);
        // Runs the whole choice before it returns, so the results can be checked at once without
        // pumping.
        gtk_toggle_tool_button_set_active(play, TRUE);
        EXPECT_TRUE(cancel.answered);
    }
    EXPECT_FALSE(gtk_toggle_tool_button_get_active(play));
    EXPECT_EQ(tolvo_state->playing, 0);
    // An id of -1 means that no player exists; it is checked beside the playing flag because the
    // two are kept in separate states.
    EXPECT_EQ(backend_state->player_id, -1);

    // The chooser starts at the last accepted file.
    g_free(tolvo_state->last_played_file);
    // Allocated with g_strdup because the environment releases it with g_free at the end.
    tolvo_state->last_played_file = g_strdup(wav.c_str());
    {
        chooser_answer accept(true);
        gtk_toggle_tool_button_set_active(play, TRUE);
        EXPECT_EQ(accept.shown, wav);
    }
    EXPECT_TRUE(gtk_toggle_tool_button_get_active(play));
    EXPECT_EQ(tolvo_state->playing, 1);
    EXPECT_NE(backend_state->player_id, -1);
    EXPECT_STREQ(tolvo_state->last_played_file, wav.c_str());
    // A second player is refused while this one plays.
    EXPECT_EQ(backend_start_playing(wav.c_str()), 0);

    gtk_toggle_tool_button_set_active(play, FALSE);
    EXPECT_EQ(tolvo_state->playing, 0);
    EXPECT_EQ(backend_state->player_id, -1);
    backend_stop_playing(); // nothing to stop
    EXPECT_EQ(backend_state->player_id, -1);

    // A file that is no WAV plays nothing: the toggle springs back.
    std::string bad = engine_environment::home + "/bad.wav";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the chooser looks for the file.
    std::ofstream(bad) << "not a wave";
    g_free(tolvo_state->last_played_file);
    tolvo_state->last_played_file = g_strdup(bad.c_str());
    {
        chooser_answer accept(true);
        gtk_toggle_tool_button_set_active(play, TRUE);
        // Shows that the button came back up after a file was accepted, not because no chooser
        // appeared.
        EXPECT_TRUE(accept.answered);
    }
    EXPECT_FALSE(gtk_toggle_tool_button_get_active(play));
    EXPECT_EQ(tolvo_state->playing, 0);
}

TEST(player, ringtone_test_takes_the_player_over)
{
    std::string wav = write_wav("ring.wav", 440, 8000, 1);
    std::string other = write_wav("music.wav", 440, 8000, 1);
    GtkToggleToolButton *play = nullptr;
    {
        play = play_button();
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(tolvo_state->ring_wav_file), wav.c_str());
    }
    // GTK takes the file name over asynchronously and reports null until then, so the ring-tone
    // test must wait for it.
    ASSERT_TRUE(pump_until([] {
        gchar *file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(tolvo_state->ring_wav_file));
        g_free(file);
        return file != nullptr;
    }, 10000));

    // Something plays from the Play toggle.
    tolvo_state->last_played_file = g_strdup(other.c_str());
    {
        chooser_answer accept(true);
        gtk_toggle_tool_button_set_active(play, TRUE);
    }
    ASSERT_EQ(tolvo_state->playing, 1);

    struct seen_dialog {
        std::string text;
        // Starts at the value for no player, so the later check fails unless a player was really
        // seen while the dialog was open.
        int player = -1;
        GtkWindow *parent = nullptr;
        bool answered = false;
    } seen;
    guint look = gdk_threads_add_timeout(50, [](gpointer data) -> gboolean {
        auto *seen = static_cast<seen_dialog *>(data);
        GtkWidget *dialog = find_window("Ringtone Test");
        if (!dialog)
            return TRUE;
        gchar *text = nullptr;
        g_object_get(dialog, "text", &text, NULL);
        seen->text = text ? text : "";
        g_free(text);
        // Read while the dialog is open, since the player is gone once it closes.
        seen->player = backend_state->player_id;
        seen->parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        seen->answered = true;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
        return FALSE;
    }, &seen);
    // Returns only after the dialog is closed, so the timer had to be set up first.
    on_test_ringtone_clicked(nullptr, nullptr);
    // Without a dialog the timer would still point at the local struct, so it goes before the
    // ASSERT can leave the test.
    if (!seen.answered)
        g_source_remove(look);
    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.text, "Testing ringtone. Click \"Close\" when done.");
    EXPECT_NE(seen.player, -1);
    EXPECT_EQ(seen.parent, GTK_WINDOW(tolvo_state->preferences_dialog));
    // Closing the ring-tone dialog does not bring the earlier music back: flag and player are both
    // cleared.
    EXPECT_EQ(tolvo_state->playing, 0);
    EXPECT_EQ(backend_state->player_id, -1);
    // The Play toggle stays down; the next click only raises it.
    EXPECT_TRUE(gtk_toggle_tool_button_get_active(play));
    // Raising the button with nothing playing must neither start a player nor upset the cleared
    // state.
    gtk_toggle_tool_button_set_active(play, FALSE);
    EXPECT_EQ(backend_state->player_id, -1);
    EXPECT_EQ(tolvo_state->playing, 0);
}
