// The real main UI, built afresh for each in-process test into a new state
// record, the way main builds it.
#pragma once

#include <gtk/gtk.h>

#include <mutex>
#include <string>

#include "accounts.h"
#include "app_state.h"
#include "main_ui_size.h"
#include "ui_definition.h"

inline bool build_real_ui(void)
{
    tolvo_state = g_slice_new0(app_state);
    tolvo_state->gtk_thread = g_thread_self();
    GtkBuilder *builder = gtk_builder_new();
    if (!ui_load_definition(builder, MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH,
                            MAIN_GUI_GLADE_INFLATED_SIZE + 16))
        return false;
    ui_store_objects(builder, tolvo_state);
    ui_store_audio_buttons(builder, tolvo_state);
    gtk_builder_connect_signals(builder, nullptr);
    g_object_unref(builder);
    return true;
}

// Destroys the windows of the UI and frees the state and the account list.
inline void destroy_real_ui(void)
{
    GtkWidget *windows[] = {
        GTK_WIDGET(tolvo_state->main_window),        GTK_WIDGET(tolvo_state->progress_window),
        GTK_WIDGET(tolvo_state->call_window),        GTK_WIDGET(tolvo_state->call_history_window),
        GTK_WIDGET(tolvo_state->confirm_dialog),     GTK_WIDGET(tolvo_state->addbuddy_dialog),
        GTK_WIDGET(tolvo_state->error_dialog),       GTK_WIDGET(tolvo_state->preferences_dialog),
        GTK_WIDGET(tolvo_state->statistic_dialog),   GTK_WIDGET(tolvo_state->adhoc_address_dialog),
    };
    // No main loop runs here for the main window's gtk_main_quit.
    g_signal_handlers_disconnect_by_func(tolvo_state->main_window, (gpointer)gtk_main_quit,
                                         nullptr);
    for (GtkWidget *window : windows)
        gtk_widget_destroy(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    if (tolvo_state->activity_log_stream)
        fclose(tolvo_state->activity_log_stream);
    g_free(tolvo_state->ringtone_file);
    g_slice_free(app_state, tolvo_state);
    tolvo_state = nullptr;
    accounts_free_all();
}

// Collects what g_print writes while it lives, from any thread (reports
// print on pjsua's thread outside the GDK lock); text() is a copy of what
// has been collected so far.
class print_capture {
public:
    print_capture() : previous_(g_set_print_handler(collect)) { clear(); }
    ~print_capture() { g_set_print_handler(previous_); }
    static std::string text()
    {
        std::lock_guard<std::mutex> hold(lock());
        return collected();
    }
    static void clear()
    {
        std::lock_guard<std::mutex> hold(lock());
        collected().clear();
    }
    static bool has(const std::string &line) { return text().find(line) != std::string::npos; }

private:
    static std::mutex &lock()
    {
        static std::mutex guard;
        return guard;
    }
    static std::string &collected()
    {
        static std::string text;
        return text;
    }
    static void collect(const gchar *message)
    {
        std::lock_guard<std::mutex> hold(lock());
        collected() += message;
    }
    GPrintFunc previous_;
};
