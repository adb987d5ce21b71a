// A small RTF reader for tests: the text of a document with each
// character's bold, italic, underline, strike-through and colour.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct rtf_char {
    char32_t c;
    bool bold, italic, underline, strike;
    std::string colour; // "#RRGGBB", "" for the default
};

struct rtf_document {
    bool valid = false; // one balanced group that starts with \rtf1
    std::string error;
    std::vector<rtf_char> chars;

    std::string utf8() const
    {
        std::string out;
        for (const rtf_char &rc : chars) {
            char32_t c = rc.c;
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
};

inline rtf_document rtf_read(const std::string &rtf)
{
    struct state {
        bool bold = false, italic = false, underline = false, strike = false;
        int colour = 0;
        enum { TEXT, FONTS, COLOURS } destination = TEXT;
    };
    rtf_document doc;
    std::vector<state> stack;
    std::vector<std::string> colours; // the entry before the first ; is the default
    int red = 0, green = 0, blue = 0;
    bool any_colour = false;
    char16_t high = 0;
    size_t skip = 0;
    auto fail = [&doc](const std::string &why) {
        doc.error = why;
        doc.valid = false;
        return doc;
    };
    auto put = [&](char32_t c) {
        const state &s = stack.back();
        if (s.destination != state::TEXT)
            return;
        if (c >= 0xD800 && c < 0xDC00) {
            high = char16_t(c);
            return;
        }
        if (c >= 0xDC00 && c < 0xE000 && high) {
            c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (c - 0xDC00);
            high = 0;
        }
        doc.chars.push_back({c, s.bold, s.italic, s.underline, s.strike,
                             size_t(s.colour) < colours.size() ? colours[s.colour] : "?"});
    };
    if (rtf.compare(0, 6, "{\\rtf1") != 0)
        return fail("no {\\rtf1 at the start");
    size_t i = 0;
    bool closed = false;
    while (i < rtf.size()) {
        char c = rtf[i];
        if (closed) {
            if (!isspace((unsigned char)c))
                return fail("text after the document");
            i++;
            continue;
        }
        if (c == '{') {
            stack.push_back(stack.empty() ? state() : stack.back());
            i++;
        } else if (c == '}') {
            if (stack.empty())
                return fail("unbalanced }");
            stack.pop_back();
            closed = stack.empty();
            i++;
        } else if (stack.empty()) {
            return fail("text outside the document");
        } else if (c == '\\') {
            i++;
            if (i >= rtf.size())
                return fail("\\ at the end");
            if (!isalpha((unsigned char)rtf[i])) {
                char symbol = rtf[i++];
                if (symbol == '\\' || symbol == '{' || symbol == '}')
                    put(char32_t(symbol));
                else
                    return fail(std::string("unknown control symbol ") + symbol);
                continue;
            }
            size_t start = i;
            while (i < rtf.size() && isalpha((unsigned char)rtf[i]))
                i++;
            std::string word = rtf.substr(start, i - start);
            bool has_number = false;
            long number = 0;
            size_t digits = i;
            if (i < rtf.size() && (rtf[i] == '-' || isdigit((unsigned char)rtf[i]))) {
                i++;
                while (i < rtf.size() && isdigit((unsigned char)rtf[i]))
                    i++;
                number = strtol(rtf.substr(digits, i - digits).c_str(), nullptr, 10);
                has_number = true;
            }
            if (i < rtf.size() && rtf[i] == ' ')
                i++;
            state &s = stack.back();
            bool on = !has_number || number != 0;
            if (word == "fonttbl")
                s.destination = state::FONTS;
            else if (word == "colortbl")
                s.destination = state::COLOURS;
            else if (word == "red")
                red = int(number), any_colour = true;
            else if (word == "green")
                green = int(number), any_colour = true;
            else if (word == "blue")
                blue = int(number), any_colour = true;
            else if (word == "b")
                s.bold = on;
            else if (word == "i")
                s.italic = on;
            else if (word == "ul")
                s.underline = on;
            else if (word == "ulnone")
                s.underline = false;
            else if (word == "strike")
                s.strike = on;
            else if (word == "cf")
                s.colour = int(number);
            else if (word == "plain")
                s.bold = s.italic = s.underline = s.strike = false, s.colour = 0;
            else if (word == "par")
                put('\n');
            else if (word == "tab")
                put('\t');
            else if (word == "u") {
                put(char32_t(number < 0 ? number + 65536 : number));
                skip = 1;
            }
        } else if (c == '\n' || c == '\r') {
            i++;
        } else {
            i++;
            if (skip) {
                skip--;
                continue;
            }
            if ((unsigned char)c >= 0x80)
                return fail("a byte outside ASCII");
            if (stack.back().destination == state::COLOURS) {
                if (c == ';') {
                    char hex[8];
                    snprintf(hex, sizeof hex, "#%02X%02X%02X", red, green, blue);
                    colours.push_back(any_colour ? hex : "");
                    red = green = blue = 0;
                    any_colour = false;
                }
                continue;
            }
            put(char32_t(c));
        }
    }
    if (!closed)
        return fail("document not closed");
    doc.valid = true;
    return doc;
}
