// Small operations of the user interface that several parts share.
#pragma once

#include <gtk/gtk.h>
#include <time.h>

extern "C" {

// File-chooser filters, created once at start-up and never freed; each
// holds a reference of its own, so choosers may come and go.
extern GtkFileFilter *filter_wav;
extern GtkFileFilter *filter_all;
extern GtkFileFilter *filter_rtf;
void create_file_filters(void);

// Messages of the main status bar under a named context.
void push_status(const char *context, const char *message);
void pop_status(const char *context);

// Local time as "%F %T " (20 characters, trailing blank); the caller frees
// it with g_free. Null when the time cannot be formatted.
gchar *get_time_stamp(void);

// Runs the modal error dialog with message (borrowed) as its plain text.
void show_error(const char *message);

// Runs the ad-hoc address dialog; OK gives "<address>" with the trimmed
// entry text (caller frees), anything else null.
gchar *get_adhoc_address(const char *title);

// A slice-allocated copy of the selected row's iterator, or null; with
// only_children set, a top-level row counts as no selection.
GtkTreeIter *view_get_selected(GtkTreeView *view, int only_children);
}

// The time stamp of a given moment (see get_time_stamp).
gchar *format_time_stamp(time_t moment);

// A copy of text without leading and trailing ASCII white space (space,
// tab, line feed, vertical tab, form feed, carriage return); g_free it.
gchar *trimmed_copy(const char *text);

// Replaces the entry's text by its trimmed copy (see trimmed_copy).
void trim_entry(GtkEntry *entry);

// Hides the window when it is visible, else shows it.
void toggle_window(GtkWindow *window);

// The selected friend's address as "<address>", else the ad-hoc address
// dialog's answer (see get_adhoc_address); caller frees.
gchar *selected_friend_or_adhoc_address(const char *title);
