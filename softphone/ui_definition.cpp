#include "ui_definition.h"

#include <zlib.h>

#include "app_state.h"
#include "ui_helpers.h"

char *ui_inflate(const unsigned char *data, size_t length, size_t capacity)
{
    if (capacity == 0 || capacity > G_MAXUINT || length > G_MAXUINT)
        return NULL;
    char *text = static_cast<char *>(g_malloc0(capacity));
    z_stream stream = {};
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = reinterpret_cast<Bytef *>(text);
    stream.avail_out = static_cast<uInt>(capacity);
    if (inflateInit2(&stream, 47) != Z_OK) {
        g_free(text);
        return NULL;
    }
    int result = inflate(&stream, Z_FINISH);
    // A text that fills the whole buffer has no terminating zero.
    bool complete = result == Z_STREAM_END && stream.avail_out > 0;
    inflateEnd(&stream);
    if (!complete) {
        g_free(text);
        return NULL;
    }
    return text;
}

gboolean ui_load_definition(GtkBuilder *builder, const unsigned char *data, size_t length,
                            size_t capacity)
{
    char *text = ui_inflate(data, length, capacity);
    if (!text) {
        g_warning("Unable to decompress UI.\n");
        return FALSE;
    }
    GError *error = NULL;
    if (!gtk_builder_add_from_string(builder, text, -1, &error)) {
        g_warning("%s", error->message);
        g_error_free(error);
        g_free(text);
        return FALSE;
    }
    g_free(text);
    return TRUE;
}

#define STORE(field, CAST) state->field = CAST(gtk_builder_get_object(builder, #field))

void ui_store_objects(GtkBuilder *builder, struct app_state *state)
{
    STORE(main_window, GTK_WINDOW);
    STORE(progress_window, GTK_WINDOW);
    STORE(call_window, GTK_WINDOW);
    STORE(call_history_window, GTK_WINDOW);
    STORE(confirm_dialog, GTK_DIALOG);
    STORE(addbuddy_dialog, GTK_DIALOG);
    STORE(error_dialog, GTK_DIALOG);
    STORE(preferences_dialog, GTK_DIALOG);
    STORE(statistic_dialog, GTK_DIALOG);
    STORE(adhoc_address_dialog, GTK_DIALOG);
    STORE(progress_bar, GTK_WIDGET);
    STORE(registration, GTK_WIDGET);
    STORE(main_statusbar, GTK_WIDGET);
    STORE(loglevel_scaler, GTK_WIDGET);
    STORE(local_mic_volume_scaler, GTK_WIDGET);
    STORE(remote_speaker_volume_scaler, GTK_WIDGET);
    gtk_range_set_value(GTK_RANGE(state->local_mic_volume_scaler), 1.0);
    gtk_range_set_value(GTK_RANGE(state->remote_speaker_volume_scaler), 1.0);
    STORE(quality_scaler, GTK_WIDGET);
    STORE(statistic_detail, GTK_LABEL);
    STORE(online_status, GTK_ENTRY);
    STORE(adhoc_address, GTK_ENTRY);
    STORE(adhoc_call_entry, GTK_ENTRY);
    STORE(call_list, GTK_LIST_STORE);
    STORE(callhistorylist, GTK_LIST_STORE);
    STORE(freqlist, GTK_LIST_STORE);
    STORE(buddytree, GTK_TREE_STORE);
    STORE(buddylistview, GTK_TREE_VIEW);
    STORE(call_listview, GTK_TREE_VIEW);
    STORE(addbuddy_nickname, GTK_ENTRY);
    STORE(addbuddy_address, GTK_ENTRY);
    STORE(addbuddy_category, GTK_ENTRY);
    STORE(account_name, GTK_ENTRY);
    STORE(account_sip_url, GTK_ENTRY);
    STORE(account_registrar, GTK_ENTRY);
    STORE(account_realm, GTK_ENTRY);
    STORE(account_user, GTK_ENTRY);
    STORE(account_password, GTK_ENTRY);
    STORE(account_proxy, GTK_ENTRY);
    STORE(account_srtp, GTK_TOGGLE_BUTTON);
    STORE(account_active, GTK_TOGGLE_BUTTON);
    STORE(account_selector, GTK_TREE_VIEW);
    STORE(account_list, GTK_LIST_STORE);
    STORE(ring_command, GTK_ENTRY);
    STORE(help_command, GTK_ENTRY);
    STORE(call_timeout, GTK_ENTRY);
    STORE(im_command, GTK_ENTRY);
    STORE(minimise_tray, GTK_TOGGLE_BUTTON);
    STORE(auto_register, GTK_TOGGLE_BUTTON);
    STORE(beep_on_im, GTK_TOGGLE_BUTTON);
    STORE(activity_log, GTK_TOGGLE_BUTTON);
    STORE(ring_wav_file, GTK_FILE_CHOOSER_BUTTON);
    STORE(sampling_rate, GTK_COMBO_BOX);
    STORE(max_calls, GTK_ENTRY);
    STORE(sip_port, GTK_ENTRY);
    STORE(public_ip, GTK_ENTRY);
    STORE(stun_server, GTK_ENTRY);
    STORE(turn_server, GTK_ENTRY);
    STORE(turn_user, GTK_ENTRY);
    STORE(turn_realm, GTK_ENTRY);
    STORE(turn_password, GTK_ENTRY);
    STORE(disable_vad, GTK_TOGGLE_BUTTON);
    STORE(enable_ice, GTK_TOGGLE_BUTTON);
    STORE(turn_use_tcp, GTK_TOGGLE_BUTTON);
    STORE(disable_tcp, GTK_TOGGLE_BUTTON);
    STORE(disable_optional_srtp, GTK_TOGGLE_BUTTON);

    create_file_filters();
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(state->ring_wav_file), filter_wav);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(state->ring_wav_file), filter_all);
}

#undef STORE

void ui_store_audio_buttons(GtkBuilder *builder, struct app_state *state)
{
    for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
        char id[32];
        g_snprintf(id, sizeof id, "audio_input%d", i);
        state->audio_input[i] = GTK_WIDGET(gtk_builder_get_object(builder, id));
        g_snprintf(id, sizeof id, "audio_output%d", i);
        state->audio_output[i] = GTK_WIDGET(gtk_builder_get_object(builder, id));
    }
}
