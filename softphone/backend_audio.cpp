#include "backend_audio.h"

#include <string.h>

#include <initializer_list>

#include "app_state.h"
#include "backend_context.h"

namespace {

enum { LISTED_DEVICES = 20 };

struct device_list {
    pjmedia_aud_dev_info info[LISTED_DEVICES];
    unsigned count = LISTED_DEVICES;

    device_list()
    {
        if (pjsua_enum_aud_devs(info, &count) != PJ_SUCCESS)
            count = 0;
    }
    bool listed(int index) const { return index >= 0 && unsigned(index) < count; }
    // Position of the first device named name, else fallback.
    int find(const char *name, int fallback) const
    {
        if (!name)
            return fallback;
        for (unsigned k = 0; k < count; k++)
            if (strcmp(info[k].name, name) == 0)
                return int(k);
        return fallback;
    }
};

void print_device(const char *format, const device_list &devices, int index)
{
    if (devices.listed(index))
        g_print(format, index, devices.info[index].name);
}

// The label under which the Audio page shows pjsua's default device.
const char system_default[] = "default";

// What the last preparation showed as the device in use, per direction
// (input, output): the active button then, null when none. While that button
// is still the active one, the user has not chosen another device.
GtkWidget *shown_in_use[2];

GtkWidget *active_button(GtkWidget *const *buttons)
{
    for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
        if (buttons[i] && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[i])))
            return buttons[i];
    return nullptr;
}

// A device in use that no listed button names is pjsua's default (its
// marker is negative): shown as the listed "default" device, else on the
// next free button.
void show_system_default(GtkWidget *const *buttons, int next_free)
{
    for (int i = 0; i < next_free; i++)
        if (strcmp(gtk_button_get_label(GTK_BUTTON(buttons[i])), system_default) == 0) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[i]), TRUE);
            return;
        }
    if (next_free >= AUDIO_DEVICE_BUTTONS)
        return;
    gtk_button_set_label(GTK_BUTTON(buttons[next_free]), system_default);
    gtk_widget_show(buttons[next_free]);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[next_free]), TRUE);
}

} // namespace

void get_audio_preference_settings(struct audio_preference_settings *settings)
{
    GtkWidget *const *groups[] = {tolvo_state->audio_input, tolvo_state->audio_output};
    const char **names[] = {&settings->input_device, &settings->output_device};
    for (int g = 0; g < 2; g++) {
        *names[g] = NULL;
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
            GtkWidget *button = groups[g][i];
            if (!button || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
                continue;
            const char *label = gtk_button_get_label(GTK_BUTTON(button));
            if (label && strcmp(label, "radiobutton") != 0)
                *names[g] = label;
            break;
        }
    }
}

void backend_prepare_preferences_dialog(void)
{
    app_state *s = tolvo_state;
    for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
        for (GtkWidget *button : {s->audio_input[i], s->audio_output[i]}) {
            gtk_widget_hide(button);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), FALSE);
        }
    }
    int capture = 0, playback = 0;
    pjsua_get_snd_dev(&capture, &playback);
    device_list devices;

    int next_input = 0, next_output = 0;
    bool shown_input = false, shown_output = false;
    for (unsigned k = 0; k < devices.count; k++) {
        const pjmedia_aud_dev_info &device = devices.info[k];
        struct {
            bool has;
            int *next;
            GtkWidget **buttons;
            int current;
            bool *shown;
        } sides[] = {
            {device.input_count != 0, &next_input, s->audio_input, capture, &shown_input},
            {device.output_count != 0, &next_output, s->audio_output, playback, &shown_output}};
        for (auto &side : sides) {
            if (!side.has)
                continue;
            GtkWidget *button = side.buttons[(*side.next)++];
            gtk_button_set_label(GTK_BUTTON(button), device.name);
            gtk_widget_show(button);
            if (int(k) == side.current) {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
                *side.shown = true;
            }
        }
    }
    if (!shown_input && capture < 0)
        show_system_default(s->audio_input, next_input);
    if (!shown_output && playback < 0)
        show_system_default(s->audio_output, next_output);
    shown_in_use[0] = active_button(s->audio_input);
    shown_in_use[1] = active_button(s->audio_output);
}

void apply_audio_preference(void)
{
    audio_preference_settings chosen;
    get_audio_preference_settings(&chosen);
    int capture = 0, playback = 0;
    pjsua_get_snd_dev(&capture, &playback);
    device_list devices;
    print_device("Current input device %d:%s\n", devices, capture);
    print_device("Current output device %d:%s\n", devices, playback);

    // A direction whose button the user left as the preparation showed it
    // keeps its device, the default included.
    bool kept_input = shown_in_use[0] && shown_in_use[0] == active_button(tolvo_state->audio_input);
    bool kept_output =
        shown_in_use[1] && shown_in_use[1] == active_button(tolvo_state->audio_output);
    shown_in_use[0] = shown_in_use[1] = nullptr;
    int new_capture = kept_input ? capture : devices.find(chosen.input_device, capture);
    int new_playback = kept_output ? playback : devices.find(chosen.output_device, playback);
    print_device("Chosen input device %d:%s\n", devices, new_capture);
    print_device("Chosen output device %d:%s\n", devices, new_playback);
    if (new_capture == capture && new_playback == playback)
        return;
    if (pjsua_set_snd_dev(new_capture, new_playback) != PJ_SUCCESS) {
        g_print("Failed to set audio devices, reverting to previous one.\n");
        pjsua_set_snd_dev(capture, playback);
    }
}
