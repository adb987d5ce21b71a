// The main UI definition against the contract its code relies on: ids and
// classes, handlers, stores, adjustments, radio groups, masked entries,
// default widgets, response ids and signal connections.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "handlers.h"
#include "main_ui_size.h"
#include "settings_keys.h"
#include "ui_definition.h"
#include "ui_helpers.h"

namespace {

// Loads the main UI definition once and compares the objects built from it with tables of what the
// program expects. The MainUi tests share one builder, so those that show windows, add rows or
// block handlers undo that before they end. Warnings pass through record_log into log_messages,
// which SetUp empties and TearDown turns into failures. The translation marks are checked on the
// inflated XML by TranslatableCheck, because a built widget no longer tells which of its texts
// were marked.
std::vector<std::string> log_messages;

// Stands in for GLib's default log handler. Errors, criticals and warnings are kept as "domain:
// message", with an empty domain when GLib passes null; lower levels are dropped without being
// printed.
void record_log(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
        log_messages.push_back(std::string(domain ? domain : "") + ": " + message);
}

// Fixture that hands out objects of the shared builder by id. A test fails if it asks for an id
// that doesn't exist or if a warning is logged while it runs.
class MainUi : public ::testing::Test {
protected:
    static GtkBuilder *builder;

    static void SetUpTestSuite()
    {
        g_log_set_default_handler(record_log, NULL);
        builder = gtk_builder_new();
        gboolean loaded = ui_load_definition(builder, MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH,
                                             MAIN_GUI_GLADE_INFLATED_SIZE + 16);
        ASSERT_TRUE(loaded);
        gtk_builder_connect_signals(builder, NULL);
    }

    void SetUp() override { log_messages.clear(); }
    // ADD_FAILURE doesn't stop the function, so one run reports each logged message and not just
    // the first.
    void TearDown() override
    {
        for (const auto &m : log_messages)
            ADD_FAILURE() << "logged: " << m;
    }

    // An unknown id fails the test by name but doesn't end it, and null is returned. A caller that
    // reads through the result, as SignalConnections does with G_OBJECT_TYPE, therefore asserts on
    // it first.
    static GObject *object(const char *id)
    {
        GObject *o = gtk_builder_get_object(builder, id);
        EXPECT_NE(o, nullptr) << id;
        return o;
    }
    static GtkWidget *widget(const char *id) { return GTK_WIDGET(object(id)); }
};

GtkBuilder *MainUi::builder;

TEST_F(MainUi, LoadsAndConnectsEveryHandlerWithoutWarnings)
{
    // Needs a builder of its own: the shared one is loaded and connected before the first SetUp,
    // which clears whatever that logged.
    GtkBuilder *fresh = gtk_builder_new();
    ASSERT_TRUE(ui_load_definition(fresh, MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH,
                                   MAIN_GUI_GLADE_INFLATED_SIZE + 16));
    gtk_builder_connect_signals(fresh, NULL);
    g_object_unref(fresh);
    // TearDown fails on any warning, "Could not find signal handler" included.
}

// An id and the exact name of its object's type. An instance of a subclass doesn't match.
struct IdClass {
    const char *id;
    const char *cls;
};

// The order follows the fields of app_state, because StoringFillsEveryFieldOfTheStateRecord walks
// both side by side, leaving out the two account fields. A new object field needs its row at the
// same place here. The last row, the about dialog, has no field.
const IdClass state_objects[] = {
    {"main_window", "GtkWindow"},
    {"progress_window", "GtkWindow"},
    {"call_window", "GtkWindow"},
    {"call_history_window", "GtkWindow"},
    {"confirm_dialog", "GtkMessageDialog"},
    {"addbuddy_dialog", "GtkDialog"},
    {"error_dialog", "GtkMessageDialog"},
    {"preferences_dialog", "GtkDialog"},
    {"statistic_dialog", "GtkDialog"},
    {"adhoc_address_dialog", "GtkDialog"},
    {"progress_bar", "GtkProgressBar"},
    {"registration", "GtkToolButton"},
    {"main_statusbar", "GtkStatusbar"},
    {"loglevel_scaler", "GtkHScale"},
    {"local_mic_volume_scaler", "GtkVScale"},
    {"remote_speaker_volume_scaler", "GtkVScale"},
    {"quality_scaler", "GtkHScale"},
    {"statistic_detail", "GtkLabel"},
    {"online_status", "GtkEntry"},
    {"adhoc_address", "GtkEntry"},
    {"adhoc_call_entry", "GtkEntry"},
    {"call_list", "GtkListStore"},
    {"callhistorylist", "GtkListStore"},
    {"freqlist", "GtkListStore"},
    {"buddytree", "GtkTreeStore"},
    {"buddylistview", "GtkTreeView"},
    {"call_listview", "GtkTreeView"},
    {"addbuddy_nickname", "GtkEntry"},
    {"addbuddy_address", "GtkEntry"},
    {"addbuddy_category", "GtkEntry"},
    {"account_name", "GtkEntry"},
    {"account_sip_url", "GtkEntry"},
    {"account_registrar", "GtkEntry"},
    {"account_realm", "GtkEntry"},
    {"account_user", "GtkEntry"},
    {"account_password", "GtkEntry"},
    {"account_proxy", "GtkEntry"},
    {"account_srtp", "GtkCheckButton"},
    {"account_active", "GtkCheckButton"},
    {"account_selector", "GtkTreeView"},
    {"account_list", "GtkListStore"},
    {"ring_command", "GtkEntry"},
    {"help_command", "GtkEntry"},
    {"call_timeout", "GtkEntry"},
    {"im_command", "GtkEntry"},
    {"minimise_tray", "GtkCheckButton"},
    {"auto_register", "GtkCheckButton"},
    {"beep_on_im", "GtkCheckButton"},
    {"activity_log", "GtkCheckButton"},
    {"ring_wav_file", "GtkFileChooserButton"},
    {"sampling_rate", "GtkComboBox"},
    {"max_calls", "GtkEntry"},
    {"sip_port", "GtkEntry"},
    {"public_ip", "GtkEntry"},
    {"stun_server", "GtkEntry"},
    {"turn_server", "GtkEntry"},
    {"turn_user", "GtkEntry"},
    {"turn_realm", "GtkEntry"},
    {"turn_password", "GtkEntry"},
    {"disable_vad", "GtkCheckButton"},
    {"enable_ice", "GtkCheckButton"},
    {"turn_use_tcp", "GtkCheckButton"},
    {"disable_tcp", "GtkCheckButton"},
    {"disable_optional_srtp", "GtkCheckButton"},
    {"aboutdialog", "GtkAboutDialog"},
};

TEST_F(MainUi, EveryStateIdAndRadioButtonHasItsClass)
{
    // 64 rows for fields of app_state and one for the about dialog. A new object field changes
    // this number and the one in the storing test.
    EXPECT_EQ(G_N_ELEMENTS(state_objects), 64u + 1u);
    for (const auto &e : state_objects) {
        // Asks the builder directly, so that a missing id ends the test before the type name is
        // read from a null object.
        GObject *o = gtk_builder_get_object(builder, e.id);
        ASSERT_NE(o, nullptr) << e.id;
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(o), e.cls) << e.id;
    }
    for (const char *dir : {"input", "output"}) {
        // The ids count up from zero in both directions: audio_input0, audio_input1, and likewise
        // audio_output0.
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
            std::string id = std::string("audio_") + dir + std::to_string(i);
            GObject *o = gtk_builder_get_object(builder, id.c_str());
            ASSERT_NE(o, nullptr) << id;
            EXPECT_STREQ(G_OBJECT_TYPE_NAME(o), "GtkRadioButton") << id;
        }
    }
}

// Both flags have to be off in the definition. A window marked visible would appear as soon as it
// is built, and gtk_dialog_run turns modal on by itself while a dialog runs.
TEST_F(MainUi, NoWindowIsVisibleOrModalWhenLoaded)
{
    GSList *objects = gtk_builder_get_objects(builder);
    int windows = 0;
    for (GSList *l = objects; l; l = l->next) {
        if (!GTK_IS_WINDOW(l->data))
            continue;
        windows++;
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(l->data)))
            << gtk_buildable_get_name(GTK_BUILDABLE(l->data));
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(l->data)))
            << gtk_buildable_get_name(GTK_BUILDABLE(l->data));
    }
    // The list is new but holds no references to the objects, so the list alone is freed and the
    // objects stay with the builder.
    g_slist_free(objects);
    // Four plain windows (main, progress, call and call history) and seven dialogs, the about
    // dialog among them.
    EXPECT_EQ(windows, 11);
}

TEST_F(MainUi, StoringFillsEveryFieldOfTheStateRecord)
{
    // Starts with null in each field, so one that storing leaves out shows up as a mismatch, and
    // the two account fields can be seen to stay untouched.
    struct app_state state = {};
    ui_store_objects(builder, &state);
    ui_store_audio_buttons(builder, &state);

    // Every field up to the radio buttons is an object of the definition,
    // except the two that the account editor sets.
    auto **fields = reinterpret_cast<gpointer *>(&state);
    // Dividing an offset by the pointer size gives the field's index in the array view above. This
    // holds as long as the members before audio_input are all pointers. With 8-byte pointers,
    // audio_input at byte 528 gives 528 / 8 = 66.
    size_t count = offsetof(struct app_state, audio_input) / sizeof(gpointer);
    size_t path = offsetof(struct app_state, account_selector_path) / sizeof(gpointer);
    size_t account = offsetof(struct app_state, preferences_account) / sizeof(gpointer);
    EXPECT_EQ(count, 64u + 2u);
    // i counts fields and id_index counts rows of state_objects. They drift apart at the two
    // account fields, which have no row, so id_index moves on only after a comparison.
    size_t id_index = 0;
    for (size_t i = 0; i < count; i++) {
        if (i == path || i == account) {
            EXPECT_EQ(fields[i], nullptr);
            continue;
        }
        EXPECT_EQ(fields[i], gtk_builder_get_object(builder, state_objects[id_index].id))
            << "field " << i << " is not " << state_objects[id_index].id;
        id_index++;
    }
    for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
        EXPECT_EQ(G_OBJECT(state.audio_input[i]),
                  object(("audio_input" + std::to_string(i)).c_str()));
        EXPECT_EQ(G_OBJECT(state.audio_output[i]),
                  object(("audio_output" + std::to_string(i)).c_str()));
    }

    EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(state.local_mic_volume_scaler)), 1.0);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(state.remote_speaker_volume_scaler)), 1.0);

    GSList *filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(state.ring_wav_file));
    ASSERT_EQ(g_slist_length(filters), 2u);
    // The list keeps the order in which the filters were added. Being first in it doesn't make a
    // filter the current one, so the selection is checked separately below.
    EXPECT_EQ(filters->data, filter_wav);
    EXPECT_EQ(filters->next->data, filter_all);
    EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(state.ring_wav_file)), filter_wav);
    g_slist_free(filters);
}

TEST_F(MainUi, StoresHaveTheirColumnsAndRows)
{
    // A model's id and its column types in order. GTK addresses columns by number, so swapping two
    // columns breaks code that uses them even when the types still look plausible.
    struct Store {
        const char *id;
        std::vector<GType> columns;
    };
    const Store stores[] = {
        {"buddytree", {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING,
                       G_TYPE_INT}},
        {"call_list", {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_POINTER, G_TYPE_BOOLEAN}},
        {"callhistorylist", {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING}},
        {"account_list", {G_TYPE_STRING, G_TYPE_POINTER}},
        {"freqlist", {G_TYPE_INT}},
    };
    for (const auto &s : stores) {
        GtkTreeModel *model = GTK_TREE_MODEL(object(s.id));
        // Asserted rather than expected, so the loop below doesn't ask for the type of a column
        // past the model's last.
        ASSERT_EQ(gtk_tree_model_get_n_columns(model), (gint)s.columns.size()) << s.id;
        for (size_t c = 0; c < s.columns.size(); c++)
            EXPECT_EQ(gtk_tree_model_get_column_type(model, c), s.columns[c]) << s.id << " " << c;
        // The sampling rates are the one list that the definition fills itself. The other stores
        // have to start empty.
        if (strcmp(s.id, "freqlist") != 0) {
            EXPECT_EQ(gtk_tree_model_iter_n_children(model, NULL), 0) << s.id;
        }
    }

    GtkTreeModel *freq = GTK_TREE_MODEL(object("freqlist"));
    std::vector<int> rates;
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(freq, &iter); ok;
         ok = gtk_tree_model_iter_next(freq, &iter)) {
        int rate = 0;
        gtk_tree_model_get(freq, &iter, 0, &rate, -1);
        rates.push_back(rate);
    }
    // Row order counts as much as the values, since the combo box is set by row number:
    // set_loopback_engine_settings picks row 1 to get 16000.
    EXPECT_EQ(rates, (std::vector<int>{8000, 16000, 22050, 32000, 44100, 48000}));
    EXPECT_EQ(gtk_combo_box_get_model(GTK_COMBO_BOX(object("sampling_rate"))), freq);
    // -1 means that no row is chosen: the definition offers the rates but doesn't select one.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(object("sampling_rate"))), -1);

    const std::pair<const char *, const char *> views[] = {
        {"buddylistview", "buddytree"},     {"call_listview", "call_list"},
        {"callhistoryview", "callhistorylist"}, {"account_selector", "account_list"}};
    for (const auto &v : views)
        EXPECT_EQ(G_OBJECT(gtk_tree_view_get_model(GTK_TREE_VIEW(object(v.first)))), object(v.second))
            << v.first;
}

TEST_F(MainUi, AdjustmentsAndTheirSliders)
{
    // The expected range of an adjustment and the slider that shows it. Inverted is set for the
    // two vertical volume scales, where it puts the highest value at the top; GTK would otherwise
    // put the lowest there.
    struct Adj {
        const char *id, *slider;
        double lower, upper, value, step;
        bool inverted;
    };
    const Adj adjs[] = {
        {"local_mic_level", "local_mic_volume_scaler", 0, 1, 1, 0.01, true},
        {"remote_speaker_level", "remote_speaker_volume_scaler", 0, 1, 1, 0.01, true},
        {"loglevel", "loglevel_scaler", 0, 6, 4, 1, false},
        {"quality_level", "quality_scaler", 0, 10, 5, 1, false},
    };
    for (const auto &a : adjs) {
        GtkAdjustment *adj = GTK_ADJUSTMENT(object(a.id));
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_lower(adj), a.lower) << a.id;
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(adj), a.upper) << a.id;
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(adj), a.value) << a.id;
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_step_increment(adj), a.step) << a.id;
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_page_increment(adj), 0) << a.id;
        // A slider stops at upper minus page size, so zero is what lets it reach its end. With a
        // page size of 1 the log level would stop at 5 instead of 6.
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_page_size(adj), 0) << a.id;
        GtkRange *range = GTK_RANGE(object(a.slider));
        // Compares the objects, not their numbers: a slider with an equal adjustment of its own
        // would leave this one unmoved.
        EXPECT_EQ(gtk_range_get_adjustment(range), adj) << a.slider;
        // A gboolean is an int, so the double negation brings it to 0 or 1 before it is compared
        // with a bool.
        EXPECT_EQ(!!gtk_range_get_inverted(range), a.inverted) << a.slider;
    }
    for (const char *id : {"loglevel_scaler", "quality_scaler"}) {
        EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(object(id))), 0) << id;
        EXPECT_EQ(gtk_scale_get_value_pos(GTK_SCALE(object(id))), GTK_POS_BOTTOM) << id;
    }
}

TEST_F(MainUi, RadioButtonsFormTwoGroupsLedByTheirFirst)
{
    for (const char *dir : {"audio_input", "audio_output"}) {
        std::string lead_id = std::string(dir) + "0";
        GtkRadioButton *lead = GTK_RADIO_BUTTON(object(lead_id.c_str()));
        std::set<GtkRadioButton *> members;
        // The list belongs to the group and must not be freed. Its order isn't that of the ids, so
        // the members go into a set.
        for (GSList *l = gtk_radio_button_get_group(lead); l; l = l->next)
            members.insert(GTK_RADIO_BUTTON(l->data));
        // The size catches a stranger in the group, while the loop below catches a button that is
        // missing from it.
        EXPECT_EQ(members.size(), 20u) << dir;
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
            std::string id = std::string(dir) + std::to_string(i);
            GtkWidget *b = widget(id.c_str());
            EXPECT_EQ(members.count(GTK_RADIO_BUTTON(b)), 1u) << id;
            // GTK keeps one button of a group active, and after loading that has to be the one
            // numbered 0.
            EXPECT_EQ(!!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)), i == 0) << id;
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(b)), "radiobutton") << id;
        }
    }
}

TEST_F(MainUi, EntriesMaskingAndEnterKey)
{
    const char *masked[] = {"account_password", "turn_password"};
    const char *activating[] = {"online_status",   "adhoc_call_entry", "account_sip_url",
                                "account_registrar", "account_realm",  "account_user",
                                "account_password", "account_proxy",   "addbuddy_category",
                                "adhoc_address"};
    // Enter in one of these must not press the default button. Masking is a separate matter: both
    // passwords are masked, but account_password is in the list above and turn_password in this
    // one.
    const char *plain[] = {"account_name", "ring_command", "help_command", "call_timeout",
                           "im_command",   "max_calls",    "sip_port",     "public_ip",
                           "stun_server",  "turn_server",  "turn_user",    "turn_realm",
                           "turn_password", "addbuddy_nickname", "addbuddy_address"};
    std::set<std::string> masked_ids(std::begin(masked), std::end(masked));
    GSList *objects = gtk_builder_get_objects(builder);
    for (GSList *l = objects; l; l = l->next) {
        if (!GTK_IS_ENTRY(l->data))
            continue;
        const char *id = gtk_buildable_get_name(GTK_BUILDABLE(l->data));
        // Goes through all entries of the definition and not just the listed ones, so a new entry
        // must show its text unless its id is added to the masked list.
        EXPECT_EQ(!gtk_entry_get_visibility(GTK_ENTRY(l->data)), masked_ids.count(id) == 1) << id;
    }
    g_slist_free(objects);
    for (const char *id : activating)
        EXPECT_TRUE(gtk_entry_get_activates_default(GTK_ENTRY(object(id)))) << id;
    for (const char *id : plain)
        EXPECT_FALSE(gtk_entry_get_activates_default(GTK_ENTRY(object(id)))) << id;
}

TEST_F(MainUi, DefaultWidgets)
{
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(object("main_window"))),
              widget("apply_online_status"));
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(object("call_window"))),
              widget("adhoc_call"));
    // The number is the response of the dialog's default button. 0 is an id of the program's own
    // and can't clash with GTK's predefined responses, which are negative.
    const std::pair<const char *, int> dialogs[] = {
        {"preferences_dialog", 0}, {"addbuddy_dialog", GTK_RESPONSE_OK},
        {"adhoc_address_dialog", GTK_RESPONSE_OK}};
    for (const auto &d : dialogs) {
        GtkWidget *def = gtk_window_get_default_widget(GTK_WINDOW(object(d.first)));
        ASSERT_NE(def, nullptr) << d.first;
        // A widget that isn't one of the dialog's response buttons gives GTK_RESPONSE_NONE, which
        // is -1 and matches none of the expected values.
        EXPECT_EQ(gtk_dialog_get_response_for_widget(GTK_DIALOG(object(d.first)), def), d.second)
            << d.first;
    }
}

// Adds one to the int passed as user data. The counter is a local of the calling loop, so the
// handler is disconnected before that iteration ends.
void count_click(GtkButton *, gpointer counter)
{
    ++*static_cast<int *>(counter);
}

TEST_F(MainUi, EnterInAnEntryPressesItsWindowsDefaultButton)
{
    // clicks is 1 where Enter must reach the button and 0 where the entry must leave it alone. For
    // example, account_sip_url closes the preferences and account_name, in the same dialog,
    // doesn't.
    struct Case {
        const char *entry, *button;
        int clicks;
    };
    const Case cases[] = {
        {"online_status", "apply_online_status", 1},
        {"adhoc_call_entry", "adhoc_call", 1},
        {"account_sip_url", "preferences_close", 1},
        {"account_password", "preferences_close", 1},
        {"account_name", "preferences_close", 0},
        {"ring_command", "preferences_close", 0},
        {"turn_server", "preferences_close", 0},
        {"addbuddy_category", "addbuddy_ok", 1},
        {"addbuddy_nickname", "addbuddy_ok", 0},
        {"adhoc_address", "adhoc_address_ok", 1},
    };
    for (const auto &c : cases) {
        // A button activated by the keyboard is clicked once its press time-out runs.
        GtkWidget *window = gtk_widget_get_toplevel(widget(c.entry));
        gtk_widget_show(window);
        gdk_flush(); // mapped on the server, so the button can grab the keyboard
        int clicks = 0;
        // Only the press counts here, not what the program's handler (no user data) does.
        const GSignalMatchType no_data = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
        guint clicked = g_signal_lookup("clicked", GTK_TYPE_BUTTON);
        // Matches handlers of "clicked" whose user data is null. count_click carries the address
        // of clicks, so neither this call nor the unblock touches it. Blocks are counted per
        // handler, so both calls have to use the same match.
        g_signal_handlers_block_matched(object(c.button), no_data, clicked, 0, NULL, NULL, NULL);
        gulong id = g_signal_connect(object(c.button), "clicked", G_CALLBACK(count_click), &clicks);
        gtk_widget_grab_focus(widget(c.entry)); // the user types there
        // Emitting the signal takes the place of an Enter key event. The entry's own handler then
        // activates the window's default widget, provided that the entry is set to do so.
        g_signal_emit_by_name(object(c.entry), "activate");
        // A click that must come gets 3 seconds, and one that must not come is watched for half a
        // second. The loop ends at the first click, so the long limit is used up only when the
        // test is failing.
        gint64 end = g_get_monotonic_time() + (c.clicks ? 3000000 : 500000);
        while (clicks < 1 && g_get_monotonic_time() < end) {
            // The iteration doesn't block, so the deadline is checked even when no event arrives.
            // The short sleep keeps an idle loop from using the whole processor.
            if (!g_main_context_iteration(NULL, FALSE))
                g_usleep(2000);
        }
        g_signal_handler_disconnect(object(c.button), id);
        g_signal_handlers_unblock_matched(object(c.button), no_data, clicked, 0, NULL, NULL, NULL);
        gtk_widget_hide(window);
        EXPECT_EQ(clicks, c.clicks) << c.entry;
    }
}

// Does what the window manager's close button does. gtk_main_do_event passes the event to the
// delete-event handlers and destroys the window if none of them returns TRUE. The widget must
// already be realized, because the event is addressed to its GdkWindow.
void send_delete_event(GtkWidget *w)
{
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    // gdk_event_free releases the event's window, so the event has to own a reference. Without
    // g_object_ref that release would take away a reference the widget still counts on.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Idle callback that closes the dialog from inside gtk_dialog_run, which shows the dialog before
// it starts its loop. Returning FALSE removes the callback after one call.
gboolean close_running_dialog(gpointer dialog)
{
    send_delete_event(GTK_WIDGET(dialog));
    return FALSE;
}

TEST_F(MainUi, ClosingFromTheWindowManagerHidesOrKeepsTheWindow)
{
    // The bool says whether the window is still visible after the close. The two call windows hide
    // through gtk_widget_hide_on_delete, while the progress window stays because its handler,
    // gtk_true, swallows the event.
    const std::pair<const char *, bool> windows[] = {
        {"call_window", false}, {"call_history_window", false}, {"progress_window", true}};
    for (const auto &w : windows) {
        gtk_widget_show(widget(w.first));
        send_delete_event(widget(w.first));
        EXPECT_EQ(!!gtk_widget_get_visible(widget(w.first)), w.second) << w.first;
        gtk_widget_hide(widget(w.first));
    }

    // Dialogs are closed while code runs them.
    const char *dialogs[] = {"preferences_dialog", "addbuddy_dialog", "adhoc_address_dialog",
                             "confirm_dialog",     "error_dialog",    "statistic_dialog",
                             "aboutdialog"};
    for (const char *id : dialogs) {
        GtkDialog *dialog = GTK_DIALOG(object(id));
        // Keeps the object valid for the checks after the run, even if closing were to destroy the
        // dialog.
        g_object_ref(dialog);
        // Queued before the run starts, because gtk_dialog_run doesn't return until the dialog has
        // been answered.
        g_idle_add(close_running_dialog, dialog);
        // As on the GTK thread of tolvo: gtk_dialog_run releases and retakes the GDK lock.
        gdk_threads_enter();
        int response = gtk_dialog_run(dialog);
        gdk_threads_leave();
        EXPECT_EQ(response, GTK_RESPONSE_DELETE_EVENT) << id;
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(dialog))) << id;
        // The extra reference would keep even a destroyed dialog readable, so survival is judged
        // by its flags and by its GdkWindow, which destruction gives up. The dialog must outlive
        // the close because app_state goes on pointing to the same object.
        EXPECT_FALSE(GTK_OBJECT_FLAGS(dialog) & GTK_IN_DESTRUCTION) << id;
        EXPECT_NE(gtk_widget_get_window(GTK_WIDGET(dialog)), nullptr) << id << " destroyed";
        g_object_unref(dialog);
    }
}

TEST_F(MainUi, DialogButtonsAnswerTheirResponseIds)
{
    // Pairs of button label and response id. They are kept in a set, so the order of the buttons
    // on screen isn't checked, but an extra or missing button is.
    struct Dialog {
        const char *id;
        std::set<std::pair<std::string, int>> buttons;
    };
    // Cancel answers 0 and not GTK_RESPONSE_CANCEL, and so do two of the Close buttons; the error
    // dialog's Close is the one that answers GTK_RESPONSE_CLOSE. Code that compares the result of
    // a run has to expect these values.
    const Dialog dialogs[] = {
        {"preferences_dialog", {{"gtk-close", 0}}},
        {"addbuddy_dialog", {{"gtk-ok", GTK_RESPONSE_OK}, {"gtk-cancel", 0}}},
        {"adhoc_address_dialog", {{"gtk-ok", GTK_RESPONSE_OK}, {"gtk-cancel", 0}}},
        {"confirm_dialog", {{"gtk-yes", GTK_RESPONSE_YES}, {"gtk-no", GTK_RESPONSE_NO}}},
        {"error_dialog", {{"gtk-close", GTK_RESPONSE_CLOSE}}},
        {"statistic_dialog", {{"gtk-close", 0}}},
    };
    for (const auto &d : dialogs) {
        GtkDialog *dialog = GTK_DIALOG(object(d.id));
        std::set<std::pair<std::string, int>> found;
        // For a stock button the label is the stock id, such as "gtk-ok", and not the text on
        // screen, so the comparison doesn't depend on the language.
        GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(dialog)));
        for (GList *l = children; l; l = l->next)
            found.insert({gtk_button_get_label(GTK_BUTTON(l->data)),
                          gtk_dialog_get_response_for_widget(dialog, GTK_WIDGET(l->data))});
        g_list_free(children);
        EXPECT_EQ(found, d.buttons) << d.id;

        GtkWindow *window = GTK_WINDOW(dialog);
        EXPECT_EQ(gtk_window_get_type_hint(window), GDK_WINDOW_TYPE_HINT_NORMAL) << d.id;
        EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(dialog)), 5u) << d.id;
        GtkWindowPosition position;
        g_object_get(dialog, "window-position", &position, NULL);
        // strcmp gives 0 only for statistic_dialog, so that one must have GTK_WIN_POS_NONE and the
        // other dialogs open at the mouse pointer.
        EXPECT_EQ(position, strcmp(d.id, "statistic_dialog") ? GTK_WIN_POS_MOUSE : GTK_WIN_POS_NONE)
            << d.id;

        // Every response hides the dialog.
        gtk_widget_show(GTK_WIDGET(dialog));
        // The response signal is emitted during this call, so its handler has already hidden the
        // dialog when the next line looks, without a turn of the main loop.
        gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(dialog))) << d.id;
    }
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(object("statistic_dialog"))),
              GTK_WINDOW(object("call_window")));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(object("progress_window"))),
              GTK_WINDOW(object("main_window")));
}

TEST_F(MainUi, MessageDialogs)
{
    struct Msg {
        const char *id, *title;
        GtkMessageType type;
        const char *secondary;
    };
    const Msg msgs[] = {{"confirm_dialog", "Confirm", GTK_MESSAGE_WARNING, "Are you sure?"},
                        {"error_dialog", "Error", GTK_MESSAGE_ERROR, nullptr}};
    for (const auto &m : msgs) {
        GObject *d = object(m.id);
        GtkMessageType type;
        gchar *secondary = nullptr;
        // The text comes back as a copy that the test has to free, and the enum is written
        // straight into type.
        g_object_get(d, "message-type", &type, "secondary-text", &secondary, NULL);
        EXPECT_EQ(type, m.type) << m.id;
        // EXPECT_STREQ matches null only with null, so the error dialog must have no secondary
        // text at all; an empty string would fail.
        EXPECT_STREQ(secondary, m.secondary) << m.id;
        g_free(secondary);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), m.title) << m.id;
        EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(d))) << m.id;
    }
}

TEST_F(MainUi, SignalConnections)
{
    // swapped_with names the object that the handler receives in place of the emitter, or is null
    // for a plain connection. In the "quit" row the click calls gtk_widget_destroy on main_window,
    // whose own "destroy" row then calls gtk_main_quit.
    struct Connection {
        const char *id, *signal;
        GCallback handler;
        const char *swapped_with;
    };
    std::vector<Connection> table = {
        {"main_window", "destroy", G_CALLBACK(gtk_main_quit), nullptr},
        {"preferences", "clicked", G_CALLBACK(on_preferences_clicked), nullptr},
        {"quit", "clicked", G_CALLBACK(gtk_widget_destroy), "main_window"},
        {"refresh_presence", "clicked", G_CALLBACK(on_refresh_presence_clicked), nullptr},
        {"open_call_window", "clicked", G_CALLBACK(on_open_call_window_clicked), nullptr},
        {"open_call_history", "clicked", G_CALLBACK(on_open_call_history_clicked), nullptr},
        {"help", "clicked", G_CALLBACK(on_help_clicked), nullptr},
        {"about", "clicked", G_CALLBACK(gtk_dialog_run), "aboutdialog"},
        {"apply_online_status", "clicked", G_CALLBACK(on_apply_online_status_clicked), nullptr},
        {"registration", "clicked", G_CALLBACK(on_registration_clicked), nullptr},
        {"call_buddy", "clicked", G_CALLBACK(on_call_buddy_clicked), nullptr},
        {"message_buddy", "clicked", G_CALLBACK(on_message_buddy_clicked), nullptr},
        {"add_buddy", "clicked", G_CALLBACK(on_add_buddy_clicked), nullptr},
        {"edit_buddy", "clicked", G_CALLBACK(on_edit_buddy_clicked), nullptr},
        {"remove_buddy", "clicked", G_CALLBACK(on_remove_buddy_clicked), nullptr},
        {"aboutdialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
        {"progress_window", "delete-event", G_CALLBACK(gtk_true), nullptr},
        {"call_history_window", "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr},
        {"call_history_clear", "clicked", G_CALLBACK(on_call_history_clear_clicked), nullptr},
        {"button16", "clicked", G_CALLBACK(gtk_widget_hide), "call_history_window"},
        {"confirm_dialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
        {"error_dialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
        {"addbuddy_dialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
        {"adhoc_address_dialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
        {"preferences_dialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
        {"account_add", "clicked", G_CALLBACK(on_account_add_clicked), nullptr},
        {"account_delete", "clicked", G_CALLBACK(on_account_delete_clicked), nullptr},
        {"account_selector", "cursor-changed", G_CALLBACK(on_account_selector_cursor_changed), nullptr},
        {"account_selector", "move-cursor", G_CALLBACK(on_account_selector_move_cursor), nullptr},
        {"test_ringtone", "clicked", G_CALLBACK(on_test_ringtone_clicked), nullptr},
        {"call_window", "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr},
        {"adhoc_call", "clicked", G_CALLBACK(on_adhoc_call_clicked), nullptr},
        {"call_listview", "cursor-changed", G_CALLBACK(on_call_listview_cursor_changed), nullptr},
        {"hold_call", "toggled", G_CALLBACK(on_hold_call_toggled), nullptr},
        {"remote_speaker_volume_scaler", "change-value",
         G_CALLBACK(on_remote_speaker_volume_scaler_change_value), nullptr},
        {"drop_call", "clicked", G_CALLBACK(on_drop_call_clicked), nullptr},
        {"play_call", "toggled", G_CALLBACK(on_play_call_toggled), nullptr},
        {"call_statistic", "clicked", G_CALLBACK(on_call_statistic_clicked), nullptr},
        {"local_mic_volume_scaler", "change-value",
         G_CALLBACK(on_local_mic_volume_scaler_change_value), nullptr},
        {"call_window_close", "clicked", G_CALLBACK(gtk_widget_hide), "call_window"},
        {"statistic_dialog", "response", G_CALLBACK(gtk_widget_hide), nullptr},
    };
    // The table stores bare pointers, so the ids are literals that last as long as the program.
    // The c_str() of a string built inside the loop would dangle by the time the rows are checked.
    static const char *keypad_ids[12] = {"button4",  "button5",  "button6",  "button7",
                                         "button8",  "button9",  "button10", "button11",
                                         "button12", "button13", "button14", "button15"};
    for (const char *id : keypad_ids)
        table.push_back({id, "clicked", G_CALLBACK(on_send_dtmf), nullptr});
    // 41 rows written out above and 12 for the keypad. A connection added to the table changes
    // this number.
    EXPECT_EQ(table.size(), 53u);

    for (const auto &c : table) {
        GObject *o = object(c.id);
        ASSERT_NE(o, nullptr);
        // The lookup also finds signals that the object's type inherits. 0 means that the type has
        // no signal of this name, which points to a mistake in the row rather than in the
        // connection.
        guint signal_id = g_signal_lookup(c.signal, G_OBJECT_TYPE(o));
        ASSERT_NE(signal_id, 0u) << c.id << " " << c.signal;
        GSignalMatchType match = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC);
        gpointer data = nullptr;
        if (c.swapped_with) {
            // User data is compared for swapped handlers alone. Without it, a button that hides or
            // destroys the wrong window would still pass, because the function is the same.
            match = GSignalMatchType(match | G_SIGNAL_MATCH_DATA);
            data = object(c.swapped_with);
        }
        // Returns the first handler that matches, or 0. This proves that the connection exists,
        // not that it is the only one on the signal.
        EXPECT_NE(g_signal_handler_find(o, match, signal_id, 0, nullptr, (gpointer)c.handler, data),
                  0u)
            << c.id << " " << c.signal;
    }
}

TEST_F(MainUi, KeypadButtonsAreLabelledWithTheirDigits)
{
    const char *labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
    // The keys are taken to share the table that holds button4. Their cells are child properties
    // of that container, so they are read through it and not from the button.
    GtkTable *table = GTK_TABLE(gtk_widget_get_parent(widget("button4")));
    for (int i = 0; i < 12; i++) {
        // For i = 9 the id is button13 and the label "*", in column 9 % 3 = 0 and row 9 / 3 = 3,
        // the start of the bottom row.
        std::string id = "button" + std::to_string(4 + i);
        GtkWidget *b = widget(id.c_str());
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(b)), labels[i]) << id;
        guint left, top;
        gtk_container_child_get(GTK_CONTAINER(table), b, "left-attach", &left, "top-attach", &top,
                                NULL);
        EXPECT_EQ(left, (guint)(i % 3)) << id;
        EXPECT_EQ(top, (guint)(i / 3)) << id;
    }
}

TEST_F(MainUi, ToolbarsHoldTheirButtonsInOrder)
{
    // The expected content of one toolbar place. With an id set, a null tooltip means that the
    // button must have none.
    struct Item {
        const char *id, *label, *stock, *tooltip; // id nullptr: a separator
    };
    struct Toolbar {
        const char *id;
        GtkOrientation orientation;
        GtkIconSize icon_size;
        std::vector<Item> items;
    };
    const Toolbar toolbars[] = {
        {"toolbar1", GTK_ORIENTATION_HORIZONTAL, GTK_ICON_SIZE_SMALL_TOOLBAR,
         {{"preferences", "Setup", "gtk-preferences",
           "Start here to add your SIP account and modify other settings."},
          {"quit", "Quit", "gtk-quit", "Click here to exit tolvo."},
          {nullptr, nullptr, nullptr, nullptr},
          {"refresh_presence", "Refresh", "gtk-refresh", "Refresh the online status of all friends"},
          {"open_call_window", "Calls", "gtk-select-color", "Show/hide call window"},
          {"open_call_history", "Logs", "gtk-justify-fill", "Show/hide call logs window"},
          {nullptr, nullptr, nullptr, nullptr},
          {"help", "Help", "gtk-help",
           "Show some helpful information for tolvo.\nExecutes anything given in the \"help "
           "command\" preferences."},
          {"about", "About", "gtk-about", "Credits, authors, license, etc"}}},
        {"function_toolbar", GTK_ORIENTATION_VERTICAL, GTK_ICON_SIZE_MENU,
         {{"registration", "Logged out", "gtk-no",
           "Click here to login/logout yourself to your SIP Registrar.\nLogging in (registration) "
           "enables calls from other Internet users."},
          {"call_buddy", "Call", "gtk-jump-to",
           "Call the selected friend. If no friend is selected, you will be asked for the "
           "address."},
          {"message_buddy", "Message", "gtk-justify-fill",
           "Send a text message to the selected friend. If no friend is selected, you will be "
           "asked for the address."},
          {nullptr, nullptr, nullptr, nullptr},
          {"add_buddy", "Add", "gtk-add", "Add a friend"},
          {"edit_buddy", "Edit", "gtk-edit", "Edit details of selected friend"},
          {"remove_buddy", "Remove", "gtk-remove", "Remove selected friend"}}},
        {"toolbar3", GTK_ORIENTATION_VERTICAL, GTK_ICON_SIZE_SMALL_TOOLBAR,
         {{"drop_call", "Hangup", "gtk-disconnect", "Drop selected call"},
          {"play_call", "Play", "gtk-media-play",
           "Click here to play a music file into the conference bridge.\nClick again to stop. "
           "Only 16-bit mono WAV file is supported."},
          {"call_statistic", "Stats", "gtk-info", nullptr}}},
        {"account_toolbar", GTK_ORIENTATION_HORIZONTAL, GTK_ICON_SIZE_SMALL_TOOLBAR,
         {{"account_add", "Add Account", "gtk-add", nullptr},
          {nullptr, nullptr, nullptr, nullptr},
          {"account_delete", "Delete Account", "gtk-delete", nullptr}}},
    };
    for (const auto &t : toolbars) {
        GtkToolbar *toolbar = GTK_TOOLBAR(object(t.id));
        EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(toolbar)), t.orientation) << t.id;
        EXPECT_EQ(gtk_toolbar_get_icon_size(toolbar), t.icon_size) << t.id;
        // Separators count as items: toolbar1 has nine, seven buttons and two separators.
        // Asserted, because asking for an item past the end below would give null.
        ASSERT_EQ(gtk_toolbar_get_n_items(toolbar), (gint)t.items.size()) << t.id;
        for (size_t i = 0; i < t.items.size(); i++) {
            const Item &e = t.items[i];
            GtkToolItem *item = gtk_toolbar_get_nth_item(toolbar, i);
            if (!e.id) {
                EXPECT_TRUE(GTK_IS_SEPARATOR_TOOL_ITEM(item)) << t.id << " " << i;
                continue;
            }
            EXPECT_EQ(G_OBJECT(item), object(e.id)) << t.id << " " << i;
            GtkToolButton *button = GTK_TOOL_BUTTON(item);
            EXPECT_STREQ(gtk_tool_button_get_label(button), e.label) << e.id;
            EXPECT_STREQ(gtk_tool_button_get_stock_id(button), e.stock) << e.id;
            // With this on, an underscore in a label marks the shortcut letter instead of being
            // drawn.
            EXPECT_TRUE(gtk_tool_button_get_use_underline(button)) << e.id;
            // The text is a new string, or null when the button has no tooltip. Both EXPECT_STREQ
            // and g_free accept the null.
            gchar *tooltip = gtk_widget_get_tooltip_text(GTK_WIDGET(item));
            EXPECT_STREQ(tooltip, e.tooltip) << e.id;
            g_free(tooltip);
        }
    }
    // A toggle button is also a GtkToolButton, so the loop above can't tell the two apart and
    // play_call needs this check of its own.
    EXPECT_TRUE(GTK_IS_TOGGLE_TOOL_BUTTON(object("play_call")));
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(object("toolbar3"))), GTK_TOOLBAR_BOTH_HORIZ);
}

TEST_F(MainUi, TreeViewColumnsShowAndSortTheirStoreColumns)
{
    // model_column is the store column that the cell shows, and sort_column the one its header
    // sorts by, with -1 for none. They can differ: "Online" shows the icon named in column 4 but
    // sorts by the boolean in column 2.
    struct Column {
        const char *title, *property;
        int model_column, sort_column; // GTK shows the sort indicator on the sorted one
        bool resizable;
    };
    struct View {
        const char *id;
        int search_column, tooltip_column;
        bool rules_hint, reorderable;
        std::vector<Column> columns;
    };
    const View views[] = {
        {"buddylistview", 0, 1, true, false,
         {{"Nick name", "text", 0, 0, true},
          {"Online", "stock-id", 4, 2, false},
          {"Status", "text", 3, 3, false}}},
        {"call_listview", 0, -1, true, false,
         {{"Friend", "text", 0, 0, true},
          {"Call state", "text", 1, 1, false},
          {"Hold", "active", 3, -1, false}}},
        {"callhistoryview", -1, -1, true, true,
         {{"When", "text", 0, 0, true},
          {"From", "text", 1, 1, true},
          {"Action", "text", 2, 2, true}}},
        {"account_selector", 0, -1, false, false, {{"Name", "text", 0, 0, false}}},
    };
    for (const auto &v : views) {
        GtkTreeView *view = GTK_TREE_VIEW(object(v.id));
        // -1 means that the table expects nothing here: callhistoryview's search settings are left
        // unchecked.
        if (v.search_column >= 0) {
            EXPECT_TRUE(gtk_tree_view_get_enable_search(view)) << v.id;
            EXPECT_EQ(gtk_tree_view_get_search_column(view), v.search_column) << v.id;
        }
        EXPECT_EQ(gtk_tree_view_get_tooltip_column(view), v.tooltip_column) << v.id;
        EXPECT_EQ(!!gtk_tree_view_get_rules_hint(view), v.rules_hint) << v.id;
        EXPECT_EQ(!!gtk_tree_view_get_reorderable(view), v.reorderable) << v.id;

        // One row whose cells name their column, to see which one each renderer shows.
        GtkTreeModel *model = gtk_tree_view_get_model(view);
        GtkTreeIter iter;
        if (GTK_IS_TREE_STORE(model))
            gtk_tree_store_append(GTK_TREE_STORE(model), &iter, NULL);
        else
            gtk_list_store_append(GTK_LIST_STORE(model), &iter);
        // Strings become "column 0", "column 1" and so on, and booleans become TRUE. Pointers and
        // integers keep the zero from g_value_init, which will do because no column in the table
        // shows them.
        for (int c = 0; c < gtk_tree_model_get_n_columns(model); c++) {
            GValue value = G_VALUE_INIT;
            g_value_init(&value, gtk_tree_model_get_column_type(model, c));
            // The value takes over the printed string without copying it, and g_value_unset below
            // frees it once the store has its own copy.
            if (G_VALUE_HOLDS_STRING(&value))
                g_value_take_string(&value, g_strdup_printf("column %d", c));
            else if (G_VALUE_HOLDS_BOOLEAN(&value))
                g_value_set_boolean(&value, TRUE);
            if (GTK_IS_TREE_STORE(model))
                gtk_tree_store_set_value(GTK_TREE_STORE(model), &iter, c, &value);
            else
                gtk_list_store_set_value(GTK_LIST_STORE(model), &iter, c, &value);
            g_value_unset(&value);
        }

        GList *columns = gtk_tree_view_get_columns(view);
        ASSERT_EQ(g_list_length(columns), v.columns.size()) << v.id;
        size_t i = 0;
        // Walks the GTK list and the expected columns in step. The length was asserted first, so i
        // stays inside v.columns.
        for (GList *l = columns; l; l = l->next, i++) {
            const Column &e = v.columns[i];
            GtkTreeViewColumn *column = GTK_TREE_VIEW_COLUMN(l->data);
            EXPECT_STREQ(gtk_tree_view_column_get_title(column), e.title) << v.id;
            EXPECT_EQ(gtk_tree_view_column_get_sort_column_id(column), e.sort_column) << e.title;
            EXPECT_EQ(!!gtk_tree_view_column_get_resizable(column), e.resizable) << e.title;
            GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
            ASSERT_EQ(g_list_length(cells), 1u) << e.title;
            // Renderers normally get their values when the view is drawn. This call copies the row
            // into them at once, so their properties can be read while no window is shown.
            gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
            // A toggle that isn't bound to the store would stay at its default, FALSE. call_list
            // has a single boolean column, number 3, so TRUE here can come only from there.
            if (strcmp(e.property, "active") == 0) {
                gboolean active = FALSE;
                g_object_get(cells->data, "active", &active, NULL);
                EXPECT_TRUE(active) << e.title;
            } else {
                gchar *shown = nullptr;
                // Works for "stock-id" as well: the property returns the string it was given, here
                // "column 4", even though no stock item has that name.
                g_object_get(cells->data, e.property, &shown, NULL);
                EXPECT_EQ(std::string(shown ? shown : ""), "column " + std::to_string(e.model_column))
                    << e.title;
                g_free(shown);
            }
            g_list_free(cells);
        }
        g_list_free(columns);
        // Empties the shared store again, since StoresHaveTheirColumnsAndRows expects no rows and
        // may run after this test when tests are shuffled or repeated.
        if (GTK_IS_TREE_STORE(model))
            gtk_tree_store_clear(GTK_TREE_STORE(model));
        else
            gtk_list_store_clear(GTK_LIST_STORE(model));
    }
    EXPECT_TRUE(gtk_tree_view_column_get_expand(
        gtk_tree_view_get_column(GTK_TREE_VIEW(object("buddylistview")), 0)));
    EXPECT_TRUE(gtk_tree_view_column_get_clickable(
        gtk_tree_view_get_column(GTK_TREE_VIEW(object("call_listview")), 2)));
    // The Hold column's renderer has to be the object with the id hold_call, because that is the
    // one whose "toggled" signal reaches on_hold_call_toggled.
    EXPECT_EQ(G_OBJECT(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(
                  gtk_tree_view_get_column(GTK_TREE_VIEW(object("call_listview")), 2)))->data),
              object("hold_call"));
}

TEST_F(MainUi, WindowTitlesAndTextsThatAreEasyToGetWrong)
{
    const std::pair<const char *, const char *> titles[] = {
        {"main_window", "TOLVO - Kerrow SIP Phone"},
        {"call_window", "TOLVO Call Window"},
        {"call_history_window", "TOLVO Call Logs"},
        {"progress_window", "Please wait ..."},
        {"preferences_dialog", "TOLVO Preferences"},
        {"addbuddy_dialog", "Add Friend"},
        {"adhoc_address_dialog", "Target SIP address"},
        {"statistic_dialog", "Call Statistic for"},
    };
    for (const auto &t : titles)
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(object(t.first))), t.second) << t.first;

    // Compared byte for byte, so a space before a line break or a double space inside a sentence
    // is part of the expected text. An edit to a tooltip in the definition has to be repeated here
    // exactly.
    const std::pair<const char *, const char *> tooltips[] = {
        {"help", "Show some helpful information for tolvo.\nExecutes anything given in the "
                 "\"help command\" preferences."},
        {"account_tab", "Your SIP account settings here. \nChanges take effect after de-register / "
                        "register cycle."},
        {"turn_server", "Use TURN server for NAT traversal. \nThis setting is only used when ICE is "
                        "enabled."},
        {"turn_realm", "Security realm  for the TURN server.\nUsually putting * is sufficient."},
        {"addbuddy_category", "A category group for this friend. \nExample: \"Friends\", \"Work\", "
                              "\"Families\", etc"},
        {"max_calls", "Maximum number of simulatenous calls.\nDefault is 4, maximum is 32."},
        {"preferences_close", "Close and apply changes. Most settings take effect immediate.\n"
                              "Account settings change requires you to de-register/re-register.\n"
                              "Network settigs change requires TOLVO restart."},
        {"call_timeout_label", "Number of seconds to wait before an incoming call is automatically "
                               "dropped.\nTakes effect after window is closed."},
        {"call_timeout", "Number of seconds to wait before an incoming call is automatically "
                         "dropped.\nBy default this is 15 seconds.\nTakes effect after window is "
                         "closed."},
    };
    for (const auto &t : tooltips) {
        gchar *text = gtk_widget_get_tooltip_text(widget(t.first));
        EXPECT_STREQ(text, t.second) << t.first;
        g_free(text);
    }
    // This tooltip has bold tags. They would be gone from the plain text, so the markup is read
    // instead.
    gchar *markup = gtk_widget_get_tooltip_markup(widget("network_tab"));
    EXPECT_STREQ(markup, "Network settings.\n<b>Only change if you are asked to, or if you know what "
                         "you are doing.</b>");
    g_free(markup);
    EXPECT_STREQ(gtk_file_chooser_button_get_title(GTK_FILE_CHOOSER_BUTTON(object("ring_wav_file"))),
                 "Select ringer WAV file ");
    // gtk_label_get_label returns the label's source with its tags, where gtk_label_get_text would
    // return just the words shown.
    EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(object("statistic_detail"))),
                 "<span font=\"Mono\">Call Statistics</span>");
    EXPECT_TRUE(gtk_label_get_use_markup(GTK_LABEL(object("statistic_detail"))));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(object("adhoc_call"))), "Make Call");
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(object("disable_optional_srtp"))));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(object("minimise_tray"))));
}

// Looks up the default text of a setting by its key. The result is null when no row has that key,
// which CommandExamplesAreTheDefaultCommands asserts on before it builds a string from it.
const char *default_text_of(const char *key)
{
    for (size_t i = 0; i < settings_key_count; i++)
        if (strcmp(settings_keys[i].key, key) == 0)
            return settings_keys[i].default_text;
    return nullptr;
}

TEST_F(MainUi, CommandExamplesAreTheDefaultCommands)
{
    struct Example {
        const char *id, *first_line, *key;
    };
    const Example examples[] = {
        {"ring_command", "Enter the command to execute on incoming call.", "ring-command"},
        {"help_command", "Enter the command for Help button.", "help-command"},
    };
    for (const auto &e : examples) {
        const char *command = default_text_of(e.key);
        ASSERT_NE(command, nullptr) << e.key;
        // The tooltip quotes the default command, so changing that default in settings_keys fails
        // here until the definition's text is changed with it.
        std::string want = std::string(e.first_line) + "\nExample: " + command +
                           "\nTakes effect after window is closed.";
        // The entry and the label beside it carry the same tooltip: for example ring_command and
        // ring_command_label.
        for (std::string id : {std::string(e.id), std::string(e.id) + "_label"}) {
            gchar *text = gtk_widget_get_tooltip_text(widget(id.c_str()));
            EXPECT_STREQ(text, want.c_str()) << id;
            g_free(text);
        }
    }
}

TEST_F(MainUi, AboutDialogNamesTheProgramAndItsVersion)
{
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(object("aboutdialog"));
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "tolvo");
    EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.0.0");
    EXPECT_NE(gtk_about_dialog_get_license(about), nullptr);
    EXPECT_NE(gtk_about_dialog_get_authors(about), nullptr);
    // The help page that the default help command opens is on the website.
    std::string help = default_text_of("help-command");
    const char *website = gtk_about_dialog_get_website(about);
    ASSERT_NE(website, nullptr);
    // A reverse search from position 0 can match only at the start, so this tests a prefix: the
    // command has to begin with "webopen " and the website's address, and may go on from there.
    EXPECT_EQ(help.rfind(std::string("webopen ") + website, 0), 0u) << help;
}

} // namespace

namespace {

// Walks the definition's XML and checks which texts are marked translatable:
// all titles, labels, tooltips and message texts, except the fixed ones.
struct TranslatableCheck {
    struct Object {
        std::string cls, id;
    };
    // The object elements now open, innermost last. start() pushes and end() pops, so the back is
    // the object whose property is being read.
    std::vector<Object> objects;
    // Name of the property being read. It is empty between properties, which tells text_cb to
    // ignore the white space there.
    std::string property;
    bool translatable = false;
    std::string text;
    std::vector<std::string> errors;
    int texts = 0;

    // Tells whether a text must stay unmarked. It relies on the current property and the innermost
    // open object, so end() calls it before it clears the property, and at least one object must
    // be open.
    bool fixed(const std::string &value) const
    {
        const Object &o = objects.back();
        // A label such as "gtk-ok" is a key that GTK looks up to find the real text and icon. A
        // translated key would no longer be found.
        if (property == "label" && value.rfind("gtk-", 0) == 0)
            return true; // stock item
        if (o.cls == "GtkTreeViewColumn" && property == "title") {
            // Goes outwards from the column to the nearest enclosing tree view. The columns of
            // three views have fixed titles; for account_selector the result is false, so its
            // "Name" has to be marked.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                if (it->cls == "GtkTreeView")
                    return it->id == "buddylistview" || it->id == "call_listview" ||
                           it->id == "callhistoryview";
        }
        if (o.id == "adhoc_call" && property == "label")
            return true;
        if (o.id == "network_tab" && property == "tooltip_markup")
            return true;
        if (o.cls == "GtkRadioButton" && property == "label")
            return true; // "radiobutton": no device
        return false;
    }

    // names and values are parallel arrays that end with null and belong to the parser, so
    // whatever is needed after the call is copied into strings.
    static void start(GMarkupParseContext *, const gchar *element, const gchar **names,
                      const gchar **values, gpointer data, GError **)
    {
        auto *self = static_cast<TranslatableCheck *>(data);
        // A missing attribute reads as an empty string, so a property without a translatable
        // attribute counts as unmarked.
        auto attr = [&](const char *name) -> std::string {
            for (int i = 0; names[i]; i++)
                if (strcmp(names[i], name) == 0)
                    return values[i];
            return "";
        };
        // A domain in the definition would make GtkBuilder look up its texts there instead of in
        // the program's current gettext domain.
        if (strcmp(element, "interface") == 0 && !attr("domain").empty())
            self->errors.push_back("the definition names a translation domain");
        if (strcmp(element, "object") == 0)
            self->objects.push_back({attr("class"), attr("id")});
        if (strcmp(element, "property") == 0) {
            self->property = attr("name");
            self->translatable = attr("translatable") == "yes";
            self->text.clear();
        }
    }

    static void end(GMarkupParseContext *, const gchar *element, gpointer data, GError **)
    {
        auto *self = static_cast<TranslatableCheck *>(data);
        if (strcmp(element, "object") == 0)
            self->objects.pop_back();
        if (strcmp(element, "property") != 0)
            return;
        // Properties outside this list aren't checked, whatever their mark. A new kind of visible
        // text has to be added here to be covered.
        static const std::set<std::string> text_properties = {
            "title", "label", "tooltip_text", "tooltip_markup", "comments", "license",
            "secondary_text", "text", "copyright", "website_label", "program_name", "version"};
        const std::string &p = self->property;
        // An empty text has nothing to translate, so it is neither counted nor checked.
        if (text_properties.count(p) && !self->text.empty()) {
            self->texts++;
            // The title "Add Friend" must be marked, so want is true. For the label "gtk-ok", for
            // the version and for adhoc_call's "Make Call" it is false, and there a mark is the
            // error.
            bool want = p != "program_name" && p != "version" && !self->fixed(self->text);
            if (want != self->translatable)
                self->errors.push_back(self->objects.back().id + "." + p + " \"" + self->text +
                                       "\" should " + (want ? "" : "not ") + "be translatable");
        }
        // Without this, text_cb would go on collecting the white space up to the next property.
        self->property.clear();
    }

    static void text_cb(GMarkupParseContext *, const gchar *text, gsize length, gpointer data,
                        GError **)
    {
        auto *self = static_cast<TranslatableCheck *>(data);
        // The text isn't zero-terminated and may arrive in more than one piece, so it is appended
        // by length and judged only in end().
        if (!self->property.empty())
            self->text.append(text, length);
    }
};

TEST(MainUiText, TranslatableMarksFollowTheRule)
{
    char *xml = ui_inflate(MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH, MAIN_GUI_GLADE_INFLATED_SIZE + 16);
    ASSERT_NE(xml, nullptr);
    TranslatableCheck check;
    GMarkupParser parser = {TranslatableCheck::start, TranslatableCheck::end,
                            TranslatableCheck::text_cb, nullptr, nullptr};
    GMarkupParseContext *context =
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &check, nullptr);
    GError *error = nullptr;
    // -1 tells the parser that the text is zero-terminated. The second call finds elements left
    // open at the end, and it runs only if the first succeeded, because a context can't be used
    // further after an error.
    EXPECT_TRUE(g_markup_parse_context_parse(context, xml, -1, &error) &&
                g_markup_parse_context_end_parse(context, &error))
        << (error ? error->message : "");
    if (error)
        g_error_free(error);
    g_markup_parse_context_free(context);
    g_free(xml);
    // Guards against an empty pass: if the callbacks saw few or no texts, there would be no errors
    // to report either.
    EXPECT_GT(check.texts, 200);
    for (const auto &e : check.errors)
        ADD_FAILURE() << e;
}

} // namespace
