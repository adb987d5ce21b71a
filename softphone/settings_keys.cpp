#include "settings_keys.h"

#include "app_state.h"
#include "backend_audio.h"
#include "settings_values.h"

#define WIDGET_OF(field) [] { return GTK_WIDGET(tolvo_state->field); }

const setting_key settings_keys[] = {
    {"ring-command", setting_kind::entry, WIDGET_OF(ring_command),
     "aplay -Dplug:dmix /usr/share/sounds/2plinks.au", -1},
    {"loglevel", setting_kind::slider, WIDGET_OF(loglevel_scaler), nullptr, -1},
    {"help-command", setting_kind::entry, WIDGET_OF(help_command),
     "webopen https://www.example.org/tolvo/help.html", -1},
    {"call-timeout", setting_kind::entry, WIDGET_OF(call_timeout), "15", -1},
    {"minimise-tray", setting_kind::flag, WIDGET_OF(minimise_tray), nullptr, -1},
    {"auto-register", setting_kind::flag, WIDGET_OF(auto_register), nullptr, -1},
    {"ringtone-file", setting_kind::ringtone, WIDGET_OF(ring_wav_file), nullptr, -1},
    {"im-beep", setting_kind::flag, WIDGET_OF(beep_on_im), nullptr, -1},
    {"im-command", setting_kind::entry, WIDGET_OF(im_command), nullptr, -1},
    {"activity-log", setting_kind::flag, WIDGET_OF(activity_log), nullptr, -1},
    {"sampling-rate", setting_kind::index, WIDGET_OF(sampling_rate), nullptr, 1},
    {"quality", setting_kind::slider, WIDGET_OF(quality_scaler), nullptr, -1},
    {"max-calls", setting_kind::entry, WIDGET_OF(max_calls), "4", -1},
    {"sip-port", setting_kind::entry, WIDGET_OF(sip_port), nullptr, -1},
    {"public-ip", setting_kind::entry, WIDGET_OF(public_ip), nullptr, -1},
    {"stun-server", setting_kind::entry, WIDGET_OF(stun_server), nullptr, -1},
    {"disable-vad", setting_kind::flag, WIDGET_OF(disable_vad), nullptr, -1},
    {"enable-ice", setting_kind::flag, WIDGET_OF(enable_ice), nullptr, -1},
    {"turn-server", setting_kind::entry, WIDGET_OF(turn_server), nullptr, -1},
    {"turn-user", setting_kind::entry, WIDGET_OF(turn_user), nullptr, -1},
    {"turn-password", setting_kind::entry, WIDGET_OF(turn_password), nullptr, -1},
    {"turn-realm", setting_kind::entry, WIDGET_OF(turn_realm), nullptr, -1},
    {"turn-use-tcp", setting_kind::flag, WIDGET_OF(turn_use_tcp), nullptr, -1},
    {"disable-tcp", setting_kind::flag, WIDGET_OF(disable_tcp), nullptr, -1},
    {"disable-optional-srtp", setting_kind::flag, WIDGET_OF(disable_optional_srtp), nullptr, -1},
    {"audio-in", setting_kind::audio_in, WIDGET_OF(audio_input[0]), nullptr, -1},
    {"audio-out", setting_kind::audio_out, WIDGET_OF(audio_output[0]), "dmix", -1},
};
const size_t settings_key_count = sizeof settings_keys / sizeof settings_keys[0];

#undef WIDGET_OF

namespace {

void load_combo_index(GtkComboBox *combo, int index)
{
    GtkTreeModel *rows = gtk_combo_box_get_model(combo);
    int count = rows ? gtk_tree_model_iter_n_children(rows, nullptr) : 0;
    gtk_combo_box_set_active(combo, index >= 0 && index < count ? index : -1);
}

void load_ringtone(GtkFileChooser *chooser, const char *name)
{
    g_free(tolvo_state->ringtone_file);
    tolvo_state->ringtone_file = name ? g_strdup(name) : nullptr;
    if (name)
        gtk_file_chooser_set_filename(chooser, name);
}

void add_string(cJSON *settings, const char *key, const char *text)
{
    cJSON_AddItemToObject(settings, key, cJSON_CreateString(text ? text : ""));
}

void add_number(cJSON *settings, const char *key, double number)
{
    cJSON_AddItemToObject(settings, key, cJSON_CreateNumber(number));
}

} // namespace

void setting_load(const setting_key &key, const cJSON *value)
{
    GtkWidget *widget = key.widget();
    const char *text = json_string_value(value);
    switch (key.kind) {
    case setting_kind::entry:
        if (text)
            gtk_entry_set_text(GTK_ENTRY(widget), text);
        break;
    case setting_kind::flag:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), json_flag_value(value) != 0);
        break;
    case setting_kind::slider:
        gtk_range_set_value(GTK_RANGE(widget), json_number_value(value));
        break;
    case setting_kind::index:
        load_combo_index(GTK_COMBO_BOX(widget), json_flag_value(value));
        break;
    case setting_kind::ringtone:
        load_ringtone(GTK_FILE_CHOOSER(widget), text);
        break;
    case setting_kind::audio_in:
    case setting_kind::audio_out:
        // A value that is no name leaves no device chosen.
        gtk_button_set_label(GTK_BUTTON(widget), text ? text : "");
        break;
    }
}

void setting_save(const setting_key &key, cJSON *settings)
{
    GtkWidget *widget = key.widget();
    switch (key.kind) {
    case setting_kind::entry:
        add_string(settings, key.key, gtk_entry_get_text(GTK_ENTRY(widget)));
        break;
    case setting_kind::flag:
        add_number(settings, key.key, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
        break;
    case setting_kind::slider:
        add_number(settings, key.key, gtk_range_get_value(GTK_RANGE(widget)));
        break;
    case setting_kind::index:
        add_number(settings, key.key, gtk_combo_box_get_active(GTK_COMBO_BOX(widget)));
        break;
    case setting_kind::ringtone:
        if (tolvo_state->ringtone_file)
            add_string(settings, key.key, tolvo_state->ringtone_file);
        break;
    case setting_kind::audio_in:
    case setting_kind::audio_out: {
        audio_preference_settings chosen;
        get_audio_preference_settings(&chosen);
        const char *name =
            key.kind == setting_kind::audio_in ? chosen.input_device : chosen.output_device;
        if (name)
            add_string(settings, key.key, name);
        break;
    }
    }
}

void setting_apply_default(const setting_key &key)
{
    GtkWidget *widget = key.widget();
    switch (key.kind) {
    case setting_kind::entry:
        if (key.default_text)
            gtk_entry_set_text(GTK_ENTRY(widget), key.default_text);
        break;
    case setting_kind::index:
        if (key.default_index >= 0)
            load_combo_index(GTK_COMBO_BOX(widget), key.default_index);
        break;
    case setting_kind::audio_in:
    case setting_kind::audio_out:
        if (key.default_text) {
            gtk_button_set_label(GTK_BUTTON(widget), key.default_text);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
        }
        break;
    default:
        break; // the widget's initial value is the default
    }
}
