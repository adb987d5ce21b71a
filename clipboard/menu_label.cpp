/*
 * Makes menu labels from arbitrary bytes: long texts lose their middle, tabs and newlines become
 * spaces, and the result is made valid UTF-8.
 */
#include "menu_label.h"

#include <glib.h>

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// Moves a cut back (or forward) past at most three continuation bytes, so
// that it falls between two characters of valid UTF-8.
size_t cutBefore(const std::string &s, size_t pos)
{
    // A UTF-8 character has at most three continuation bytes; the limit also bounds the search in
    // invalid input.
    for (int i = 0; i < 3 && pos > 0 && pos < s.size() && isContinuation(s[pos]); ++i)
        --pos;
    return pos;
}

size_t cutAfter(const std::string &s, size_t pos)
{
    for (int i = 0; i < 3 && pos < s.size() && isContinuation(s[pos]); ++i)
        ++pos;
    return pos;
}

} // namespace

std::string displayableText(const std::string &bytes)
{
    if (g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr))
        return bytes;
    gchar *valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

std::string menuLabelText(const std::string &bytes, int itemLength)
{
    std::string label;
    // A negative itemLength turns shortening off.
    if (itemLength >= 0 && bytes.size() > size_t(itemLength)) {
        // Lengths are in bytes, and an odd one favours the tail: "abcdefghij" with itemLength 5
        // becomes "ab...hij".
        size_t head = size_t(itemLength / 2);
        size_t tail = size_t(itemLength) - head;
        size_t headEnd = cutBefore(bytes, head);
        size_t tailStart = cutAfter(bytes, bytes.size() - tail);
        label = bytes.substr(0, headEnd) + "..." + bytes.substr(tailStart);
    } else {
        label = bytes;
    }
    for (char &c : label)
        if (c == '\t' || c == '\n')
            c = ' ';
    // Validated last, so that the cut pieces are covered too.
    return displayableText(label);
}
