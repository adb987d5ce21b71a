// Engine shutdown, and what lets it end while callbacks wait for the GDK
// lock or for a dialog: every pjsua callback takes the lock through
// backend_lock_ui and marks the dialogs it runs.
#pragma once

#include <gtk/gtk.h>

extern "C" {

// Called with the GDK lock held after a successful start, without it after
// a failed one (as main does). Releases backend_state.
void backend_stop(void);

// For pjsua callbacks: lock_gdk, then 1 to go on with the widgets, or 0
// (lock already released again) when the engine is stopping, since the
// main window may be gone by then.
int backend_lock_ui(void);

// A callback that runs a modal dialog (with the GDK lock held) marks it for
// the time it runs, so that the engine stop answers it with
// GTK_RESPONSE_DELETE_EVENT instead of waiting for the user. After the run,
// the callback tests quitting again before it touches other widgets.
void backend_dialog_opened(GtkDialog *dialog);
void backend_dialog_closed(GtkDialog *dialog);
}

// End of a successful start: from here on main stops the engine holding the
// GDK lock, and callbacks may be waiting for that lock.
void backend_mark_running(void);
