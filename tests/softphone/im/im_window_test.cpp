// Message windows with the real UI and no engine (sending does nothing);
// the message and typing callbacks run against a stand-in engine record.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <regex>
#include <sstream>

#include "activity_log.h"
#include "backend_context.h"
#include "backend_messages.h"
#include "friend_tree.h"
#include "handlers.h"
#include "im_views.h"
#include "im_window.h"
#include "real_ui.h"
#include "rtf_reader.h"
#include "rtf_writer.h"
#include "test_files.h"
#include "ui_helpers.h"
#include "ui_script.h"

namespace {

void type_into(im_window_state *im, const char *text)
{
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->message_view));
    gtk_text_buffer_insert_at_cursor(buffer, text, -1);
}

// A key press as the view receives it; true when the handler took it.
bool press(im_window_state *im, guint keyval, guint state = 0)
{
    GdkEventKey event = {};
    event.type = GDK_KEY_PRESS;
    event.window = gtk_widget_get_window(im->message_view);
    event.keyval = keyval;
    event.state = state;
    return on_message_text_key_press_event(im->message_view, &event, im);
}

pj_str_t pj(const char *text)
{
    return pj_str(const_cast<char *>(text));
}

// The chooser refuses an accept while it still loads the folder: accept
// until it gives in.
void accept_when_ready(GtkDialog *dialog)
{
    auto **alive = new GtkDialog *(dialog);
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer *>(alive));
    g_timeout_add(100, [](gpointer data) -> gboolean {
        auto **chooser = static_cast<GtkDialog **>(data);
        if (*chooser && gtk_widget_get_visible(GTK_WIDGET(*chooser))) {
            gtk_dialog_response(*chooser, GTK_RESPONSE_ACCEPT);
            return TRUE;
        }
        if (*chooser)
            g_object_remove_weak_pointer(G_OBJECT(*chooser), reinterpret_cast<gpointer *>(chooser));
        delete chooser;
        return FALSE;
    }, alive);
}

const char stamp[] = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  - ";

struct ImWindows : ::testing::Test {
    test_dir dir;
    backend_context engine = {};

    void SetUp() override
    {
        ASSERT_TRUE(build_real_ui());
        tolvo_state->im_windows = g_hash_table_new(g_str_hash, g_str_equal);
    }
    void TearDown() override
    {
        backend_state = nullptr;
        GList *open = g_hash_table_get_values(tolvo_state->im_windows);
        for (GList *im = open; im; im = im->next)
            close_im_window(static_cast<im_window_state *>(im->data));
        g_list_free(open);
        g_hash_table_destroy(tolvo_state->im_windows);
        destroy_real_ui();
    }

    // The callbacks run only while an engine record exists.
    void engine_running() { backend_state = &engine; }

    static void receive(const char *from, const char *mime, const char *body)
    {
        pj_str_t f = pj(from), to = pj("<sip:me@t>"), contact = pj(""), m = pj(mime), b = pj(body);
        backend_on_pager(-1, &f, &to, &contact, &m, &b);
    }
    static void typing(const char *from, int is_typing)
    {
        pj_str_t f = pj(from), to = pj("<sip:me@t>"), contact = pj("");
        backend_on_typing(-1, &f, &to, &contact, is_typing);
    }
    static guint open_windows() { return g_hash_table_size(tolvo_state->im_windows); }
};

TEST(ImDefinition, ObjectsAndSignalsAreTheContract)
{
    GtkBuilder *builder = gtk_builder_new();
    ASSERT_TRUE(gtk_builder_add_from_string(builder, IM_GUI_GLADE, -1, nullptr));
    struct {
        const char *id;
        GType type;
    } objects[] = {
        {"im_window", GTK_TYPE_WINDOW},       {"vbox1", GTK_TYPE_VBOX},
        {"vpaned1", GTK_TYPE_VPANED},         {"scrolledwindow1", GTK_TYPE_SCROLLED_WINDOW},
        {"history_text", GTK_TYPE_TEXT_VIEW}, {"hbox1", GTK_TYPE_HBOX},
        {"message_text", GTK_TYPE_TEXT_VIEW}, {"im_window_apply", GTK_TYPE_BUTTON},
        {"im_window_typing", GTK_TYPE_LABEL}, {"hbuttonbox1", GTK_TYPE_HBUTTON_BOX},
        {"im_window_saveas", GTK_TYPE_BUTTON}, {"im_window_close", GTK_TYPE_BUTTON},
    };
    for (const auto &o : objects) {
        GObject *object = gtk_builder_get_object(builder, o.id);
        ASSERT_NE(object, nullptr) << o.id;
        EXPECT_EQ(G_OBJECT_TYPE(object), o.type) << o.id;
        // Everything but the window is visible; code shows the window.
        EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(object)), strcmp(o.id, "im_window") != 0) << o.id;
    }
    std::set<std::string> connections;
    gtk_builder_connect_signals_full(
        builder,
        [](GtkBuilder *, GObject *object, const gchar *signal, const gchar *handler, GObject *,
           GConnectFlags, gpointer data) {
            static_cast<std::set<std::string> *>(data)->insert(
                std::string(gtk_buildable_get_name(GTK_BUILDABLE(object))) + " " + signal + " " +
                handler);
        },
        &connections);
    EXPECT_EQ(connections, (std::set<std::string>{
                               "im_window delete_event on_im_window_delete_event",
                               "im_window focus_in_event on_im_window_focus_in_event",
                               "im_window_apply clicked on_im_window_apply_clicked",
                               "im_window_close clicked on_im_window_close_clicked",
                               "im_window_saveas clicked on_im_window_saveas_clicked",
                               "message_text key_press_event on_message_text_key_press_event",
                           }));
    const char *stock[][2] = {{"im_window_apply", "gtk-apply"},
                              {"im_window_saveas", "gtk-save-as"},
                              {"im_window_close", "gtk-close"}};
    for (auto &button : stock) {
        GtkButton *b = GTK_BUTTON(gtk_builder_get_object(builder, button[0]));
        EXPECT_STREQ(gtk_button_get_label(b), button[1]);
        EXPECT_TRUE(gtk_button_get_use_stock(b));
    }
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(gtk_builder_get_object(builder, "message_text"))),
                 "Message window. Press Enter to send the message,\nAlt+Enter or Ctrl+Enter to insert new lines.");
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(gtk_builder_get_object(builder, "im_window"))), 4u);
    EXPECT_STREQ(gtk_window_get_icon_name(GTK_WINDOW(gtk_builder_get_object(builder, "im_window"))), "tolvo");
    gtk_widget_destroy(GTK_WIDGET(gtk_builder_get_object(builder, "im_window")));
    g_object_unref(builder);
}

TEST_F(ImWindows, NewWindowIsBuiltShownAndEnteredInTheTable)
{
    im_window_state *im = create_new_im_window(g_strdup("<sip:ann@a.test>"));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im_window_find("<sip:ann@a.test>"), im);
    EXPECT_STREQ(gtk_window_get_title(im->window), "<sip:ann@a.test>");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(im->window)));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(im->typing_label)), "");
    EXPECT_EQ(im->typing_sent, 0);
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(im->history_view)));
    EXPECT_FALSE(gtk_text_view_get_accepts_tab(GTK_TEXT_VIEW(im->message_view)));
    gint width, height;
    gtk_window_get_default_size(im->window, &width, &height);
    EXPECT_EQ(width, 440);
    EXPECT_EQ(height, 250);
    struct {
        GtkTextTag *tag;
        const char *name, *colour;
    } tags[] = {{im->local_tag, "local_prefix", "#0000FF"}, {im->remote_tag, "remote_prefix", "#FF0000"}};
    for (const auto &t : tags) {
        gchar *name;
        gint weight;
        GdkColor *colour;
        g_object_get(t.tag, "name", &name, "weight", &weight, "foreground-gdk", &colour, NULL);
        EXPECT_STREQ(name, t.name);
        EXPECT_EQ(weight, 700);
        gchar *hex = g_strdup_printf("#%02X%02X%02X", colour->red >> 8, colour->green >> 8,
                                      colour->blue >> 8);
        EXPECT_STREQ(hex, t.colour);
        g_free(hex);
        g_free(name);
        gdk_color_free(colour);
    }
    close_im_window(im);
    EXPECT_EQ(open_windows(), 0u);
}

TEST_F(ImWindows, HistoryLinesCarryStampWriterAndTagAndGoToTheActivityLog)
{
    std::string log = dir.file("activity.log");
    ASSERT_TRUE(activity_log_open(log.c_str()));
    im_window_state *im = create_new_im_window(g_strdup("<sip:ann@a.test>"));
    im_window_insert_history_text(im, "You", "hello", im->local_tag);
    im_window_insert_history_text(im, "\"Ann\" <sip:ann@a.test>", "hi {there}", im->remote_tag);
    EXPECT_TRUE(std::regex_match(history_of(im),
                                 std::regex(std::string("^") + stamp + "You: hello\n" + stamp +
                                            "\"Ann\" <sip:ann@a.test>: hi \\{there\\}\n$")))
        << history_of(im);
    EXPECT_TRUE(gtk_window_get_urgency_hint(im->window));
    on_im_window_focus_in_event(GTK_WIDGET(im->window), nullptr, im);
    EXPECT_FALSE(gtk_window_get_urgency_hint(im->window));

    // The prefix is in the writer's tag, the text in none.
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->history_view));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_line_offset(buffer, &at, 0, 2);
    EXPECT_TRUE(gtk_text_iter_has_tag(&at, im->local_tag));
    gtk_text_buffer_get_iter_at_line(buffer, &at, 0);
    gtk_text_iter_forward_to_line_end(&at);
    gtk_text_iter_backward_char(&at);
    EXPECT_EQ(gtk_text_iter_get_char(&at), gunichar('o'));
    GSList *tags = gtk_text_iter_get_tags(&at);
    EXPECT_EQ(tags, nullptr);
    g_slist_free(tags);
    gtk_text_buffer_get_iter_at_line_offset(buffer, &at, 1, 2);
    EXPECT_TRUE(gtk_text_iter_has_tag(&at, im->remote_tag));

    activity_log_close();
    std::ifstream in(log);
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_NE(lines.str().find(" TEXT TO <sip:ann@a.test>: hello\n"), std::string::npos) << lines.str();
    EXPECT_NE(lines.str().find(" TEXT FROM \"Ann\" <sip:ann@a.test>: hi {there}\n"), std::string::npos);
}

TEST_F(ImWindows, EnterSendsAndModifiedEnterInsertsALine)
{
    im_window_state *im = create_new_im_window(g_strdup("<sip:ann@a.test>"));
    type_into(im, "first");
    for (guint modifier : {GDK_SHIFT_MASK, GDK_CONTROL_MASK, GDK_MOD1_MASK}) {
        EXPECT_FALSE(press(im, GDK_KEY_Return, modifier));
        EXPECT_FALSE(press(im, GDK_KEY_KP_Enter, modifier));
    }
    EXPECT_EQ(history_of(im), "");
    EXPECT_EQ(im->typing_sent, 1);
    EXPECT_EQ(g_slist_length(im->typing_timers), 1u);
    EXPECT_FALSE(press(im, GDK_KEY_a));
    EXPECT_TRUE(press(im, GDK_KEY_Return));
    EXPECT_EQ(message_of(im), "");
    EXPECT_EQ(im->typing_sent, 0);
    EXPECT_TRUE(std::regex_match(history_of(im), std::regex(std::string("^") + stamp + "You: first\n$")));
    // The next key press switches typing on again, with a timer of its own.
    EXPECT_TRUE(press(im, GDK_KEY_KP_Enter));
    EXPECT_EQ(g_slist_length(im->typing_timers), 2u);
    EXPECT_TRUE(std::regex_match(history_of(im), std::regex(std::string("^") + stamp +
                                                            "You: first\n" + stamp + "You: \n$")))
        << history_of(im);
}

TEST_F(ImWindows, TypingTimerSwitchesTypingOffOnceAndClosingCancelsTimers)
{
    im_window_state *im = create_new_im_window(g_strdup("<sip:ann@a.test>"));
    press(im, GDK_KEY_a);
    EXPECT_FALSE(typing_indication_timeout(im));
    EXPECT_EQ(im->typing_sent, 0);
    EXPECT_FALSE(typing_indication_timeout(im));
    EXPECT_EQ(im->typing_sent, 0);
    press(im, GDK_KEY_b);
    ASSERT_EQ(g_slist_length(im->typing_timers), 2u);
    std::vector<guint> timers;
    for (GSList *t = im->typing_timers; t; t = t->next)
        timers.push_back(GPOINTER_TO_UINT(t->data));
    close_im_window(im);
    for (guint id : timers)
        EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
    EXPECT_EQ(open_windows(), 0u);
}

TEST_F(ImWindows, MessageButtonOpensOneWindowPerAddress)
{
    cJSON *categories = cJSON_Parse(
        "[{\"category\": \"C\", \"buddies\": [{\"nick\": \"ann\", \"address\": \"sip:ann@a.test\"}]}]");
    load_buddies(categories);
    cJSON_Delete(categories);
    GtkTreeIter row;
    ASSERT_TRUE(friend_tree::find_friend("ann", &row));
    friend_tree::select_row(&row);
    on_message_buddy_clicked(nullptr, nullptr);
    on_message_buddy_clicked(nullptr, nullptr);
    EXPECT_EQ(open_windows(), 1u);
    ASSERT_NE(im_window_find("<sip:ann@a.test>"), nullptr);

    // No friend selected (a category, or nothing): the address is asked for.
    GtkTreeIter category;
    gtk_tree_model_get_iter_first(GTK_TREE_MODEL(tolvo_state->buddytree), &category);
    struct ask {
        GtkTreeIter *selected;
        const char *typed;
        int response;
        guint windows;
    } asks[] = {{&category, "sip:ann@a.test", GTK_RESPONSE_OK, 1},
                {nullptr, " sip:bob@b.test ", GTK_RESPONSE_OK, 2},
                {nullptr, "sip:cy@c.test", GTK_RESPONSE_CANCEL, 2}};
    for (const ask &a : asks) {
        friend_tree::select_row(a.selected);
        ui_script script;
        script.then(tolvo_state->adhoc_address_dialog, [a](GtkDialog *dialog) {
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Send Message");
            gtk_entry_set_text(tolvo_state->adhoc_address, a.typed);
            gtk_dialog_response(dialog, a.response);
        });
        on_message_buddy_clicked(nullptr, nullptr);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(open_windows(), a.windows) << a.typed;
    }
    EXPECT_NE(im_window_find("<sip:bob@b.test>"), nullptr);
}

TEST_F(ImWindows, IncomingMessagesGoToTheSendersWindowByExactText)
{
    engine_running();
    im_window_state *mine = create_new_im_window(g_strdup("<sip:ann@a.test>"));
    receive("<sip:ann@a.test>", "text/plain", "one");
    receive("\"Ann\" <sip:ann@a.test>", "text/plain", "two");
    EXPECT_EQ(open_windows(), 2u);
    EXPECT_TRUE(std::regex_match(history_of(mine),
                                 std::regex(std::string("^") + stamp + "<sip:ann@a.test>: one\n$")));
    im_window_state *named = im_window_find("\"Ann\" <sip:ann@a.test>");
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(gtk_window_get_title(named->window), "\"Ann\" <sip:ann@a.test>");

    // Typing reports go to the exact sender's window only, and open none.
    typing("\"Ann\" <sip:ann@a.test>", 1);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(named->typing_label)), "Remote user is typing ...");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(mine->typing_label)), "");
    typing("<sip:nobody@n.test>", 1);
    EXPECT_EQ(open_windows(), 2u);
    receive("\"Ann\" <sip:ann@a.test>", "text/plain", "three");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(named->typing_label)), "Remote user is typing ...");
    typing("\"Ann\" <sip:ann@a.test>", 0);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(named->typing_label)), "");
}

TEST_F(ImWindows, OnlyPlainTextIsShownAsItIs)
{
    engine_running();
    struct {
        const char *mime, *body, *shown;
    } cases[] = {
        {"text/plain", "plain", "plain"},
        {"", "no type", "no type"},
        {"text/plain", "", ""},
        {"Text/Plain", "x", "Unsupported data Text/Plain is received."},
        {"text/html", "<b>%s%n</b>", "Unsupported data text/html is received."},
        {"application/%s", "x", "Unsupported data application/%s is received."},
    };
    std::string expected = "^";
    for (const auto &c : cases) {
        receive("<sip:ann@a.test>", c.mime, c.body);
        expected += std::string(stamp) + "<sip:ann@a.test>: " + std::regex_replace(c.shown, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)") + "\n";
    }
    im_window_state *im = im_window_find("<sip:ann@a.test>");
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(std::regex_match(history_of(im), std::regex(expected + "$"))) << history_of(im);
}

TEST_F(ImWindows, IncomingMessageRunsTheMessageCommand)
{
    engine_running();
    std::string mark = dir.file("ran");
    std::string command = "touch '" + mark + "'";
    gtk_entry_set_text(tolvo_state->im_command, command.c_str());
    gtk_toggle_button_set_active(tolvo_state->beep_on_im, TRUE);
    receive("<sip:ann@a.test>", "text/plain", "ping");
    for (int i = 0; i < 500 && access(mark.c_str(), F_OK) != 0; i++)
        g_usleep(10000);
    EXPECT_EQ(access(mark.c_str(), F_OK), 0);
    // A message of our own runs nothing.
    unlink(mark.c_str());
    im_window_state *im = im_window_find("<sip:ann@a.test>");
    ASSERT_NE(im, nullptr);
    type_into(im, "pong");
    on_im_window_apply_clicked(nullptr, im);
    g_usleep(300000);
    EXPECT_NE(access(mark.c_str(), F_OK), 0);
}

TEST_F(ImWindows, NothingHappensOnceTheEngineQuits)
{
    engine_running();
    engine.quitting = 1;
    receive("<sip:ann@a.test>", "text/plain", "late");
    typing("<sip:ann@a.test>", 1);
    EXPECT_EQ(open_windows(), 0u);
}

TEST_F(ImWindows, CloseButtonAndWindowManagerCloseTheWindow)
{
    im_window_state *a = create_new_im_window(g_strdup("<sip:a@t>"));
    im_window_state *b = create_new_im_window(g_strdup("<sip:b@t>"));
    press(a, GDK_KEY_x);
    on_im_window_close_clicked(nullptr, a);
    EXPECT_EQ(im_window_find("<sip:a@t>"), nullptr);
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(b->window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    EXPECT_EQ(open_windows(), 0u);
}

TEST_F(ImWindows, SaveAsWritesTheHistoryAsRtfUnderTheChosenName)
{
    engine_running();
    receive("<sip:ann@a.test>", "text/plain", "Grüße {x} \\ y");
    im_window_state *im = im_window_find("<sip:ann@a.test>");
    ASSERT_NE(im, nullptr);
    type_into(im, "unsent");
    std::string name = dir.file("talk");
    ui_script script;
    script.then("Save Message As", [folder = dir.path()](GtkDialog *dialog) {
        GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
        EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
        EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
        GSList *filters = gtk_file_chooser_list_filters(chooser);
        EXPECT_EQ(g_slist_length(filters), 2u);
        EXPECT_EQ(filters ? filters->data : nullptr, filter_rtf);
        EXPECT_EQ(gtk_file_chooser_get_filter(chooser), filter_rtf);
        g_slist_free(filters);
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        gtk_file_chooser_set_current_name(chooser, "talk");
        accept_when_ready(dialog);
    });
    on_im_window_saveas_clicked(nullptr, im);
    EXPECT_TRUE(script.done());
    std::ifstream in(name);
    ASSERT_TRUE(in.good()) << name;
    std::stringstream file;
    file << in.rdbuf();
    rtf_document doc = rtf_read(file.str());
    ASSERT_TRUE(doc.valid) << doc.error << "\n" << file.str();
    EXPECT_TRUE(std::regex_match(doc.utf8(), std::regex(std::string("^") + stamp +
                                                       "<sip:ann@a.test>: Grüße \\{x\\} \\\\ y\n$")))
        << doc.utf8();
    ASSERT_GT(doc.chars.size(), 30u);
    EXPECT_TRUE(doc.chars[0].bold);
    EXPECT_EQ(doc.chars[0].colour, "#FF0000");
    EXPECT_FALSE(doc.chars.back().bold);
    EXPECT_EQ(doc.chars.back().colour, "");
}

TEST_F(ImWindows, SaveAsIntoAMissingDirectoryShowsTheError)
{
    im_window_state *im = create_new_im_window(g_strdup("<sip:ann@a.test>"));
    GError *error = nullptr;
    GtkTextBuffer *history = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->history_view));
    EXPECT_FALSE(rtf_text_buffer_export(history, dir.file("missing/talk.rtf").c_str(), &error));
    ASSERT_NE(error, nullptr);
    g_error_free(error);
}

} // namespace
