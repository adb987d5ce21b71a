// The call log window: one row per call placed or received (OUTGOING,
// INCOMING, REJECTED, AUTO-REJECT), each also written to the activity log.
// With the GDK lock held.
#pragma once

// Columns of callhistorylist.
enum { HISTORY_COLUMN_WHEN, HISTORY_COLUMN_FROM, HISTORY_COLUMN_ACTION };

extern "C" {
// Appends a call-log row and an activity-log line.
void add_call_history_entry(const char *remote, const char *action);
}
