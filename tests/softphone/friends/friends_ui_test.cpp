// The friend tree with the real UI and no engine: every friend stays
// unsubscribed (-1), which is how a refused address shows too.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include "buddylist.h"
#include "friend_tree.h"
#include "handlers.h"
#include "real_ui.h"
#include "ui_script.h"

namespace {

using friend_tree::dump;

struct FriendsUi : ::testing::Test {
    print_capture printed;

    void SetUp() override { ASSERT_TRUE(build_real_ui()); }
    void TearDown() override { destroy_real_ui(); }

    static void load(const char *json)
    {
        cJSON *categories = cJSON_Parse(json);
        ASSERT_NE(categories, nullptr);
        load_buddies(categories);
        cJSON_Delete(categories);
    }
    static const char *category_entry() { return gtk_entry_get_text(tolvo_state->addbuddy_category); }

    // Fills the friend dialog and answers OK.
    static ui_script::action fill(const char *nick, const char *address, const char *category)
    {
        return [=](GtkDialog *dialog) {
            gtk_entry_set_text(tolvo_state->addbuddy_nickname, nick);
            gtk_entry_set_text(tolvo_state->addbuddy_address, address);
            gtk_entry_set_text(tolvo_state->addbuddy_category, category);
            gtk_dialog_response(dialog, GTK_RESPONSE_OK);
        };
    }
    void select(const char *nick)
    {
        GtkTreeIter row;
        ASSERT_TRUE(friend_tree::find_friend(nick, &row)) << nick;
        friend_tree::select_row(&row);
    }
};

const char two_categories[] =
    "[{\"category\": \"Work\", \"buddies\": [{\"nick\": \"ann\", \"address\": \"sip:ann@a.test\"},"
    " {\"nick\": \"bob\", \"address\": \"sip:bob@b.test\"}]},"
    " {\"category\": \"Family\", \"buddies\": [{\"nick\": \"cy\", \"address\": \"sip:cy@c.test\"}]}]";

TEST_F(FriendsUi, AddingFindsTheCategoryByExactNameOrAppendsOne)
{
    load(two_categories);
    buddylist_add("dee", "sip:dee@d.test", "Family");
    buddylist_add("eve", "sip:eve@e.test", "family");
    buddylist_add("fay", "sip:fay@f.test", "Work ");
    buddylist_add("gus", "sip:gus@g.test", "Family");
    // A new category has only its name; a new friend no status text.
    EXPECT_EQ(dump(), "Work(gtk-no)[ann sip:ann@a.test off Offline gtk-no -1;"
                      "bob sip:bob@b.test off Offline gtk-no -1;]"
                      "Family(gtk-no)[cy sip:cy@c.test off Offline gtk-no -1;"
                      "dee sip:dee@d.test off - gtk-no -1;gus sip:gus@g.test off - gtk-no -1;]"
                      "family(-)[eve sip:eve@e.test off - gtk-no -1;]"
                      "Work (-)[fay sip:fay@f.test off - gtk-no -1;]");
}

TEST_F(FriendsUi, SameNamedCategoriesStaySeparateAndEmptyOnesStay)
{
    load("[{\"category\": \"A\", \"buddies\": [{\"nick\": \"x\", \"address\": \"sip:x@t\"}]},"
         " {\"category\": \"A\", \"buddies\": [{\"nick\": \"y\", \"address\": \"sip:y@t\"}]},"
         " {\"category\": \"Empty\"}]");
    buddylist_add("z", "sip:z@t", "A");
    EXPECT_EQ(dump(), "A(gtk-no)[x sip:x@t off Offline gtk-no -1;z sip:z@t off - gtk-no -1;]"
                      "A(gtk-no)[y sip:y@t off Offline gtk-no -1;]Empty(gtk-no)[]");
}

TEST_F(FriendsUi, RemovingTheLastFriendRemovesItsCategory)
{
    load(two_categories);
    GtkTreeIter row;
    ASSERT_TRUE(friend_tree::find_friend("ann", &row));
    buddylist_del(&row);
    EXPECT_EQ(dump(), "Work(gtk-no)[bob sip:bob@b.test off Offline gtk-no -1;]"
                      "Family(gtk-no)[cy sip:cy@c.test off Offline gtk-no -1;]");
    ASSERT_TRUE(friend_tree::find_friend("cy", &row));
    buddylist_del(&row);
    EXPECT_EQ(dump(), "Work(gtk-no)[bob sip:bob@b.test off Offline gtk-no -1;]");
}

TEST_F(FriendsUi, CategoryShowsOnlineWhileOneFriendWasLastReportedOnline)
{
    load(two_categories);
    GtkTreeIter ann, bob;
    ASSERT_TRUE(friend_tree::find_friend("ann", &ann));
    ASSERT_TRUE(friend_tree::find_friend("bob", &bob));
    struct report {
        GtkTreeIter *row;
        int online;
        const char *text;
        const char *expected;
    } reports[] = {
        {&ann, 1, "At my desk",
         "Work(gtk-yes)[ann sip:ann@a.test on At my desk gtk-yes -1;bob sip:bob@b.test off Offline gtk-no -1;]"},
        {&bob, 1, "Online",
         "Work(gtk-yes)[ann sip:ann@a.test on At my desk gtk-yes -1;bob sip:bob@b.test on Online gtk-yes -1;]"},
        {&ann, 0, "Offline",
         "Work(gtk-yes)[ann sip:ann@a.test off Offline gtk-no -1;bob sip:bob@b.test on Online gtk-yes -1;]"},
        {&bob, 0, "?",
         "Work(gtk-no)[ann sip:ann@a.test off Offline gtk-no -1;bob sip:bob@b.test off ? gtk-no -1;]"},
    };
    for (const report &r : reports) {
        buddyview_set_online_status(r.row, r.online, r.text);
        EXPECT_EQ(dump().substr(0, dump().find("Family")), r.expected) << r.text;
    }
}

TEST_F(FriendsUi, RefreshSkipsUnsubscribedFriendsAndSubscribingWithoutEngineGivesMinusOne)
{
    load(two_categories);
    buddylist_register_all();
    EXPECT_EQ(printed.text(), "Connecting presence: sip:ann@a.test\n"
                              "Connecting presence: sip:bob@b.test\n"
                              "Connecting presence: sip:cy@c.test\n");
    size_t before = printed.text().size();
    on_refresh_presence_clicked(nullptr, nullptr);
    EXPECT_FALSE(buddylist_refresh_presence(nullptr));
    EXPECT_EQ(printed.text().substr(before), "");
    EXPECT_EQ(dump().find(" id;"), std::string::npos);
}

TEST_F(FriendsUi, AddButtonAsksAgainUntilEveryFieldIsFilled)
{
    gtk_entry_set_text(tolvo_state->addbuddy_nickname, "old");
    gtk_entry_set_text(tolvo_state->addbuddy_category, "Kept");
    ui_script script;
    script.then(tolvo_state->addbuddy_dialog,
                [](GtkDialog *dialog) {
                    // Nick and address start empty, the category keeps its text.
                    EXPECT_STREQ(gtk_entry_get_text(tolvo_state->addbuddy_nickname), "");
                    EXPECT_STREQ(category_entry(), "Kept");
                    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(tolvo_state->addbuddy_nickname)));
                    gtk_entry_set_text(tolvo_state->addbuddy_nickname, "  ann ");
                    gtk_entry_set_text(tolvo_state->addbuddy_address, " \t ");
                    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
                })
        .then(tolvo_state->error_dialog, ui_script::respond(GTK_RESPONSE_CLOSE))
        .then(tolvo_state->addbuddy_dialog,
              [](GtkDialog *dialog) {
                  // The entries as the user left them.
                  EXPECT_STREQ(gtk_entry_get_text(tolvo_state->addbuddy_nickname), "  ann ");
                  gtk_entry_set_text(tolvo_state->addbuddy_address, " sip:ann@a.test\n");
                  gtk_dialog_response(dialog, GTK_RESPONSE_OK);
              });
    on_add_buddy_clicked(nullptr, nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected.empty());
    ASSERT_EQ(script.seen.size(), 3u);
    EXPECT_EQ(script.seen[0], "Add Friend");
    EXPECT_EQ(script.seen[1].substr(script.seen[1].find(": ")), ": All fields must be filled-in.");
    EXPECT_EQ(dump(), "Kept(-)[ann sip:ann@a.test off - gtk-no -1;]");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->addbuddy_dialog)));
}

TEST_F(FriendsUi, AddButtonCancelledChangesNothing)
{
    for (int response : {int(GTK_RESPONSE_CANCEL), 0, int(GTK_RESPONSE_DELETE_EVENT)}) {
        ui_script script;
        script.then(tolvo_state->addbuddy_dialog, [response](GtkDialog *dialog) {
            gtk_entry_set_text(tolvo_state->addbuddy_nickname, "n");
            gtk_entry_set_text(tolvo_state->addbuddy_address, "sip:n@t");
            gtk_entry_set_text(tolvo_state->addbuddy_category, "C");
            gtk_dialog_response(dialog, response);
        });
        on_add_buddy_clicked(nullptr, nullptr);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(dump(), "") << response;
    }
}

TEST_F(FriendsUi, EditAndRemoveWithoutAFriendSelectedShowAnError)
{
    load(two_categories);
    GtkTreeIter category;
    gtk_tree_model_get_iter_first(GTK_TREE_MODEL(tolvo_state->buddytree), &category);
    using handler = void (*)(GtkToolButton *, gpointer);
    for (handler click : {handler(on_edit_buddy_clicked), handler(on_remove_buddy_clicked)}) {
        for (GtkTreeIter *selected : {(GtkTreeIter *)nullptr, &category}) {
            friend_tree::select_row(selected);
            ui_script script;
            script.then(tolvo_state->error_dialog, ui_script::respond(GTK_RESPONSE_CLOSE));
            click(nullptr, nullptr);
            EXPECT_TRUE(script.done());
            ASSERT_EQ(script.seen.size(), 1u);
            EXPECT_NE(script.seen[0].find(": Choose a friend from the list first."), std::string::npos);
        }
    }
    EXPECT_EQ(dump().find("Work(gtk-no)[ann"), 0u);
}

TEST_F(FriendsUi, EditingTheOnlyFriendOfACategoryMovesItToTheEnd)
{
    load("[{\"category\": \"Solo\", \"buddies\": [{\"nick\": \"ann\", \"address\": \"sip:ann@a\"}]},"
         " {\"category\": \"Other\", \"buddies\": [{\"nick\": \"bob\", \"address\": \"sip:bob@b\"}]}]");
    select("ann");
    ui_script script;
    script.then(tolvo_state->addbuddy_dialog, [](GtkDialog *dialog) {
        EXPECT_STREQ(gtk_entry_get_text(tolvo_state->addbuddy_nickname), "ann");
        EXPECT_STREQ(gtk_entry_get_text(tolvo_state->addbuddy_address), "sip:ann@a");
        EXPECT_STREQ(category_entry(), "Solo");
        gtk_dialog_response(dialog, GTK_RESPONSE_OK);
    });
    on_edit_buddy_clicked(nullptr, nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(dump(), "Other(gtk-no)[bob sip:bob@b off Offline gtk-no -1;]"
                      "Solo(-)[ann sip:ann@a off - gtk-no -1;]");

    // A changed friend, moved to an existing category; an empty field first.
    select("bob");
    ui_script again;
    again.then(tolvo_state->addbuddy_dialog, fill("bob", "", "Solo"))
        .then(tolvo_state->error_dialog, ui_script::respond(GTK_RESPONSE_CLOSE))
        .then(tolvo_state->addbuddy_dialog, fill("rob", "sip:rob@b", "Solo"));
    on_edit_buddy_clicked(nullptr, nullptr);
    EXPECT_TRUE(again.done());
    EXPECT_EQ(dump(), "Solo(-)[ann sip:ann@a off - gtk-no -1;rob sip:rob@b off - gtk-no -1;]");

    // Cancelled: nothing changes.
    select("ann");
    ui_script cancelled;
    cancelled.then(tolvo_state->addbuddy_dialog, ui_script::respond(GTK_RESPONSE_CANCEL));
    on_edit_buddy_clicked(nullptr, nullptr);
    EXPECT_EQ(dump(), "Solo(-)[ann sip:ann@a off - gtk-no -1;rob sip:rob@b off - gtk-no -1;]");
}

TEST_F(FriendsUi, RemoveAsksWithTheNickNameAndRemovesOnYesOnly)
{
    load(two_categories);
    struct answer {
        int response;
        bool removed;
    } answers[] = {{GTK_RESPONSE_NO, false}, {GTK_RESPONSE_DELETE_EVENT, false},
                   {GTK_RESPONSE_YES, true}};
    for (const answer &a : answers) {
        select("bob");
        ui_script script;
        script.then(tolvo_state->confirm_dialog, ui_script::respond(a.response));
        on_remove_buddy_clicked(nullptr, nullptr);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0], "Confirm: Removing <bob> from friend list.");
        GtkTreeIter row;
        EXPECT_EQ(friend_tree::find_friend("bob", &row), !a.removed) << a.response;
    }
}

TEST_F(FriendsUi, ViewShowsTheTreeColumns)
{
    load(two_categories);
    GtkTreeView *view = tolvo_state->buddylistview;
    EXPECT_EQ(gtk_tree_view_get_model(view), GTK_TREE_MODEL(tolvo_state->buddytree));
    EXPECT_EQ(gtk_tree_view_get_tooltip_column(view), BUDDY_ADDRESS);
    EXPECT_EQ(gtk_tree_view_get_search_column(view), BUDDY_NICKNAME);
    const char *titles[] = {"Nick name", "Online", "Status"};
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, i)), titles[i]);
}

} // namespace
