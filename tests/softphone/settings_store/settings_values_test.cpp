// Readers of JSON values, trimming and the time stamp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "settings_values.h"
#include "ui_helpers.h"

namespace {

// Parses {"v": <value>} and hands the member to the reader.
struct Value {
    // Owned by this struct and null when the text does not parse, which cJSON_Delete accepts. A
    // copied Value would delete the same tree twice, so pass it by reference.
    cJSON *root;
    explicit Value(const char *json)
    {
        std::string text = std::string("{\"v\": ") + json + "}";
        root = cJSON_Parse(text.c_str());
    }
    ~Value() { cJSON_Delete(root); }
    // The returned item belongs to root and is valid only while this Value lives.
    const cJSON *get() const { return json_member(root, "v"); }
};

TEST(ValueReaders, FlagsAndIndexes)
{
    // Fractions are cut towards zero (2.9 gives 2, -2.9 gives -2), and numbers beyond int stop at
    // its limits, so 3000000000 gives INT_MAX. Text is not converted: the string "1" reads as 0.
    struct {
        const char *json;
        int expected;
    } cases[] = {
        {"0", 0},           {"1", 1},          {"7", 7},         {"2.9", 2},
        {"-2.9", -2},       {"-1", -1},        {"true", 1},      {"false", 0},
        {"\"1\"", 0},       {"null", 0},       {"[1]", 0},       {"{\"a\": 1}", 0},
        {"1e300", INT_MAX}, {"-1e300", INT_MIN}, {"3000000000", INT_MAX},
    };
    for (const auto &c : cases) {
        Value v(c.json);
        ASSERT_NE(v.root, nullptr) << c.json;
        EXPECT_EQ(json_flag_value(v.get()), c.expected) << c.json;
    }
    EXPECT_EQ(json_flag_value(nullptr), 0);
}

TEST(ValueReaders, FullNumbers)
{
    // Unlike the flag reader, this one takes numbers only: true gives 0 here but 1 there.
    struct {
        const char *json;
        double expected;
    } cases[] = {
        {"4", 4.0},   {"7.5", 7.5},  {"-3.25", -3.25}, {"9", 9.0},
        {"\"3\"", 0}, {"true", 0},   {"null", 0},      {"[]", 0},
    };
    for (const auto &c : cases) {
        Value v(c.json);
        EXPECT_DOUBLE_EQ(json_number_value(v.get()), c.expected) << c.json;
    }
}

TEST(ValueReaders, Strings)
{
    struct {
        const char *json;
        const char *text; // null: no string
    } cases[] = {
        {"\"\"", ""},
        {"\"a b\"", "a b"},
        {"\"\\u00e9\\n\\\"\"", "\xc3\xa9\n\""},
        {"5", nullptr},
        {"null", nullptr},
        {"true", nullptr},
        {"[\"x\"]", nullptr},
    };
    for (const auto &c : cases) {
        Value v(c.json);
        // This text lies inside the parsed tree, so it is not freed here.
        const char *text = json_string_value(v.get());
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.json;
        else
            EXPECT_EQ(text, nullptr) << c.json;
        // json_member_text turns a missing string into an empty one, so callers can use the result
        // without a null check. The null object after the loop follows the same rule.
        EXPECT_STREQ(json_member_text(v.root, "v"), c.text ? c.text : "") << c.json;
    }
    EXPECT_STREQ(json_member_text(nullptr, "v"), "");
}

TEST(ValueReaders, MembersByKeyWithoutCaseFirstWins)
{
    // cJSON keeps both members although their keys differ only in case. The lookup must stop at
    // the first, whichever spelling is asked for.
    cJSON *root = cJSON_Parse(R"({"Ring-Command":"first","ring-command":"second","x":1})");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(json_string_value(json_member(root, "ring-command")), "first");
    EXPECT_STREQ(json_string_value(json_member(root, "RING-COMMAND")), "first");
    // The whole key has to match; the beginning of one is not enough.
    EXPECT_EQ(json_member(root, "ring"), nullptr);
    cJSON_Delete(root);

    // Arrays and plain values have no members.
    for (const char *json : {R"([{"x":1}])", "\"x\"", "1"}) {
        cJSON *other = cJSON_Parse(json);
        EXPECT_EQ(json_member(other, "x"), nullptr) << json;
        cJSON_Delete(other);
    }
}

TEST(Trimming, RemovesAsciiWhiteSpaceAtBothEnds)
{
    struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"sip:a@example.net", "sip:a@example.net"},
        {" \t\n\v\f\rsip:a@example.net \t\n\v\f\r", "sip:a@example.net"},
        {"  inner  blanks stay  ", "inner  blanks stay"},
        {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"}, // no-break space is no ASCII blank
    };
    for (const auto &c : cases) {
        gchar *trimmed = trimmed_copy(c.text);
        EXPECT_STREQ(trimmed, c.expected) << "[" << c.text << "]";
        g_free(trimmed);
    }
    // Null also yields an allocated empty string, so every result is released with g_free.
    gchar *none = trimmed_copy(nullptr);
    EXPECT_STREQ(none, "");
    g_free(none);
}

TEST(TimeStamp, LocalTimeWithTrailingBlank)
{
    // The stamp is in local time, so the zone is fixed first; tzset makes the C library read the
    // changed TZ.
    setenv("TZ", "UTC", 1);
    tzset();
    gchar *stamp = format_time_stamp(1492524185); // 2017-04-18 14:03:05 UTC
    EXPECT_STREQ(stamp, "2017-04-18 14:03:05 ");
    EXPECT_EQ(strlen(stamp), 20u);
    g_free(stamp);

    // POSIX zones count hours west of UTC, so CET-1 lies one hour east and 14:03:05 becomes
    // 15:03:05.
    setenv("TZ", "CET-1", 1);
    tzset();
    stamp = format_time_stamp(1492524185);
    EXPECT_STREQ(stamp, "2017-04-18 15:03:05 ");
    g_free(stamp);
    unsetenv("TZ");
    tzset();

    // The current time cannot be predicted, so only the shape is checked: 19 characters of date
    // and time, then the blank at index 19.
    stamp = get_time_stamp();
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(strlen(stamp), 20u);
    EXPECT_EQ(stamp[19], ' ');
    g_free(stamp);
}

} // namespace
