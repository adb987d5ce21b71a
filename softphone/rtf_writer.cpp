/*
 * Turns the contents of a GTK text buffer into an RTF document, as a string or written to a file.
 * The buffer is walked from one tag toggle to the next, so the formatting is constant within a
 * run; each run's tags are folded into one format, which becomes control words in front of the
 * escaped text. Colours are collected in a table during that walk, and the runs refer to them by
 * index. A builder serves one document, because its colour table is never reset.
 */
#include "rtf_writer.h"

#include <vector>

namespace {

// What RTF says about a run of text.
struct run_format {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int colour = 0; // index into the colour table, 0 = default

    // Comparing with a default-made value is how runs() finds text that needs no group.
    bool operator==(const run_format &o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline &&
               strike == o.strike && colour == o.colour;
    }
};

struct rgb {
    int red, green, blue;
    bool operator==(const rgb &o) const
    {
        return red == o.red && green == o.green && blue == o.blue;
    }
};

class rtf_builder {
public:
    explicit rtf_builder(GtkTextBuffer *buffer) : buffer_(buffer) {}

    std::string document()
    {
        // The body has to be built first: this walk fills colours_, which the header written below
        // lists.
        std::string body = runs();
        std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
                          "{\\fonttbl{\\f0\\fswiss Sans;}}\n"
                          "{\\colortbl;";
        for (const rgb &c : colours_)
            rtf += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) +
                   "\\blue" + std::to_string(c.blue) + ";";
        rtf += "}\n\\pard\\plain\\f0\\fs20\n" + body + "}\n";
        return rtf;
    }

private:
    // The text between tag toggles, each run in a group of its own.
    std::string runs()
    {
        std::string out;
        GtkTextIter start, end;
        gtk_text_buffer_get_start_iter(buffer_, &start);
        while (!gtk_text_iter_is_end(&start)) {
            end = start;
            // Without a further toggle this moves to the end of the buffer, so the last run is
            // included and the loop ends.
            gtk_text_iter_forward_to_tag_toggle(&end, nullptr);
            gchar *text = gtk_text_iter_get_text(&start, &end);
            run_format format = format_at(&start);
            bool plain = format == run_format();
            // The group's braces confine the formatting to this run, and the space ends the last
            // control word: bold text in the first colour becomes {\b\cf1 text}.
            if (!plain)
                out += "{" + control_words(format) + " ";
            out += escaped(text);
            if (!plain)
                out += "}";
            g_free(text);
            start = end;
        }
        return out;
    }

    run_format format_at(const GtkTextIter *at)
    {
        run_format format;
        GSList *tags = gtk_text_iter_get_tags(at); // lowest priority first
        // Tags of higher priority come later and override earlier ones, but only in the attributes
        // they set.
        for (GSList *t = tags; t; t = t->next)
            apply_tag(GTK_TEXT_TAG(t->data), &format);
        g_slist_free(tags);
        return format;
    }

    void apply_tag(GtkTextTag *tag, run_format *format)
    {
        gboolean weight_set, style_set, underline_set, strike_set, colour_set, strike;
        gint weight;
        PangoStyle style;
        PangoUnderline underline;
        GdkColor *colour = nullptr;
        g_object_get(tag, "weight-set", &weight_set, "weight", &weight, "style-set", &style_set,
                     "style", &style, "underline-set", &underline_set, "underline", &underline,
                     "strikethrough-set", &strike_set, "strikethrough", &strike,
                     "foreground-set", &colour_set, "foreground-gdk", &colour, NULL);
        // The -set flags tell an attribute the tag leaves alone from one it sets to normal; a tag
        // with normal weight thus switches off bold from a lower one.
        if (weight_set)
            format->bold = weight >= PANGO_WEIGHT_BOLD;
        if (style_set)
            format->italic = style != PANGO_STYLE_NORMAL;
        if (underline_set)
            format->underline = underline != PANGO_UNDERLINE_NONE;
        if (strike_set)
            format->strike = strike;
        // GdkColor channels have 16 bits and RTF wants 0 to 255, so 0xFFFF becomes 255.
        if (colour_set && colour)
            format->colour = colour_index({colour->red >> 8, colour->green >> 8, colour->blue >> 8});
        // g_object_get hands out a copy of the colour, which is freed here even when the tag does
        // not set it.
        if (colour)
            gdk_color_free(colour);
    }

    // Gives equal colours one entry. Indices start at 1 because the lone semicolon that opens the
    // table is entry 0, the default colour; entries are only appended, so indices already written
    // stay valid.
    int colour_index(rgb colour)
    {
        for (size_t i = 0; i < colours_.size(); i++)
            if (colours_[i] == colour)
                return int(i) + 1;
        colours_.push_back(colour);
        return int(colours_.size());
    }

    static std::string control_words(const run_format &f)
    {
        std::string words;
        if (f.bold)
            words += "\\b";
        if (f.italic)
            words += "\\i";
        if (f.underline)
            words += "\\ul";
        if (f.strike)
            words += "\\strike";
        if (f.colour)
            words += "\\cf" + std::to_string(f.colour);
        return words;
    }

    // RTF text: the three special characters escaped, line feeds as
    // paragraphs, and everything outside ASCII as \uN? (UTF-16, signed).
    static std::string escaped(const gchar *text)
    {
        std::string out;
        for (const gchar *p = text; *p; p = g_utf8_next_char(p)) {
            gunichar c = g_utf8_get_char(p);
            if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += char(c);
            } else if (c == '\n') {
                out += "\\par\n";
            } else if (c == '\t') {
                // The space ends the control word and is not shown as text.
                out += "\\tab ";
            } else if (c < 0x20 || c == 0x7f || c == 0xFFFC) {
                // control characters and embedded objects have no text
            } else if (c < 0x80) {
                out += char(c);
            } else if (c < 0x10000) {
                out += unicode(c);
            } else {
                c -= 0x10000;
                out += unicode(0xD800 + (c >> 10));
                out += unicode(0xDC00 + (c & 0x3FF));
            }
        }
        return out;
    }

    // RTF takes the number as signed 16 bits, so units from 0x8000 up come out negative; the
    // question mark is what readers without Unicode support show instead.
    static std::string unicode(gunichar unit)
    {
        return "\\u" + std::to_string(int(gint16(guint16(unit)))) + "?";
    }

    GtkTextBuffer *buffer_;
    std::vector<rgb> colours_;
};

} // namespace

std::string rtf_from_text_buffer(GtkTextBuffer *buffer)
{
    return rtf_builder(buffer).document();
}

gboolean rtf_text_buffer_export(GtkTextBuffer *buffer, const gchar *filename, GError **error)
{
    std::string rtf = rtf_from_text_buffer(buffer);
    // Replaces an existing file as a whole; on failure it returns FALSE and fills error, if one
    // was passed.
    return g_file_set_contents(filename, rtf.data(), gssize(rtf.size()), error);
}
