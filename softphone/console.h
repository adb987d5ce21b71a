// The softphone's console: what g_print writes reaches the terminal with no
// control sequence in it, whatever text from the network it carries.
#pragma once

#include <string>

// The text with every control character except line feeds, tabs and the
// carriage return of a CRLF (C0, DEL and C1 alike) written as \xNN, and each
// byte that is not part of valid UTF-8 too.
std::string console_escaped(const char *text);

// From now on g_print writes its text escaped (see console_escaped).
void console_escape_output(void);
