/* pidf.cpp - PIDF/RPID and is-composing documents. */
#include "pidf.h"
#include "core.h"

#include <cstring>
#include <glib.h>
#include <vector>

namespace {

// Reads and writes the XML bodies for presence and typing notices. Reading streams the text
// through GMarkup callbacks that collect results in a context struct on the caller's stack, with
// run_parser doing the checks both readers share. The caller's output is written only after the
// whole document has been accepted. Writing joins fixed text with values that went through
// xml_escape.
const size_t MAX_DOC = 64 * 1024;

/* Local name of an element: the part after the namespace prefix. */
const char *local_name(const char *name)
{
	// Senders choose their own prefixes, so "rpid:away" and "away" both match as "away". The
	// namespace itself isn't checked.
	const char *colon = strrchr(name, ':');
	return colon ? colon + 1 : name;
}

// stack holds the local names of the open elements, innermost last. text holds the characters
// since the latest tag.
struct pidf_ctx {
	pidf_status *out;
	std::vector<std::string> stack;
	bool saw_presence = false;
	bool note_done = false;
	std::string text;
};

void pidf_start(GMarkupParseContext *, const gchar *name, const gchar **,
		const gchar **, gpointer data, GError **)
{
	pidf_ctx *c = static_cast<pidf_ctx *>(data);
	std::string ln = local_name(name);
	if (ln == "presence" && c->stack.empty())
		c->saw_presence = true;
	// The first known activity wins: away followed by busy leaves 1.
	if (!c->stack.empty() && c->stack.back() == "activities") {
		if (ln == "away" && !c->out->activity)
			c->out->activity = 1;
		else if (ln == "busy" && !c->out->activity)
			c->out->activity = 2;
	}
	c->stack.push_back(ln);
	// Each tag clears the text, so an element's value is only what follows its last child.
	c->text.clear();
}

void pidf_end(GMarkupParseContext *, const gchar *, gpointer data, GError **)
{
	pidf_ctx *c = static_cast<pidf_ctx *>(data);
	if (c->stack.empty())
		return;
	std::string ln = c->stack.back();
	c->stack.pop_back();
	std::string t = c->text;
	size_t a = t.find_first_not_of(" \t\r\n");
	size_t b = t.find_last_not_of(" \t\r\n");
	// Trims surrounding white space; a text of nothing else becomes empty.
	t = a == std::string::npos ? "" : t.substr(a, b - a + 1);
	// Only the first basic directly inside a status counts, and any value but exactly "open" means
	// closed.
	if (ln == "basic" && !c->stack.empty() && c->stack.back() == "status" &&
	    !c->out->has_basic) {
		c->out->has_basic = true;
		c->out->open = (t == "open");
	} else if (ln == "note" && !c->note_done && !t.empty()) {
		// Empty notes are passed over, so a later one with text can still be taken.
		c->out->note = t;
		c->note_done = true;
	}
	c->text.clear();
}

void pidf_text(GMarkupParseContext *, const gchar *text, gsize len,
	       gpointer data, GError **)
{
	pidf_ctx *c = static_cast<pidf_ctx *>(data);
	// Appends by length because GMarkup text isn't NUL-terminated and a comment inside an element
	// splits it over several calls.
	if (c->text.size() < MAX_DOC)
		c->text.append(text, len);
}

bool run_parser(const GMarkupParser &parser, void *data, const char *xml,
		size_t len)
{
	if (!xml || len == 0 || len > MAX_DOC)
		return false;
	/* GMarkup wants valid UTF-8; refuse anything else outright */
	if (!g_utf8_validate(xml, (gssize)len, nullptr))
		return false;
	GMarkupParseContext *ctx = g_markup_parse_context_new(
		&parser, (GMarkupParseFlags)0, data, nullptr);
	GError *err = nullptr;
	// The second call catches elements left open at the end of input, which the first accepts. It
	// is skipped after an error, since the context can't be used then.
	gboolean ok = g_markup_parse_context_parse(ctx, xml, (gssize)len, &err) &&
		      g_markup_parse_context_end_parse(ctx, &err);
	if (err)
		g_error_free(err);
	g_markup_parse_context_free(ctx);
	return ok;
}

struct comp_ctx {
	std::string current;
	std::string text;
	bool has_state = false;
	bool active = false;
};

void comp_start(GMarkupParseContext *, const gchar *name, const gchar **,
		const gchar **, gpointer data, GError **)
{
	comp_ctx *c = static_cast<comp_ctx *>(data);
	c->current = local_name(name);
	c->text.clear();
}

void comp_end(GMarkupParseContext *, const gchar *name, gpointer data,
	      GError **)
{
	comp_ctx *c = static_cast<comp_ctx *>(data);
	// The first state element decides; any word other than "active" means idle.
	if (std::string(local_name(name)) == "state" && !c->has_state) {
		std::string t = c->text;
		size_t a = t.find_first_not_of(" \t\r\n");
		size_t b = t.find_last_not_of(" \t\r\n");
		t = a == std::string::npos ? "" : t.substr(a, b - a + 1);
		c->has_state = true;
		c->active = (t == "active");
	}
	c->text.clear();
}

void comp_text(GMarkupParseContext *, const gchar *text, gsize len,
	       gpointer data, GError **)
{
	comp_ctx *c = static_cast<comp_ctx *>(data);
	if (c->text.size() < 256)
		c->text.append(text, len);
}

} // namespace

bool pidf_parse(const char *xml, size_t len, pidf_status *out)
{
	pidf_status st;
	pidf_ctx c;
	c.out = &st;
	GMarkupParser p = {pidf_start, pidf_end, pidf_text, nullptr, nullptr};
	// A well-formed document still fails unless its outermost element is presence.
	if (!run_parser(p, &c, xml, len) || !c.saw_presence)
		return false;
	*out = st;
	return true;
}

bool iscomposing_parse(const char *xml, size_t len, bool *active)
{
	comp_ctx c;
	GMarkupParser p = {comp_start, comp_end, comp_text, nullptr, nullptr};
	if (!run_parser(p, &c, xml, len) || !c.has_state)
		return false;
	*active = c.active;
	return true;
}

std::string xml_escape(const std::string &s)
{
	std::string valid = core_utf8(s.data(), s.size());
	std::string out;
	for (char ch : valid) {
		// Works on one input character at a time, so the ampersands it inserts are never escaped
		// again.
		switch (ch) {
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '&': out += "&amp;"; break;
		case '"': out += "&quot;"; break;
		case '\'': out += "&apos;"; break;
		// The unsigned cast matters where char is signed: UTF-8 bytes above 0x7F would be negative
		// and be turned into spaces.
		default:
			/* control characters are not allowed in XML 1.0 */
			if ((unsigned char)ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
				out += ' ';
			else
				out += ch;
		}
	}
	return out;
}

std::string pidf_write(const std::string &entity, bool open,
		       const std::string &note, int activity)
{
	std::string e = xml_escape(entity);
	std::string n = xml_escape(note);
	std::string doc =
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
		"<presence xmlns=\"urn:ietf:params:xml:ns:pidf\""
		" xmlns:dm=\"urn:ietf:params:xml:ns:pidf:data-model\""
		" xmlns:rpid=\"urn:ietf:params:xml:ns:pidf:rpid\""
		" entity=\"" + e + "\">\r\n"
		" <tuple id=\"t1\">\r\n"
		"  <status><basic>" + std::string(open ? "open" : "closed") +
		"</basic></status>\r\n";
	// The note is written here and again under person, so a reader that knows only one place finds
	// it.
	if (!n.empty())
		doc += "  <note>" + n + "</note>\r\n";
	doc += " </tuple>\r\n";
	// The person element is left out when there is neither note nor activity. An activity other
	// than 1 or 2 gives a person without an activities element.
	if (!n.empty() || activity) {
		doc += " <dm:person id=\"p1\">\r\n";
		if (activity == 1 || activity == 2)
			doc += std::string("  <rpid:activities><rpid:") +
			       (activity == 1 ? "away" : "busy") +
			       "/></rpid:activities>\r\n";
		if (!n.empty())
			doc += "  <dm:note>" + n + "</dm:note>\r\n";
		doc += " </dm:person>\r\n";
	}
	doc += "</presence>\r\n";
	return doc;
}

std::string iscomposing_write(bool active)
{
	// The refresh interval is in seconds and is written for idle as well as active.
	return std::string(
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
		"<isComposing xmlns=\"urn:ietf:params:xml:ns:im-iscomposing\">\r\n"
		"  <state>") + (active ? "active" : "idle") +
		"</state>\r\n"
		"  <contenttype>text/plain</contenttype>\r\n"
		"  <refresh>60</refresh>\r\n"
		"</isComposing>\r\n";
}
