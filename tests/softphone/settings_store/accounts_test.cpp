// The account list and its active-account rules, and the JSON form of an
// account.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts.h"
#include "settings_values.h"

namespace {

// The list and active_account are globals of the code under test, so they are emptied before and
// after each test; otherwise accounts would leak from one into the next.
struct AccountList : ::testing::Test {
    void SetUp() override { accounts_free_all(); }
    void TearDown() override { accounts_free_all(); }

    // Loads "accounts" from a JSON array text.
    void load(const char *json)
    {
        cJSON *array = cJSON_Parse(json);
        ASSERT_NE(array, nullptr) << json;
        load_accounts(array);
        // The JSON tree is freed right after loading, so the accounts must hold copies of their
        // texts and no pointers into it.
        cJSON_Delete(array);
    }

    // "name:flag" for every account, and "*" on the active one.
    static std::string summary()
    {
        // Flag and star are shown separately because they can differ: the flag is the account's
        // own field, the star marks where active_account points. "A:1 B:1*" has two flags but one
        // active account.
        std::string text;
        for (account_details *a = accounts; a; a = a->next) {
            if (!text.empty())
                text += " ";
            text += std::string(a->name) + ":" + std::to_string(a->active);
            if (a == active_account)
                text += "*";
        }
        return text;
    }

    // Gives null when the list is shorter than i + 1, which the callers check or avoid.
    static account_details *nth(int i)
    {
        account_details *a = accounts;
        while (a && i-- > 0)
            a = a->next;
        return a;
    }

    static std::string saved()
    {
        cJSON *array = cJSON_CreateArray();
        save_accounts(array);
        char *text = cJSON_PrintUnformatted(array);
        // Copied before the free, since cJSON hands the printed text over to the caller.
        std::string result = text;
        free(text);
        cJSON_Delete(array);
        return result;
    }
};

TEST_F(AccountList, LoadChoosesTheLastFlaggedOrTheFirst)
{
    // With no flag set, the first account becomes active and its flag turns 1. JSON true counts as
    // set, the string "1" does not. Numbers lose their fraction first: -0.5 gives 0, and 2.9 gives
    // 2, which is stored as 1.
    struct {
        const char *json;
        const char *expected;
    } cases[] = {
        {R"([{"name":"A","active":0},{"name":"B","active":1},{"name":"C","active":1}])",
         "A:0 B:1 C:1*"},
        {R"([{"name":"A","active":0},{"name":"B","active":0}])", "A:1* B:0"},
        {R"([{"name":"A"},{"name":"B","active":true},{"name":"C","active":"1"}])",
         "A:0 B:1* C:0"},
        {R"([{"name":"A","active":-0.5},{"name":"B","active":2.9}])", "A:0 B:1*"},
        {R"([])", ""},
        {R"("not an array")", ""},
        {R"({"name":"an object is no array"})", ""},
    };
    for (const auto &c : cases) {
        accounts_free_all();
        load(c.json);
        EXPECT_EQ(summary(), c.expected) << c.json;
        // Holds for every case: there is an active account exactly when the list is not empty.
        EXPECT_EQ(active_account == nullptr, accounts == nullptr) << c.json;
    }
}

TEST_F(AccountList, AccountFieldsFollowTheReadingRules)
{
    // Keys match without regard to case, and a value that is not a string reads as empty. The bare
    // 42 still makes an account, so positions in the list follow the array.
    load(R"([{"NAME":"n","Sip-Url":"sip:me@example.net","registrar":5,"realm":null,
             "user":"u","user":"second","password":"p\"w","use-srtp":2,"active":1},
             42])");
    account_details *a = nth(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "n");
    EXPECT_STREQ(a->sip_url, "sip:me@example.net");
    EXPECT_STREQ(a->registrar, "");
    EXPECT_STREQ(a->realm, "");
    EXPECT_STREQ(a->user, "u"); // the first of two equal keys
    EXPECT_STREQ(a->password, "p\"w");
    EXPECT_STREQ(a->proxy, ""); // missing
    // Kept as 2, unlike the active flag, which is reduced to 0 or 1.
    EXPECT_EQ(a->use_srtp, 2);

    account_details *b = nth(1); // not an object: all empty, flags 0
    ASSERT_NE(b, nullptr);
    for (char *text : {b->name, b->sip_url, b->registrar, b->realm, b->user, b->password,
                       b->proxy}) {
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(b->use_srtp, 0);
    EXPECT_EQ(b->active, 0);
}

TEST_F(AccountList, SaveWritesNineMembersInOrder)
{
    load(R"([{"name":"A","sip-url":"s","registrar":"r","realm":"*","user":"u",
             "password":"p","use-srtp":2,"active":1},{"name":"B"}])");
    // B had nothing but a name, yet all nine members are written for it. Note that proxy stands
    // between use-srtp and active.
    EXPECT_EQ(saved(),
              R"([{"name":"A","sip-url":"s","registrar":"r","realm":"*","user":"u",)"
              R"("password":"p","use-srtp":2,"proxy":"","active":1},)"
              R"({"name":"B","sip-url":"","registrar":"","realm":"","user":"",)"
              R"("password":"","use-srtp":0,"proxy":"","active":0}])");
}

TEST_F(AccountList, AddAppendsNewAccount)
{
    account_details *first = add_account();
    // The first account of an empty list becomes active at once, though its flag is still 0; a
    // second one does not take over.
    EXPECT_EQ(active_account, first);
    EXPECT_EQ(summary(), "New account:0*"); // the editor sets the flag
    account_details *second = add_account();
    EXPECT_EQ(summary(), "New account:0* New account:0");
    // Compares addresses, not texts: each account needs its own buffer, as its texts are replaced
    // and freed separately.
    EXPECT_NE(second->password, first->password);
    EXPECT_STREQ(second->password, "");
    EXPECT_STREQ(second->proxy, "");
}

TEST_F(AccountList, RemoveKeepsOneActiveAccount)
{
    // Removing the active B hands over to C, which follows it, and sets C's flag. Removing an
    // inactive neighbour changes nothing for B.
    struct {
        int remove; // index in A, B, C with B active
        const char *expected;
    } cases[] = {
        {1, "A:0 C:1*"},
        {0, "B:1* C:0"},
        {2, "A:0 B:1*"},
    };
    for (const auto &c : cases) {
        accounts_free_all();
        load(R"([{"name":"A"},{"name":"B","active":1},{"name":"C"}])");
        remove_account(nth(c.remove));
        EXPECT_EQ(summary(), c.expected) << "removing " << c.remove;
    }

    accounts_free_all();
    load(R"([{"name":"A"},{"name":"B"},{"name":"C","active":1}])");
    remove_account(nth(2)); // the active last one: the first takes over
    EXPECT_EQ(summary(), "A:1* B:0");
    remove_account(nth(0));
    EXPECT_EQ(summary(), "B:1*");
    remove_account(nth(0)); // the only account stays
    EXPECT_EQ(summary(), "B:1*");
    // A null account is ignored.
    remove_account(nullptr);
    EXPECT_EQ(summary(), "B:1*");
}

TEST_F(AccountList, UpdateAppliesTheActiveRules)
{
    // Which account is active after loading matters here: the last flagged one. In the last case
    // that is C, so A is inactive in spite of its flag, and storing it with 0 leaves B and C as
    // they were.
    struct {
        const char *file;
        int record;
        int active;
        const char *expected;
    } cases[] = {
        // Storing the active first account inactive keeps it active, flag 1.
        {R"([{"name":"A","active":1},{"name":"B"}])", 0, 0, "X:1* B:0"},
        // Storing a later active account inactive hands over to the first.
        {R"([{"name":"A"},{"name":"B","active":1}])", 1, 0, "A:1* X:0"},
        // Making an account active clears every other flag, the file's too.
        {R"([{"name":"A","active":1},{"name":"B","active":1},{"name":"C"}])", 2, 1,
         "A:0 B:0 X:1*"},
        // Keeping the active account active touches no other flag.
        {R"([{"name":"A","active":1},{"name":"B","active":1}])", 1, 1, "A:1 X:1*"},
        // An inactive account stored inactive only loses its own flag.
        {R"([{"name":"A","active":1},{"name":"B","active":1},{"name":"C","active":1}])", 0, 0,
         "X:0 B:1 C:1*"},
    };
    for (const auto &c : cases) {
        accounts_free_all();
        load(c.file);
        // The new name X shows in the summary which record was stored.
        update_account_details(nth(c.record), "X", "sip:x@example.net", "", "", "", "", "", 0,
                               c.active);
        EXPECT_EQ(summary(), c.expected) << c.file << " record " << c.record;
    }
}

TEST_F(AccountList, UpdateCopiesTextsAndStoresNullAsEmpty)
{
    account_details *a = add_account();
    update_account_details(a, "n", nullptr, "r", nullptr, "u", "p", nullptr, 1, 1);
    EXPECT_STREQ(a->name, "n");
    EXPECT_STREQ(a->sip_url, "");
    EXPECT_STREQ(a->realm, "");
    EXPECT_STREQ(a->proxy, "");
    EXPECT_EQ(a->use_srtp, 1);
    // Its own texts as arguments.
    update_account_details(a, a->name, a->sip_url, a->registrar, a->realm, a->user,
                           a->password, a->proxy, 0, 1);
    // The arguments were the account's own stored pointers. The texts survive only if the new
    // copies are made before the old ones are freed.
    EXPECT_STREQ(a->name, "n");
    EXPECT_STREQ(a->registrar, "r");
    // A null record changes nothing, not even the active account.
    update_account_details(nullptr, "n", "", "", "", "", "", "", 0, 1);
    EXPECT_EQ(summary(), "n:1*");
}

} // namespace
