// The shared UI helpers against the real UI: status bar contexts, the error
// and ad-hoc address dialogs, selected rows, file filters and Help.
#include <gtest/gtest.h>

#include <functional>

#include "handlers.h"
#include "real_ui.h"
#include "settings_buddies.h"
#include "test_files.h"
#include "ui_helpers.h"

namespace {

// Each test gets a new UI and a new state record, so texts, selections and status messages do not
// carry over to the next test.
struct UiHelpers : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(build_real_ui()); }
    void TearDown() override { destroy_real_ui(); }

    // The text the status bar shows.
    static std::string status_text()
    {
        // The message area is a container whose first child is the label. Only the list is freed,
        // as the widgets stay with the status bar.
        GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(tolvo_state->main_statusbar));
        GList *children = gtk_container_get_children(GTK_CONTAINER(area));
        std::string text = gtk_label_get_text(GTK_LABEL(children->data));
        g_list_free(children);
        return text;
    }
};

// Runs action from the main loop of a dialog that is about to run.
void when_dialog_runs(std::function<void()> action)
{
    // The action moves to the heap because it runs after this function has returned. Actions that
    // capture a test's locals by reference rely on the dialog call blocking until the response,
    // while those locals are still alive.
    auto *held = new std::function<void()>(std::move(action));
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto *f = static_cast<std::function<void()> *>(data);
            (*f)();
            delete f;
            // FALSE removes the idle source, so the action runs once and the deleted function is
            // not called again.
            return FALSE;
        },
        held);
}

// The bar shows the newest message of all contexts, while a pop takes only the newest of its own.
// Removing the registration text therefore uncovers "first", and a second pop on the emptied
// context leaves "first" in place.
TEST_F(UiHelpers, StatusContextsKeepTheirOwnStacks)
{
    push_status("other", "first");
    EXPECT_EQ(status_text(), "first");
    push_status("registration", "Logged in as sip:me@example.net");
    EXPECT_EQ(status_text(), "Logged in as sip:me@example.net");
    pop_status("registration");
    EXPECT_EQ(status_text(), "first");
    pop_status("registration"); // nothing left in that context
    EXPECT_EQ(status_text(), "first");
}

TEST_F(UiHelpers, ErrorDialogShowsTheTextLiterally)
{
    // The angle brackets and the ampersand would be read as markup if the dialog parsed its text,
    // so this address tells literal text from markup.
    const char *message = "Cannot call <sip:a&b@example.net>";
    std::string shown;
    bool visible = false;
    // Queued before show_error, because that call returns only after the dialog has been answered.
    // Without the queued response the test would hang.
    when_dialog_runs([&] {
        gchar *text = nullptr;
        // g_object_get hands out a copy of the string, which the caller frees.
        g_object_get(tolvo_state->error_dialog, "text", &text, NULL);
        shown = text;
        g_free(text);
        visible = gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog));
        gtk_dialog_response(tolvo_state->error_dialog, GTK_RESPONSE_CLOSE);
    });
    show_error(message);
    EXPECT_EQ(shown, message);
    EXPECT_TRUE(visible);
    // The dialog is hidden, not destroyed, so the same widget can be read here and shown again.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)));
    gboolean markup = TRUE;
    g_object_get(tolvo_state->error_dialog, "use-markup", &markup, NULL);
    EXPECT_FALSE(markup);
}

TEST_F(UiHelpers, AdhocAddressIsTrimmedAndBracketed)
{
    // Only the OK response yields an address, and it also writes the trimmed text back to the
    // entry. Blank input still gives "<>", not null. Any other response, here 0 or closing the
    // window, returns null and leaves the typed blanks alone, so " typed " stays " typed ".
    struct {
        const char *typed;
        int response;
        const char *result; // null: none
        const char *entry_after;
    } cases[] = {
        {"  sip:echo@example.net \t", GTK_RESPONSE_OK, "<sip:echo@example.net>", "sip:echo@example.net"},
        {"", GTK_RESPONSE_OK, "<>", ""},
        {"   ", GTK_RESPONSE_OK, "<>", ""},
        {" typed ", 0, nullptr, " typed "},
        {" closed ", GTK_RESPONSE_DELETE_EVENT, nullptr, " closed "},
    };
    GtkEntry *entry = tolvo_state->adhoc_address;
    for (const auto &c : cases) {
        std::string title;
        bool focused = false;
        when_dialog_runs([&] {
            // Title and focus are read before the test touches the entry, so they show what
            // get_adhoc_address set up itself.
            title = gtk_window_get_title(GTK_WINDOW(tolvo_state->adhoc_address_dialog));
            focused = gtk_widget_is_focus(GTK_WIDGET(entry));
            gtk_entry_set_text(entry, c.typed);
            gtk_dialog_response(tolvo_state->adhoc_address_dialog, c.response);
        });
        gchar *address = get_adhoc_address("Make Call");
        if (c.result)
            EXPECT_STREQ(address, c.result) << c.typed;
        else
            EXPECT_EQ(address, nullptr) << c.typed;
        // The caller owns the address; g_free accepts the null of the cancelled cases.
        g_free(address);
        EXPECT_STREQ(gtk_entry_get_text(entry), c.entry_after);
        EXPECT_EQ(title, "Make Call");
        EXPECT_TRUE(focused);
    }
}

TEST_F(UiHelpers, SelectedRowCopies)
{
    GtkTreeStore *tree = tolvo_state->buddytree;
    GtkTreeIter category, buddy;
    // A null parent makes a top-level row, which is a category; friends are the children of such
    // rows.
    gtk_tree_store_append(tree, &category, nullptr);
    gtk_tree_store_set(tree, &category, BUDDY_NICKNAME, "Friends", -1);
    gtk_tree_store_append(tree, &buddy, &category);
    gtk_tree_store_set(tree, &buddy, BUDDY_NICKNAME, "Ann", BUDDY_ADDRESS, "sip:ann@example.net", -1);
    GtkTreeView *view = tolvo_state->buddylistview;
    // GTK cannot select a row below a collapsed parent, so without this the selection of the
    // friend further down would have no effect.
    gtk_tree_view_expand_all(view);
    GtkTreeSelection *selection = gtk_tree_view_get_selection(view);

    // With 1 as the second argument only a friend's row is returned, and a category counts as no
    // selection. With 0 the category is returned as well.
    EXPECT_EQ(view_get_selected(view, 1), nullptr); // nothing selected
    gtk_tree_selection_select_iter(selection, &category);
    EXPECT_EQ(view_get_selected(view, 1), nullptr); // a category is no friend
    GtkTreeIter *copy = view_get_selected(view, 0);
    ASSERT_NE(copy, nullptr);
    // The tree store keeps its node pointer in user_data, so equal pointers mean the same row.
    EXPECT_EQ(copy->user_data, category.user_data);
    // The result is a heap copy of the iterator that the caller releases with gtk_tree_iter_free.
    gtk_tree_iter_free(copy);

    gtk_tree_selection_select_iter(selection, &buddy);
    copy = view_get_selected(view, 1);
    ASSERT_NE(copy, nullptr);
    gchar *address = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(tree), copy, BUDDY_ADDRESS, &address, -1);
    EXPECT_STREQ(address, "sip:ann@example.net");
    g_free(address);
    gtk_tree_iter_free(copy);

    // The flat call list.
    GtkTreeIter call;
    gtk_list_store_append(tolvo_state->call_list, &call);
    gtk_list_store_set(tolvo_state->call_list, &call, 0, "<sip:ann@example.net>", -1);
    // The call list has no parent rows, so it is asked with 0; with 1 its top-level rows would be
    // refused like categories.
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tolvo_state->call_listview), &call);
    copy = view_get_selected(tolvo_state->call_listview, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->user_data, call.user_data);
    gtk_tree_iter_free(copy);
}

TEST_F(UiHelpers, FileFiltersOutliveTheirChoosers)
{
    EXPECT_STREQ(gtk_file_filter_get_name(filter_wav), "WAV files");
    EXPECT_STREQ(gtk_file_filter_get_name(filter_all), "All files");
    EXPECT_STREQ(gtk_file_filter_get_name(filter_rtf), "RTF files");
    // The returned list is the caller's to free, but the filters in it are not. Their order is
    // checked too, since it is the order in which the chooser offers them.
    GSList *filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(tolvo_state->ring_wav_file));
    ASSERT_EQ(g_slist_length(filters), 2u);
    EXPECT_EQ(filters->data, filter_wav);
    EXPECT_EQ(filters->next->data, filter_all);
    g_slist_free(filters);
    EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(tolvo_state->ring_wav_file)), filter_wav);

    // A chooser takes over a floating reference and drops its own when destroyed. If nothing else
    // held the filters, the first round would free them and the second would add dead objects, so
    // two rounds are needed to show that they survive.
    for (int round = 0; round < 2; round++) {
        GtkWidget *chooser =
            gtk_file_chooser_dialog_new("Save As", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                        GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, NULL);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_rtf);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_all);
        gtk_widget_destroy(chooser);
    }
    EXPECT_TRUE(GTK_IS_FILE_FILTER(filter_rtf));
    EXPECT_STREQ(gtk_file_filter_get_name(filter_rtf), "RTF files");
}

TEST_F(UiHelpers, HelpRunsTheHelpCommand)
{
    test_dir dir;
    std::string marker = dir.file("help-ran");
    gtk_entry_set_text(tolvo_state->help_command, "");
    on_help_clicked(nullptr, nullptr); // nothing, no message
    // The quote never closes, so this text cannot be split into arguments.
    gtk_entry_set_text(tolvo_state->help_command, "unbalanced 'quote");
    on_help_clicked(nullptr, nullptr);

    // With sh -c, the word after the script becomes $0 and the next one $1. The script therefore
    // writes the address to the marker file, and echo ends it with a newline.
    std::string command = "sh -c 'echo \"$1\" > " + marker + "' sh https://www.example.org/";
    gtk_entry_set_text(tolvo_state->help_command, command.c_str());
    on_help_clicked(nullptr, nullptr);
    // The command runs as a separate process and may finish after the handler returns, so the
    // marker is polled every 10 ms for at most 10 seconds. The check after the loop reports a
    // timeout.
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (file_contents(marker) != "https://www.example.org/\n" && g_get_monotonic_time() < deadline)
        g_usleep(10000);
    EXPECT_EQ(file_contents(marker), "https://www.example.org/\n");
}

} // namespace
