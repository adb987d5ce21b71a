// The RTF writer, read back with a small RTF reader.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "rtf_reader.h"
#include "rtf_writer.h"

namespace {

// Owns one buffer per test. A test fills it with append(); read() sends it through the writer and
// back through the reader, which gives characters and formatting to compare.
struct RtfWriter : ::testing::Test {
    GtkTextBuffer *buffer = gtk_text_buffer_new(nullptr);
    ~RtfWriter() override { g_object_unref(buffer); }

    void append(const char *text, GtkTextTag *tag = nullptr, GtkTextTag *second = nullptr)
    {
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        // The tag list ends at its first null: without tags the text goes in plain, and with one
        // tag the null second ends the list.
        gtk_text_buffer_insert_with_tags(buffer, &end, text, -1, tag, second, NULL);
    }
    rtf_document read()
    {
        std::string rtf = rtf_from_text_buffer(buffer);
        for (unsigned char c : rtf)
            EXPECT_LT(c, 0x80) << rtf;
        rtf_document doc = rtf_read(rtf);
        // Not an ASSERT, since gtest allows those only in functions that return void. The test
        // therefore goes on even with an invalid document.
        EXPECT_TRUE(doc.valid) << doc.error << "\n" << rtf;
        return doc;
    }
};

TEST_F(RtfWriter, TextComesBackWithSpecialCharactersAndUnicode)
{
    const char text[] = "a\\b {c} d\te\nÄ€ 漢 \xF0\x9F\x98\x80 end\n\\par {\\b x}";
    append(text);
    rtf_document doc = read();
    EXPECT_EQ(doc.utf8(), text);
    // An empty colour also shows that the colour table has a default entry; without one the reader
    // gives "?".
    for (const rtf_char &c : doc.chars)
        EXPECT_FALSE(c.bold || c.italic || c.underline || c.strike || !c.colour.empty());
}

TEST_F(RtfWriter, EmptyBufferGivesAnEmptyDocument)
{
    rtf_document doc = read();
    EXPECT_TRUE(doc.chars.empty());
}

TEST_F(RtfWriter, TagsBecomeFormattingOfTheirRuns)
{
    // The buffer's tag table owns the tags, so they aren't released here. In GTK a tag created
    // later has the higher priority.
    GtkTextTag *blue = gtk_text_buffer_create_tag(buffer, "blue", "weight", 700, "foreground",
                                                  "#0000FF", NULL);
    GtkTextTag *red = gtk_text_buffer_create_tag(buffer, "red", "weight", 700, "foreground",
                                                 "#FF0000", NULL);
    GtkTextTag *italic = gtk_text_buffer_create_tag(buffer, "italic", "style", PANGO_STYLE_ITALIC,
                                                    "underline", PANGO_UNDERLINE_SINGLE, NULL);
    GtkTextTag *thin = gtk_text_buffer_create_tag(buffer, "thin", "weight", 400, "strikethrough",
                                                  TRUE, "foreground", "#102030", NULL);
    append("B", blue);
    append("p");
    append("R", red);
    append("I", italic);
    // thin was created after red, so its weight 400 and colour #102030 win; the order of the
    // arguments doesn't matter.
    append("T", red, thin); // the later tag wins
    append("b", blue);
    rtf_document doc = read();
    // Fatal, because the loop below indexes six characters.
    ASSERT_EQ(doc.utf8(), "BpRITb");
    struct expected {
        bool bold, italic, underline, strike;
        const char *colour;
    } runs[] = {{true, false, false, false, "#0000FF"}, {false, false, false, false, ""},
                {true, false, false, false, "#FF0000"}, {false, true, true, false, ""},
                {false, false, false, true, "#102030"}, {true, false, false, false, "#0000FF"}};
    for (size_t i = 0; i < 6; i++) {
        const rtf_char &c = doc.chars[i];
        EXPECT_EQ(c.bold, runs[i].bold) << i;
        EXPECT_EQ(c.italic, runs[i].italic) << i;
        EXPECT_EQ(c.underline, runs[i].underline) << i;
        EXPECT_EQ(c.strike, runs[i].strike) << i;
        EXPECT_EQ(c.colour, runs[i].colour) << i;
    }
    // One colour table entry per colour.
    std::string rtf = rtf_from_text_buffer(buffer);
    // Entry 0 is the empty default; 0x10, 0x20, 0x30 appear as 16, 32, 48. The second blue run
    // adds no entry.
    EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;"
                       "\\red16\\green32\\blue48;}"),
              std::string::npos)
        << rtf;
}

TEST_F(RtfWriter, ExportWritesTheFileOrReportsWhy)
{
    append("x");
    gchar *dir = g_dir_make_tmp("rtf-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    gchar *file = g_build_filename(dir, "out", NULL);
    // GLib needs this to be null before a call that may set it; a successful export leaves it null
    // for the next one.
    GError *error = nullptr;
    EXPECT_TRUE(rtf_text_buffer_export(buffer, file, &error));
    gchar *contents = nullptr;
    ASSERT_TRUE(g_file_get_contents(file, &contents, nullptr, nullptr));
    EXPECT_EQ(contents, rtf_from_text_buffer(buffer));
    g_free(contents);
    g_unlink(file);
    // The directory "no" doesn't exist, so the file can't be created.
    gchar *missing = g_build_filename(dir, "no", "out", NULL);
    EXPECT_FALSE(rtf_text_buffer_export(buffer, missing, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->message, nullptr);
    g_error_free(error);
    g_rmdir(dir);
    g_free(missing);
    g_free(file);
    g_free(dir);
}

} // namespace
