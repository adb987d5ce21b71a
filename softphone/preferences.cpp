/*
 * Runs the preferences dialog and then applies its contents however it was closed, since the
 * dialog's response is not looked at.
 */
#include "preferences.h"

#include "account_editor.h"
#include "app_state.h"
#include "backend_audio.h"
#include "backend_start.h"
#include "handlers.h"
#include "ui_helpers.h"

void apply_preferences_dialog(void)
{
    app_state *s = tolvo_state;
    update_selected_account_from_preferences_dialog();
    GtkEntry *texts[] = {s->ring_command, s->help_command, s->call_timeout, s->im_command,
                         s->max_calls,    s->sip_port,     s->public_ip,    s->stun_server,
                         s->turn_server,  s->turn_user,    s->turn_password, s->turn_realm};
    for (GtkEntry *entry : texts)
        trim_entry(entry);
    // The chooser returns a newly allocated name, or null when no file is chosen, so the field
    // owns it and the previous one is freed first.
    g_free(s->ringtone_file);
    s->ringtone_file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(s->ring_wav_file));
    backend_reconfigure();
}

void on_preferences_clicked(GtkToolButton *, gpointer)
{
    backend_prepare_preferences_dialog();
    gtk_dialog_run(tolvo_state->preferences_dialog);
    apply_preferences_dialog();
}
