// Sound-device choice over the ALSA file devices of the test home
// (test_mic: capture only, test_speaker: playback only, test_headset: both).
#include "engine_fixture.h"

#include <vector>

#include "backend_audio.h"
#include "handlers.h"
#include "preferences.h"

namespace {

struct Audio : EngineUi {
    void SetUp() override
    {
        EngineUi::SetUp();
        ASSERT_EQ(start_engine(), 1);
        console.clear();
    }

    static std::vector<std::string> shown_labels(GtkWidget **buttons)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
            if (gtk_widget_get_visible(buttons[i]))
                labels.push_back(gtk_button_get_label(GTK_BUTTON(buttons[i])));
        return labels;
    }
    static bool contains(const std::vector<std::string> &labels, const char *name)
    {
        for (const std::string &label : labels)
            if (label == name)
                return true;
        return false;
    }
    static GtkWidget *button_named(GtkWidget **buttons, const char *name)
    {
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
            if (gtk_widget_get_visible(buttons[i]) &&
                strcmp(gtk_button_get_label(GTK_BUTTON(buttons[i])), name) == 0)
                return buttons[i];
        return nullptr;
    }
    static GtkWidget *active_button(GtkWidget **buttons)
    {
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[i])))
                return buttons[i];
        return nullptr;
    }
    // pjsua's index of the listed device called name.
    static int device_index(const char *name)
    {
        pjmedia_aud_dev_info info[20];
        unsigned count = 20;
        pjsua_enum_aud_devs(info, &count);
        for (unsigned k = 0; k < count; k++)
            if (strcmp(info[k].name, name) == 0)
                return int(k);
        return -100;
    }
    static std::pair<int, int> current_devices()
    {
        int capture = 0, playback = 0;
        pjsua_get_snd_dev(&capture, &playback);
        return {capture, playback};
    }
    void choose(const char *input, const char *output)
    {
        app_state *s = tolvo_state;
        backend_prepare_preferences_dialog();
        GtkWidget *in = button_named(s->audio_input, input);
        GtkWidget *out = button_named(s->audio_output, output);
        ASSERT_NE(in, nullptr) << input;
        ASSERT_NE(out, nullptr) << output;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(in), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(out), TRUE);
        apply_audio_preference();
    }
};

TEST_F(Audio, ButtonsListTheDevicesOfEachDirection)
{
    app_state *s = tolvo_state;
    backend_prepare_preferences_dialog();
    std::vector<std::string> inputs = shown_labels(s->audio_input);
    std::vector<std::string> outputs = shown_labels(s->audio_output);
    EXPECT_TRUE(contains(inputs, "test_mic"));
    EXPECT_TRUE(contains(inputs, "test_headset"));
    EXPECT_FALSE(contains(inputs, "test_speaker"));
    EXPECT_TRUE(contains(outputs, "test_speaker"));
    EXPECT_TRUE(contains(outputs, "test_headset"));
    EXPECT_FALSE(contains(outputs, "test_mic"));

    // Shown buttons come first, in pjsua's order, then the default device
    // that pjsua uses at start (this home's "default" does not open, so no
    // listed device has that name); the rest stay hidden.
    pjmedia_aud_dev_info info[20];
    unsigned count = 20;
    pjsua_enum_aud_devs(info, &count);
    std::vector<std::string> expected_in, expected_out;
    for (unsigned k = 0; k < count; k++) {
        if (info[k].input_count)
            expected_in.push_back(info[k].name);
        if (info[k].output_count)
            expected_out.push_back(info[k].name);
    }
    expected_in.push_back("default");
    expected_out.push_back("default");
    EXPECT_EQ(inputs, expected_in);
    EXPECT_EQ(outputs, expected_out);
    for (size_t i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
        EXPECT_EQ(gtk_widget_get_visible(s->audio_input[i]), i < expected_in.size()) << i;
        EXPECT_EQ(gtk_widget_get_visible(s->audio_output[i]), i < expected_out.size()) << i;
    }
}

TEST_F(Audio, ChoosingByNameSetsTheDevicesAndTheButtonsFollow)
{
    choose("test_mic", "test_speaker");
    int mic = device_index("test_mic"), speaker = device_index("test_speaker");
    EXPECT_EQ(current_devices(), std::make_pair(mic, speaker));
    EXPECT_TRUE(console.has("Chosen input device " + std::to_string(mic) + ":test_mic\n"))
        << console.text();
    EXPECT_TRUE(console.has("Chosen output device " + std::to_string(speaker) + ":test_speaker\n"));
    EXPECT_FALSE(console.has("Failed to set audio devices"));

    // The next preparation makes the current devices the active buttons.
    app_state *s = tolvo_state;
    backend_prepare_preferences_dialog();
    audio_preference_settings chosen;
    get_audio_preference_settings(&chosen);
    EXPECT_STREQ(chosen.input_device, "test_mic");
    EXPECT_STREQ(chosen.output_device, "test_speaker");
    EXPECT_EQ(active_button(s->audio_input), button_named(s->audio_input, "test_mic"));

    // Applying the same choice again prints the current pair and changes nothing.
    console.clear();
    apply_audio_preference();
    EXPECT_TRUE(console.has("Current input device " + std::to_string(mic) + ":test_mic\n"
                            "Current output device " + std::to_string(speaker) + ":test_speaker\n"))
        << console.text();

    choose("test_headset", "test_headset");
    int headset = device_index("test_headset");
    EXPECT_EQ(current_devices(), std::make_pair(headset, headset));
}

TEST_F(Audio, UnknownOrPlaceholderNamesKeepTheCurrentDevices)
{
    app_state *s = tolvo_state;
    std::pair<int, int> before = current_devices();
    for (const char *label : {"no_such_device", "radiobutton"}) {
        gtk_button_set_label(GTK_BUTTON(s->audio_input[0]), label);
        gtk_button_set_label(GTK_BUTTON(s->audio_output[0]), label);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(s->audio_input[0]), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(s->audio_output[0]), TRUE);
        console.clear();
        apply_audio_preference();
        EXPECT_EQ(current_devices(), before) << label;
        EXPECT_EQ(console.text().find("Chosen"), std::string::npos) << console.text();
    }
    audio_preference_settings chosen;
    get_audio_preference_settings(&chosen);
    EXPECT_EQ(chosen.input_device, nullptr);
    EXPECT_EQ(chosen.output_device, nullptr);

    // One direction chosen: the other passes its current marker along, here
    // for a default device that does not open, so the pair is reverted.
    backend_prepare_preferences_dialog();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button_named(s->audio_output, "test_speaker")),
                                 TRUE);
    gtk_button_set_label(GTK_BUTTON(s->audio_input[0]), "radiobutton");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(s->audio_input[0]), TRUE);
    console.clear();
    apply_audio_preference();
    EXPECT_TRUE(console.has("Failed to set audio devices, reverting to previous one.\n"))
        << console.text();
    EXPECT_EQ(current_devices(), before);
}

// Runs Setup as the toolbar button does and closes it at once, leaving the
// Audio page untouched; the labels of the active buttons while it was open.
std::pair<std::string, std::string> open_and_close_setup(void)
{
    static std::pair<std::string, std::string> shown;
    shown = {};
    gdk_threads_add_timeout(50, [](gpointer) -> gboolean {
        if (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->preferences_dialog)))
            return TRUE;
        app_state *s = tolvo_state;
        GtkWidget *in = Audio::active_button(s->audio_input);
        GtkWidget *out = Audio::active_button(s->audio_output);
        if (in && gtk_widget_get_visible(in))
            shown.first = gtk_button_get_label(GTK_BUTTON(in));
        if (out && gtk_widget_get_visible(out))
            shown.second = gtk_button_get_label(GTK_BUTTON(out));
        gtk_dialog_response(s->preferences_dialog, 0);
        return FALSE;
    }, nullptr);
    on_preferences_clicked(nullptr, nullptr);
    return shown;
}

TEST_F(Audio, SetupLeftAloneKeepsTheDevicesInUse)
{
    // At start pjsua uses its default markers; then listed devices, one of
    // them two-way; then a saved name on the buttons that is not in use.
    app_state *s = tolvo_state;
    ASSERT_LT(current_devices().first, 0);
    ASSERT_LT(current_devices().second, 0);
    struct {
        const char *input, *output; // chosen before Setup, null: as it is
        const char *shown_in, *shown_out;
    } cases[] = {
        {nullptr, nullptr, "default", "default"},
        {"test_mic", "test_speaker", "test_mic", "test_speaker"},
        {"test_headset", "test_headset", "test_headset", "test_headset"},
    };
    for (const auto &c : cases) {
        if (c.input)
            choose(c.input, c.output);
        std::pair<int, int> before = current_devices();
        console.clear();
        std::pair<std::string, std::string> shown = open_and_close_setup();
        EXPECT_EQ(shown.first, c.shown_in);
        EXPECT_EQ(shown.second, c.shown_out);
        EXPECT_EQ(current_devices(), before) << c.shown_in;
        EXPECT_EQ(console.text().find("Failed to set audio devices"), std::string::npos)
            << console.text();
        // The settings file will name the device shown.
        audio_preference_settings chosen;
        get_audio_preference_settings(&chosen);
        EXPECT_STREQ(chosen.input_device, c.shown_in);
        EXPECT_STREQ(chosen.output_device, c.shown_out);
    }
    // A name put on the buttons at start (as from the settings file) is
    // replaced by what is in use once Setup shows the page.
    gtk_button_set_label(GTK_BUTTON(s->audio_output[0]), "dmix");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(s->audio_output[0]), TRUE);
    std::pair<int, int> before = current_devices();
    EXPECT_EQ(open_and_close_setup().second, "test_headset");
    EXPECT_EQ(current_devices(), before);
}

TEST_F(Audio, ChoosingAnotherDeviceInSetupStillApplies)
{
    app_state *s = tolvo_state;
    backend_prepare_preferences_dialog();
    // The default is shown once, on a button of its own.
    int defaults = 0;
    for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++)
        defaults += gtk_widget_get_visible(s->audio_output[i]) &&
                    strcmp(gtk_button_get_label(GTK_BUTTON(s->audio_output[i])), "default") == 0;
    EXPECT_EQ(defaults, 1);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button_named(s->audio_output, "test_speaker")),
                                 TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button_named(s->audio_input, "test_mic")), TRUE);
    apply_audio_preference();
    EXPECT_EQ(current_devices(),
              std::make_pair(device_index("test_mic"), device_index("test_speaker")));
}

} // namespace
