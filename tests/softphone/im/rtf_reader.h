// A small RTF reader for tests: the text of a document with each
// character's bold, italic, underline, strike-through and colour.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// One character with the formatting of the group it stood in. \par arrives as '\n' and \tab as
// '\t'. A colour of "?" means that the index had no entry in the colour table.
struct rtf_char {
    char32_t c;
    bool bold, italic, underline, strike;
    std::string colour; // "#RRGGBB", "" for the default
};

// After an error chars still holds what was read before it, so check valid first.
struct rtf_document {
    bool valid = false; // one balanced group that starts with \rtf1
    std::string error;
    std::vector<rtf_char> chars;

    // Picks the sequence length by range: U+20AC is below 0x10000 and gives three bytes, E2 82 AC.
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

namespace rtf_detail {

// The formatting a group sets; a group starts with its parent's.
struct group {
    bool bold = false, italic = false, underline = false, strike = false;
    int colour = 0;
    enum { TEXT, FONTS, COLOURS } destination = TEXT;
};

// Reads the string in one pass: run() calls step() until the input ends or an item fails. step()
// hands text to control() or character(), and what belongs to the document goes through put() into
// doc_. The parser keeps a reference to the string, so the string must outlive it.
class parser {
public:
    explicit parser(const std::string &rtf) : rtf_(rtf) {}

    rtf_document run()
    {
        if (rtf_.compare(0, 6, "{\\rtf1") != 0) {
            fail("no {\\rtf1 at the start");
            return doc_;
        }
        while (at_ < rtf_.size())
            if (!step())
                return doc_;
        // Input that stops inside a group fails no single step, so a missing } shows up here.
        if (!closed_) {
            fail("document not closed");
            return doc_;
        }
        doc_.valid = true;
        return doc_;
    }

private:
    bool fail(const std::string &why)
    {
        doc_.error = why;
        doc_.valid = false;
        return false;
    }

    // One brace, control word or character; false on an error.
    bool step()
    {
        char c = rtf_[at_++];
        if (closed_)
            return isspace((unsigned char)c) || fail("text after the document");
        if (c == '{') {
            // The copy limits formatting to its group: when } pops it, the parent's state is back,
            // destination included.
            stack_.push_back(stack_.empty() ? group() : stack_.back());
            return true;
        }
        if (c == '}') {
            if (stack_.empty())
                return fail("unbalanced }");
            stack_.pop_back();
            closed_ = stack_.empty();
            return true;
        }
        // Past this check stack_ has a group, which apply(), character() and put() need for
        // stack_.back().
        if (stack_.empty())
            return fail("text outside the document");
        if (c == '\\')
            return control();
        if (c == '\n' || c == '\r')
            return true;
        return character(c);
    }

    // After a backslash: a control symbol, or a word with its number.
    bool control()
    {
        if (at_ >= rtf_.size())
            return fail("\\ at the end");
        if (!isalpha((unsigned char)rtf_[at_])) {
            char symbol = rtf_[at_++];
            // Stricter than for words: apply() ignores a word it doesn't know, but an unknown
            // symbol such as \* or \' fails the document.
            if (symbol != '\\' && symbol != '{' && symbol != '}')
                return fail(std::string("unknown control symbol ") + symbol);
            put(char32_t(symbol));
            return true;
        }
        size_t start = at_;
        while (at_ < rtf_.size() && isalpha((unsigned char)rtf_[at_]))
            at_++;
        std::string word = rtf_.substr(start, at_ - start);
        bool has_number = false;
        long number = 0;
        size_t digits = at_;
        if (at_ < rtf_.size() && (rtf_[at_] == '-' || isdigit((unsigned char)rtf_[at_]))) {
            at_++;
            while (at_ < rtf_.size() && isdigit((unsigned char)rtf_[at_]))
                at_++;
            number = strtol(rtf_.substr(digits, at_ - digits).c_str(), nullptr, 10);
            has_number = true;
        }
        // One space belongs to the word as its delimiter: "\b x" gives "x", while a second space
        // would be text.
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            at_++;
        // \b and \b1 switch bold on, \b0 switches it off.
        apply(word, !has_number || number != 0, number);
        return true;
    }

    void apply(const std::string &word, bool on, long number)
    {
        group &g = stack_.back();
        if (word == "fonttbl")
            g.destination = group::FONTS;
        else if (word == "colortbl")
            g.destination = group::COLOURS;
        else if (word == "red")
            red_ = int(number), any_colour_ = true;
        else if (word == "green")
            green_ = int(number), any_colour_ = true;
        else if (word == "blue")
            blue_ = int(number), any_colour_ = true;
        else if (word == "b")
            g.bold = on;
        else if (word == "i")
            g.italic = on;
        else if (word == "ul")
            g.underline = on;
        else if (word == "ulnone")
            g.underline = false;
        else if (word == "strike")
            g.strike = on;
        else if (word == "cf")
            g.colour = int(number);
        else if (word == "plain")
            g.bold = g.italic = g.underline = g.strike = false, g.colour = 0;
        else if (word == "par")
            put('\n');
        else if (word == "tab")
            put('\t');
        else if (word == "u") {
            put(char32_t(number < 0 ? number + 65536 : number));
            skip_ = 1;
        }
    }

    // A plain character: text, a colour table entry's end, or the
    // replacement after \u that is skipped.
    bool character(char c)
    {
        if (skip_) {
            skip_--;
            return true;
        }
        if ((unsigned char)c >= 0x80)
            return fail("a byte outside ASCII");
        if (stack_.back().destination != group::COLOURS) {
            put(char32_t(c));
            return true;
        }
        // With {\colortbl;\red0\green0\blue255;} the first ; stores "" as entry 0 and the second
        // stores "#0000FF" as entry 1.
        if (c == ';') {
            char hex[8];
            snprintf(hex, sizeof hex, "#%02X%02X%02X", red_, green_, blue_);
            colours_.push_back(any_colour_ ? hex : "");
            red_ = green_ = blue_ = 0;
            any_colour_ = false;
        }
        return true;
    }

    // Text of the document, with \u surrogate pairs joined.
    void put(char32_t c)
    {
        const group &g = stack_.back();
        if (g.destination != group::TEXT)
            return;
        // A high surrogate waits for its other half: 0xD83D and then 0xDE00 give 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00) {
            high_ = char16_t(c);
            return;
        }
        if (c >= 0xDC00 && c < 0xE000 && high_) {
            c = 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (c - 0xDC00);
            high_ = 0;
        }
        // The colour is looked up as the character arrives, so the table has to come before the
        // text. A negative index becomes a huge size_t and gives "?" too.
        doc_.chars.push_back({c, g.bold, g.italic, g.underline, g.strike,
                              size_t(g.colour) < colours_.size() ? colours_[g.colour] : "?"});
    }

    const std::string &rtf_;
    size_t at_ = 0;
    rtf_document doc_;
    std::vector<group> stack_;
    std::vector<std::string> colours_; // the entry before the first ; is the default
    int red_ = 0, green_ = 0, blue_ = 0;
    // Tells an empty entry from black, as both have red, green and blue at 0.
    bool any_colour_ = false;
    char16_t high_ = 0;
    size_t skip_ = 0;
    bool closed_ = false;
};

} // namespace rtf_detail

inline rtf_document rtf_read(const std::string &rtf)
{
    return rtf_detail::parser(rtf).run();
}
