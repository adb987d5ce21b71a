// The sound devices: chosen by name on the Audio page of the preferences
// dialog, listed from pjsua before the dialog runs, applied to pjsua.
#pragma once

extern "C" {

// The labels of the first active input and output device buttons, null
// while a label is the placeholder "radiobutton" (borrowed from the buttons).
struct audio_preference_settings {
    const char *input_device;
    const char *output_device;
};
void get_audio_preference_settings(struct audio_preference_settings *settings);

// Labels, shows and activates the radio buttons from pjsua's device list.
void backend_prepare_preferences_dialog(void);

// Sets pjsua's devices to the chosen names; reverts when that fails.
void apply_audio_preference(void);
}
