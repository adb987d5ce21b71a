// Ending the session: Quit, a signal, or the X connection lost all write
// the settings and stop the engine.
#pragma once

// Ends the main loop as Quit does on SIGTERM, SIGHUP and SIGINT, and takes
// over GDK's X I/O error handler. Call after gtk_init.
void session_end_watch(void);

// The main loop runs from here on: losing X now saves and stops.
void session_end_running(void);

// Writes the settings and stops the engine, each once however often this
// is called; the GTK thread calls it holding the GDK lock.
void session_end_steps(void);
