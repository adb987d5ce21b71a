// The console: text from the network reaches the terminal without control
// sequences, line breaks and tabs kept.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <glib.h>

#include "console.h"

// Checks the escaping of terminal output twice: first console_escaped alone, on a table of
// strings, then g_print after console_escape_output. The second test points the stdout descriptor
// at a temporary file, so it compares the bytes that really leave stdio.
TEST(Console, ControlCharactersAreEscaped)
{
    // U+009B is escaped both as UTF-8 (c2 9b) and as a stray byte. A carriage return stays before
    // a line feed but is escaped alone.
    struct {
        const char *text, *shown;
    } cases[] = {
        {"INCOMING CALL FROM \"\x1b]0;owned\x07\x1b[2J\" <sip:a@b>\n",
         "INCOMING CALL FROM \"\\x1b]0;owned\\x07\\x1b[2J\" <sip:a@b>\n"},
        {"a\tb\r\nc\n", "a\tb\r\nc\n"},
        {"over\rwrite\x7f\x08", "over\\x0dwrite\\x7f\\x08"},
        {"csi \xc2\x9b" "31m, raw \x9b" "31m", "csi \\xc2\\x9b" "31m, raw \\x9b" "31m"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(console_escaped(c.text), c.shown) << c.text;
}

TEST(Console, GPrintWritesEscapedText)
{
    // Empties the buffer while the descriptor still leads to the old output, so earlier text stays
    // out of the capture.
    fflush(stdout);
    FILE *capture = tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    GPrintFunc previous = g_set_print_handler(nullptr);
    console_escape_output();
    g_print("buddy: %s, status: %s, %d\n", "<sip:b@c>", "\x1b[31mOnline", 1);
    g_set_print_handler(previous);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    rewind(capture);
    char line[200] = "";
    ASSERT_NE(fgets(line, sizeof line, capture), nullptr);
    fclose(capture);
    EXPECT_STREQ(line, "buddy: <sip:b@c>, status: \\x1b[31mOnline, 1\n");
}
