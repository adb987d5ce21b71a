// tolvo: start-up, main loop and shutdown.
#include <locale.h>
#include <libintl.h>
#include <gtk/gtk.h>

#include "app_state.h"
#include "backend_start.h"
#include "backend_stop.h"
#include "buddylist.h"
#include "console.h"
#include "login_button.h"
#include "main_ui_size.h"
#include "session_end.h"
#include "settings.h"
#include "status_icon.h"
#include "ui_definition.h"

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "");
    bindtextdomain("tolvo", "/usr/share/locale");
    textdomain("tolvo");
    console_escape_output();

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_thread_init(NULL);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_threads_init();

    tolvo_state = g_slice_new0(struct app_state);
    tolvo_state->gtk_thread = g_thread_self();

    gtk_init(&argc, &argv);
    session_end_watch();

    GtkBuilder *builder = gtk_builder_new();
    if (!ui_load_definition(builder, MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH,
                            MAIN_GUI_GLADE_INFLATED_SIZE + 16))
        return 1;

    ui_store_objects(builder, tolvo_state);
    setup_window_icon();
    ui_store_audio_buttons(builder, tolvo_state);

    gtk_builder_connect_signals(builder, NULL);
    g_object_unref(builder);

    tolvo_state->im_windows = g_hash_table_new(g_str_hash, g_str_equal);
    tolvo_state->active_calls = g_hash_table_new(g_str_hash, g_str_equal);

    load_config();

    if (backend_start() == 1) {
        gdk_threads_enter();
        buddylist_register_all();
        session_end_running();
        gtk_widget_show(GTK_WIDGET(tolvo_state->main_window));
        if (gtk_toggle_button_get_active(tolvo_state->auto_register))
            on_registration_clicked(GTK_TOOL_BUTTON(tolvo_state->registration), NULL);

        gtk_main();

        session_end_steps();
        gdk_threads_leave();
    } else {
        backend_stop();
    }

    g_hash_table_destroy(tolvo_state->im_windows);
    g_hash_table_destroy(tolvo_state->active_calls);
    g_slice_free(struct app_state, tolvo_state);
    tolvo_state = NULL;
    g_print("\nDone.\n");
    return 0;
}
