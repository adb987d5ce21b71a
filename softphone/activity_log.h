// The activity log: one time-stamped line per call-log entry and message,
// appended to a plain text file while the log is open.
#pragma once

#include <glib.h>
#include <string>

extern "C" {
// Takes over text (a GLib allocation) and frees it in every case; writes
// and flushes one line when the log is open.
void log_activity(gchar *text);
}

// Opens the log at path for appending, creating it readable and writable by
// its owner only, keeps the stream in the state record (none when the open
// fails) and prints the location line. Anything but a regular file at path
// is refused with a line on standard output. True when the log is open.
bool activity_log_open(const char *path);

// Logs the closing line and closes the stream when it is open.
void activity_log_close(void);

// The text as it stands in a line: line breaks, other control characters
// and backslashes escaped, so one event is always one line.
std::string activity_log_escaped(const char *text);
