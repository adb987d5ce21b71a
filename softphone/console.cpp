/*
 * Filters the text of g_print before it reaches the terminal. console_escape_output installs the
 * print handler, which escapes the text through console_escaped, converts it for the locale and
 * writes it to stdout at once. Until that call, GLib's own handler is in effect.
 */
#include "console.h"

#include <stdio.h>
#include <string.h>

#include <glib.h>

namespace {

void append_escaped(std::string &out, const char *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        // Holds a backslash, an x, two digits and the zero byte. The cast below keeps a byte such
        // as 0x9b from being widened to a negative number with more digits.
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
}

void print_escaped(const gchar *text)
{
    std::string shown = console_escaped(text);
    // As GLib's own handler does: the locale's character set when it is
    // not UTF-8 (the escaped text always is valid UTF-8).
    const char *charset = nullptr;
    gchar *converted = nullptr;
    if (!g_get_charset(&charset))
        converted = g_convert_with_fallback(shown.c_str(), -1, charset, "UTF-8", "?", nullptr,
                                            nullptr, nullptr);
    fputs(converted ? converted : shown.c_str(), stdout);
    fflush(stdout);
    g_free(converted);
}

} // namespace

std::string console_escaped(const char *text)
{
    std::string out;
    if (!text)
        return out;
    const char *p = text;
    const char *end = text + strlen(text);
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        // -1 means an invalid sequence and -2 one cut short by the end. Just one byte is escaped,
        // so decoding resumes at the very next byte.
        if (c == gunichar(-1) || c == gunichar(-2)) {
            append_escaped(out, p, 1);
            p++;
            continue;
        }
        const char *next = g_utf8_next_char(p);
        // Reading p[1] stays inside the string, as the last character is followed by the zero
        // byte.
        bool line_break = c == '\n' || (c == '\r' && p[1] == '\n');
        bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        if (control && !line_break && c != '\t')
            append_escaped(out, p, size_t(next - p));
        else
            out.append(p, size_t(next - p));
        p = next;
    }
    return out;
}

void console_escape_output(void)
{
    g_set_print_handler(print_escaped);
}
