/* pidf.h - presence documents (PIDF with RPID) and is-composing, parsed
 * with GLib's GMarkup and written with escaped text. */
#pragma once

#include <string>

struct pidf_status {
	bool has_basic = false;
	bool open = false;       /* basic "open" */
	std::string note;        /* first note (tuple, person or presence), UTF-8 */
	int activity = 0;        /* pjrpid_activity: 1 away, 2 busy */
};

/* Parses a PIDF document. false when it is not well-formed XML, has no
 * presence element, or is larger than 64 KiB. */
bool pidf_parse(const char *xml, size_t len, pidf_status *out);

/* A PIDF document for entity with basic status and an optional note and
 * activity (pjrpid_activity). */
std::string pidf_write(const std::string &entity, bool open,
		       const std::string &note, int activity);

/* Parses an is-composing document: state "active" gives true. false when
 * it is not a well-formed document with a state element. */
bool iscomposing_parse(const char *xml, size_t len, bool *active);
std::string iscomposing_write(bool active);

/* Text escaped for XML character data and attributes. */
std::string xml_escape(const std::string &s);
