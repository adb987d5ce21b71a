#include "dialogs.h"

#include "clipboard_state.h"
#include "config_files.h"
#include "i18n.h"
#include "settings_apply.h"

#include <cstring>

std::string preferencesUiFile = "/usr/share/vantory-lite/vantory-properties.ui";

namespace {

// The widgets of the one open dialog; all none while there is none.
struct PreferencesWidgets {
    GtkWidget *historyLength;
    GtkWidget *itemLength;
    GtkWidget *primaryCheck;
    GtkWidget *defaultCheck;
    GtkWidget *markDefaultCheck;
    GtkWidget *saveHistCheck;
    GtkWidget *keyComb;
    GtkWidget *applyButton;
    GtkWidget *window;
};

PreferencesWidgets prefs = {};

const struct {
    const char *id;
    GtkWidget *PreferencesWidgets::*widget;
    GType (*type)();
} widgetIds[] = {
    {"historyLength", &PreferencesWidgets::historyLength, gtk_spin_button_get_type},
    {"itemLength", &PreferencesWidgets::itemLength, gtk_spin_button_get_type},
    {"primaryCheck", &PreferencesWidgets::primaryCheck, gtk_toggle_button_get_type},
    {"defaultCheck", &PreferencesWidgets::defaultCheck, gtk_toggle_button_get_type},
    {"markDefaultCheck", &PreferencesWidgets::markDefaultCheck, gtk_toggle_button_get_type},
    {"saveHistCheck", &PreferencesWidgets::saveHistCheck, gtk_toggle_button_get_type},
    {"keyComb", &PreferencesWidgets::keyComb, gtk_entry_get_type},
    {"applyButton", &PreferencesWidgets::applyButton, gtk_button_get_type},
    {"preferences-dialog", &PreferencesWidgets::window, gtk_window_get_type},
};

// Looks up every widget; the id of the first missing or mistyped one is
// returned, none when all are there.
const char *lookUpWidgets(GtkBuilder *builder, PreferencesWidgets *found)
{
    *found = {};
    const char *missing = nullptr;
    for (const auto &entry : widgetIds) {
        GObject *object = gtk_builder_get_object(builder, entry.id);
        if (object && G_TYPE_CHECK_INSTANCE_TYPE(object, entry.type()))
            found->*entry.widget = GTK_WIDGET(object);
        else if (!missing)
            missing = entry.id;
    }
    return missing;
}

void onWindowDestroy(GtkWidget *, gpointer)
{
    prefs = {};
}

void onSelectionToggled(GtkToggleButton *, gpointer)
{
    updateMarkSensitivity();
}

void onApplyClicked(GtkButton *, gpointer)
{
    applyPreferences();
}

bool isActive(GtkWidget *toggle)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}

int spinValue(GtkWidget *spin)
{
    // Takes a number typed but not yet confirmed.
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

} // namespace

void showPreferences()
{
    if (prefs.window) {
        gtk_window_present(GTK_WINDOW(prefs.window));
        return;
    }

    GtkBuilder *builder = gtk_builder_new();
    gtk_builder_set_translation_domain(builder, "vantory-lite");
    GError *error = nullptr;
    bool loaded = gtk_builder_add_from_file(builder, preferencesUiFile.c_str(), &error);
    PreferencesWidgets found;
    const char *missing = loaded ? lookUpWidgets(builder, &found) : nullptr;
    if (!loaded || missing) {
        // A definition that failed part way may have made the window.
        GObject *window = gtk_builder_get_object(builder, "preferences-dialog");
        if (window && GTK_IS_WIDGET(window))
            gtk_widget_destroy(GTK_WIDGET(window));
        gchar *message = loaded ? g_strdup_printf(_("The interface has no usable object '%s'"),
                                                  missing)
                                : g_strdup(error->message);
        showErrorDialog(_("Could not load the preferences interface"), message);
        g_free(message);
        if (error)
            g_error_free(error);
        g_object_unref(builder);
        return;
    }
    prefs = found;

    g_signal_connect(prefs.window, "destroy", G_CALLBACK(onWindowDestroy), nullptr);
    g_signal_connect_after(prefs.primaryCheck, "toggled", G_CALLBACK(onSelectionToggled), nullptr);
    g_signal_connect_after(prefs.defaultCheck, "toggled", G_CALLBACK(onSelectionToggled), nullptr);
    g_signal_connect(prefs.applyButton, "clicked", G_CALLBACK(onApplyClicked), nullptr);

    fillPreferences();
    gtk_widget_show_all(prefs.window);
    g_object_unref(builder);
}

void fillPreferences()
{
    const ClipboardSettings &s = clipboardSettings;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(prefs.historyLength), s.historyLength);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(prefs.itemLength), s.itemLength);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(prefs.primaryCheck), s.usePrimary != 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(prefs.defaultCheck), s.useClipboard != 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(prefs.markDefaultCheck), s.markDefault != 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(prefs.saveHistCheck), s.saveHistory != 0);
    gtk_entry_set_text(GTK_ENTRY(prefs.keyComb), s.keyCombination.c_str());
    updateMarkSensitivity();
}

void updateMarkSensitivity()
{
    if (!prefs.window)
        return;
    gtk_widget_set_sensitive(prefs.markDefaultCheck,
                             isActive(prefs.primaryCheck) && isActive(prefs.defaultCheck));
}

void applyPreferences()
{
    if (!prefs.window)
        return;
    releaseHotKey();

    ClipboardSettings &s = clipboardSettings;
    s.historyLength = spinValue(prefs.historyLength);
    s.itemLength = spinValue(prefs.itemLength);
    s.usePrimary = isActive(prefs.primaryCheck) ? 1 : 0;
    s.useClipboard = isActive(prefs.defaultCheck) ? 1 : 0;
    s.markDefault = isActive(prefs.markDefaultCheck) ? 1 : 0;
    s.saveHistory = isActive(prefs.saveHistCheck) ? 1 : 0;
    s.keyCombination = gtk_entry_get_text(GTK_ENTRY(prefs.keyComb));

    writePrefs();
    applySettings();
    gtk_widget_destroy(prefs.window);
}

GtkWidget *preferencesWindow()
{
    return prefs.window;
}

GtkWidget *preferencesWidget(const char *id)
{
    for (const auto &entry : widgetIds) {
        if (strcmp(entry.id, id) == 0)
            return prefs.*entry.widget;
    }
    return nullptr;
}
