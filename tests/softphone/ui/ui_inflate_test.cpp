// Unpacking of compressed UI definitions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "main_ui_size.h"
#include "ui_definition.h"

namespace {

// window_bits 15 + 16 gives a gzip stream, 15 a zlib stream.
std::vector<unsigned char> compress_text(const std::string &text, int window_bits)
{
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // A single deflate call with Z_FINISH returns Z_STREAM_END only when the whole stream fits in
    // the output, so the buffer is sized from deflateBound, which needs the initialised stream to
    // account for its settings.
    std::vector<unsigned char> out(deflateBound(&stream, text.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = text.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trimming the slack matters to tests that cut or alter bytes counted from the end: those must
    // be real stream bytes.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const std::string sample = [] {
    std::string s = "<interface>\n";
    for (int i = 0; i < 200; i++)
        s += "  <object class=\"GtkLabel\" id=\"label" + std::to_string(i) + "\"/>\n";
    return s + "</interface>\n";
}();

// Turns a null result into "(none)", a text no sample equals, so refusal and success can both be
// checked with one string comparison. The text is copied before it is freed, and g_free accepts
// null.
std::string inflated(const std::vector<unsigned char> &stream, size_t capacity)
{
    char *text = ui_inflate(stream.data(), stream.size(), capacity);
    std::string result = text ? text : "(none)";
    g_free(text);
    return result;
}

} // namespace

TEST(UiInflate, GzipAndZlibStreamsInflateFollowedByZeros)
{
    for (int bits : {15 + 16, 15}) {
        auto stream = compress_text(sample, bits);
        char *text = ui_inflate(stream.data(), stream.size(), sample.size() + 16);
        ASSERT_NE(text, nullptr) << "window bits " << bits;
        EXPECT_EQ(std::string(text), sample);
        // The capacity is 16 bytes larger than the text, and the whole remainder must be zero, not
        // just the first byte after it.
        for (size_t i = sample.size(); i < sample.size() + 16; i++)
            EXPECT_EQ(text[i], '\0');
        g_free(text);
    }
}

TEST(UiInflate, DamagedStreamsAreRefused)
{
    auto stream = compress_text(sample, 15 + 16);
    struct Case {
        const char *name;
        std::vector<unsigned char> data;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated to half", {stream.begin(), stream.begin() + stream.size() / 2}});
    // Only the gzip trailer is incomplete here; the compressed data itself is whole, so producing
    // all the text is not enough to be accepted.
    cases.push_back({"last byte missing", {stream.begin(), stream.end() - 1}});
    auto corrupted = stream;
    for (size_t i = corrupted.size() / 2; i < corrupted.size() / 2 + 8; i++)
        corrupted[i] ^= 0x5a;
    cases.push_back({"corrupted in the middle", corrupted});
    auto bad_crc = stream;
    // A gzip stream ends with a 4-byte CRC and a 4-byte length, so size - 6 is the third CRC byte.
    // The data and length stay valid.
    bad_crc[bad_crc.size() - 6] ^= 0x01;
    cases.push_back({"wrong checksum", bad_crc});
    cases.push_back({"not compressed", {sample.begin(), sample.end()}});
    cases.push_back({"empty", {}});
    for (const auto &c : cases)
        EXPECT_EQ(inflated(c.data, sample.size() + 16), "(none)") << c.name;
}

TEST(UiInflate, TextMustFitWithATerminatingZero)
{
    auto stream = compress_text(sample, 15 + 16);
    // Capacity counts the terminating zero: for N bytes of text, N - 1 and N are refused and N + 1
    // is the smallest that works.
    EXPECT_EQ(inflated(stream, sample.size() - 1), "(none)");
    EXPECT_EQ(inflated(stream, sample.size()), "(none)");
    EXPECT_EQ(inflated(stream, sample.size() + 1), sample);
}

TEST(UiInflate, EmbeddedDefinitionMatchesItsBuildTimeSize)
{
    char *text = ui_inflate(MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH, MAIN_GUI_GLADE_INFLATED_SIZE + 16);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(strlen(text), MAIN_GUI_GLADE_INFLATED_SIZE);
    EXPECT_EQ(memcmp(MAIN_GUI_GLADE, "\x1f\x8b", 2), 0) << "a gzip stream";
    g_free(text);
}

namespace {

struct Logged {
    std::string domain;
    GLogLevelFlags level;
    std::string message;
};

// Masking drops flags such as the fatal bit, so tests can compare the level for equality. A null
// domain is stored as an empty string.
void collect_log(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
{
    static_cast<std::vector<Logged> *>(data)->push_back(
        {domain ? domain : "", GLogLevelFlags(level & G_LOG_LEVEL_MASK), message});
}

std::vector<Logged> load_logs(const std::vector<unsigned char> &stream, size_t capacity,
                              gboolean *loaded)
{
    std::vector<Logged> logs;
    GLogFunc old = g_log_set_default_handler(collect_log, &logs);
    GtkBuilder *builder = gtk_builder_new();
    *loaded = ui_load_definition(builder, stream.data(), stream.size(), capacity);
    g_object_unref(builder);
    // The handler holds a pointer to the local vector, so it must be replaced before returning.
    // Releasing the builder first lets its messages be collected too.
    g_log_set_default_handler(old, NULL);
    return logs;
}

} // namespace

TEST(UiLoad, FailuresAreLoggedAsWarnings)
{
    // Starts as TRUE so that the later FALSE must come from the load.
    gboolean loaded = TRUE;
    auto stream = compress_text(sample, 15 + 16);
    std::vector<unsigned char> truncated(stream.begin(), stream.begin() + stream.size() / 2);
    auto logs = load_logs(truncated, sample.size() + 16, &loaded);
    EXPECT_FALSE(loaded);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].domain, "");
    EXPECT_EQ(logs[0].level, G_LOG_LEVEL_WARNING);
    EXPECT_EQ(logs[0].message, "Unable to decompress UI.\n");

    // This stream inflates correctly, so the failure comes from building the unknown class, and
    // the warning must name it.
    std::string bad = "<interface><object class=\"GtkNoSuchWidget\" id=\"x\"/></interface>";
    logs = load_logs(compress_text(bad, 15 + 16), bad.size() + 16, &loaded);
    EXPECT_FALSE(loaded);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, G_LOG_LEVEL_WARNING);
    EXPECT_NE(logs[0].message.find("GtkNoSuchWidget"), std::string::npos) << logs[0].message;

    logs = load_logs(compress_text(sample, 15 + 16), sample.size() + 16, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(logs.empty());
}
