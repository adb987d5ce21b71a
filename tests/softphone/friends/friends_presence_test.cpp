// The friend tree against the engine running in the test process: friends are
// subscribed, presence reports change their rows, removal ends them.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string.h>

#include <thread>

#include "backend_buddies.h"
#include "buddylist.h"
#include "friend_tree.h"
#include "handlers.h"
#include "real_ui.h"
#include "test_engine.h"

namespace {

using friend_tree::dump;

// Runs the friend tree against one live engine that subscribes to its own address, so presence
// reports arrive without a second party. Adding a friend stores pjsua's buddy number in its row; a
// later report uses that number to find the row and change its status. Reports need the GDK lock,
// which the test thread holds, so they get through while pump_until or pump_for runs the main
// loop. The engine is shared by all tests here, and each test resumes it, builds its own tree and
// pauses it again.
test_engine engine;

// Registers during static initialisation, after engine above has been constructed. GoogleTest owns
// the environment object, and the variable exists only to make the call happen.
const auto *environment = ::testing::AddGlobalTestEnvironment(new test_engine_environment(engine));

// The address in self is the engine's URI without its first and last characters.
struct FriendsPresence : ::testing::Test {
    print_capture printed;
    // The engine's own address: it answers its own subscription.
    std::string self = engine.uri().substr(1, engine.uri().size() - 2);

    void SetUp() override
    {
        // The tree has to exist before the engine resumes, since reports write to it.
        ASSERT_TRUE(build_real_ui());
        engine_resume();
    }
    void TearDown() override
    {
        // No report may find a row of this test's tree later.
        GtkTreeModel *model = GTK_TREE_MODEL(tolvo_state->buddytree);
        GtkTreeIter category, row;
        // Starts again from the first category after every removal, so no iterator is used once
        // its row is gone. A category is removed when it has no friends left.
        while (gtk_tree_model_get_iter_first(model, &category)) {
            if (gtk_tree_model_iter_children(model, &row, &category))
                buddylist_del(&row);
            else
                gtk_tree_store_remove(tolvo_state->buddytree, &category);
        }
        // The engine is paused before the widgets that its reports change are destroyed.
        engine_pause();
        destroy_real_ui();
    }

    // Also false when no such friend exists, so a false result does not prove that the row is
    // there.
    static bool online(const char *nick)
    {
        GtkTreeIter row;
        gboolean status = FALSE;
        if (friend_tree::find_friend(nick, &row))
            gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->buddytree), &row, BUDDY_STATUS, &status, -1);
        return status;
    }
    // The lines of the console output that start with prefix.
    std::string lines_starting(const char *prefix)
    {
        std::string lines, all = printed.text();
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            // Moves past the line break, or to the end of the text if the last line has none. For
            // "a\nbc" the ends are 2 and 4.
            end = end == std::string::npos ? all.size() : end + 1;
            if (all.compare(at, strlen(prefix), prefix) == 0)
                lines += all.substr(at, end - at);
            at = end;
        }
        return lines;
    }

    static int id_of(const char *nick)
    {
        GtkTreeIter row;
        // Stays -2 if there is no such row, which keeps a missing friend apart from one that is
        // listed but unsubscribed, whose number is -1.
        int id = -2;
        if (friend_tree::find_friend(nick, &row))
            gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->buddytree), &row, BUDDY_ID, &id, -1);
        return id;
    }
};

TEST_F(FriendsPresence, FriendIsSubscribedAndShownOnline)
{
    buddylist_add("me", self.c_str(), "Self");
    EXPECT_GE(id_of("me"), 0);
    ASSERT_TRUE(pump_until([] { return online("me"); })) << dump() << printed.text();
    EXPECT_EQ(dump(), "Self(gtk-yes)[me " + self + " on Online gtk-yes id;]");
    EXPECT_NE(printed.text().find("buddy: " + self + ", status: Online, 1\n"), std::string::npos)
        << printed.text();
}

TEST_F(FriendsPresence, StartUpSubscribesAllAndRefreshSkipsRefusedAddresses)
{
    std::string json = "[{\"category\": \"C\", \"buddies\": [{\"nick\": \"bad\", \"address\": "
                       "\"not an address\"}, {\"nick\": \"me\", \"address\": \"" + self + "\"}]}]";
    cJSON *categories = cJSON_Parse(json.c_str());
    // Loading only fills the tree; the subscriptions begin with buddylist_register_all below.
    load_buddies(categories);
    cJSON_Delete(categories);
    buddylist_register_all();
    EXPECT_NE(printed.text().find("Connecting presence: not an address\nConnecting presence: " +
                                  self + "\n"),
              std::string::npos);
    EXPECT_EQ(id_of("bad"), -1);
    EXPECT_GE(id_of("me"), 0);
    ASSERT_TRUE(pump_until([] { return online("me"); })) << dump();
    printed.clear();
    on_refresh_presence_clicked(nullptr, nullptr);
    EXPECT_EQ(lines_starting("Refreshing"), "Refreshing: " + self + "\n");
    // The refused friend can be removed normally.
    GtkTreeIter row;
    ASSERT_TRUE(friend_tree::find_friend("bad", &row));
    buddylist_del(&row);
    EXPECT_EQ(dump(), "C(gtk-yes)[me " + self + " on Online gtk-yes id;]");
}

TEST_F(FriendsPresence, RemovalEndsTheSubscriptionAndLaterReportsChangeNothing)
{
    buddylist_add("me", self.c_str(), "Self");
    // Two friends may share an address. Each has its own subscription, so removing one must leave
    // the other online.
    buddylist_add("other", self.c_str(), "Self");
    // Read now, because the number cannot be looked up once the row is gone.
    int id = id_of("me");
    ASSERT_TRUE(pump_until([] { return online("me") && online("other"); }));

    // A report for "me" that waits for the GDK lock while the row goes.
    std::thread report([id] { backend_on_buddy_state_change(id); });
    // This thread keeps the GDK lock while it sleeps, giving the report time to reach the lock and
    // wait there.
    g_usleep(200 * 1000);
    GtkTreeIter row;
    ASSERT_TRUE(friend_tree::find_friend("me", &row));
    buddylist_del(&row);
    EXPECT_FALSE(pjsua_buddy_is_valid(id));
    // The report needs the lock to finish, so joining while still holding it would never return.
    gdk_threads_leave();
    report.join();
    gdk_threads_enter();
    backend_on_buddy_state_change(id);
    EXPECT_EQ(dump(), "Self(gtk-yes)[other " + self + " on Online gtk-yes id;]");
}

TEST_F(FriendsPresence, FriendsBeyondPjsuasLimitStayUnsubscribed)
{
    // A closed port: the subscriptions fail, which is all this needs.
    for (int i = 0; i < PJSUA_MAX_BUDDIES + 1; i++) {
        // Adds one friend more than the limit. The checks below expect 256 to be accepted, f0 to
        // f255, and f256 to be listed without a subscription.
        std::string nick = "f" + std::to_string(i);
        buddylist_add(nick.c_str(), "sip:nobody@127.0.0.1:9", "Many");
    }
    EXPECT_GE(id_of("f255"), 0);
    EXPECT_EQ(id_of("f256"), -1);
    GtkTreeIter row;
    ASSERT_TRUE(friend_tree::find_friend("f0", &row));
    // Removing a subscribed friend frees its place, which the next one added can take.
    buddylist_del(&row);
    buddylist_add("again", "sip:nobody@127.0.0.1:9", "Many");
    EXPECT_GE(id_of("again"), 0);
}

TEST_F(FriendsPresence, NoReportIsShownOnceTheEngineQuits)
{
    buddylist_add("me", self.c_str(), "Self");
    ASSERT_TRUE(pump_until([] { return online("me"); }));
    GtkTreeIter row;
    ASSERT_TRUE(friend_tree::find_friend("me", &row));
    // Gives the row a state that a processed report would overwrite, so an ignored report can be
    // recognised.
    buddyview_set_online_status(&row, 0, "stale");
    backend_state->quitting = 1;
    pump_for(100); // a report under way ends first
    printed.clear();
    backend_on_buddy_state_change(id_of("me"));
    // Reset at once, because the tests that follow use the same engine.
    backend_state->quitting = 0;
    EXPECT_EQ(printed.text(), "");
    EXPECT_NE(dump().find(" off stale gtk-no"), std::string::npos);
}

} // namespace
