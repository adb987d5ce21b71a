// Turns an entry's bytes into the text of its history menu label.
#pragma once

#include <string>

// Shortens to about itemLength bytes around "..." (never when itemLength is
// negative), cutting on UTF-8 character boundaries; tabs and line feeds
// become blanks; invalid UTF-8 is replaced for display.
std::string menuLabelText(const std::string &bytes, int itemLength);

// Valid UTF-8 for display: invalid sequences (and NUL bytes) become U+FFFD.
std::string displayableText(const std::string &bytes);
