#include "settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include "account_editor.h"
#include "accounts.h"
#include "activity_log.h"
#include "app_state.h"
#include "settings_buddies.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "settings_values.h"

char *config_file;
char *activity_log_file;

namespace {

// Why the file read at start-up could not be used; empty when it could, or
// when there was none. Such a file is moved aside before it is replaced.
std::string unusable_file_reason;

void show_active_account(void)
{
    load_account_details_to_preferences_dialog(active_account);
    populate_account_selector();
}

void apply_settings(const cJSON *settings)
{
    for (size_t i = 0; i < settings_key_count; i++) {
        const cJSON *value = json_member(settings, settings_keys[i].key);
        if (value)
            setting_load(settings_keys[i], value);
    }
}

void load_parsed(const cJSON *root)
{
    const cJSON *list = json_member(root, "accounts");
    if (list)
        load_accounts(list);
    else
        add_account();
    show_active_account();

    const cJSON *settings = json_member(root, "settings");
    if (settings)
        apply_settings(settings);

    const cJSON *categories = json_member(root, "buddy-categories");
    if (categories)
        load_buddies(categories);
}

// Moves an unusable file aside; false when it must not be overwritten.
bool keep_unusable_file(void)
{
    if (unusable_file_reason.empty())
        return true;
    std::string bad_path, why;
    if (!settings_keep_bad_file(config_file, &bad_path, &why)) {
        g_print("Settings file %s could not be read (%s) nor kept aside (%s); "
                "it is left as it is.\n",
                config_file, unusable_file_reason.c_str(), why.c_str());
        return false;
    }
    g_print("Settings file %s could not be read (%s); kept as %s\n", config_file,
            unusable_file_reason.c_str(), bad_path.c_str());
    unusable_file_reason.clear();
    return true;
}

} // namespace

void settings_set_paths(const char *home)
{
    g_free(config_file);
    g_free(activity_log_file);
    if (home) {
        config_file = g_strdup_printf("%s/.%s", home, "tolvo.conf");
        activity_log_file = g_strdup_printf("%s/%s", home, "tolvo-activity.log");
    } else {
        config_file = g_strdup("tolvo.conf");
        activity_log_file = g_strdup("tolvo-activity.log");
    }
}

const char *get_config_file(void)
{
    struct passwd *entry = getpwuid(getuid());
    settings_set_paths(entry ? entry->pw_dir : nullptr);
    g_print("Config file location: %s\n", config_file);
    return config_file;
}

void load_config(void)
{
    get_config_file();
    settings_load();
}

void settings_load(void)
{
    g_object_ref(tolvo_state->buddytree); // dropped by save_config
    gtk_entry_set_text(tolvo_state->online_status, "Online");
    gtk_range_set_value(GTK_RANGE(tolvo_state->quality_scaler), 5);

    settings_remove_temporary(config_file);
    unusable_file_reason.clear();
    std::string text, why;
    settings_read_result read = settings_read_file(config_file, &text, &why);
    if (read != settings_read_result::ok) {
        if (read == settings_read_result::bad)
            unusable_file_reason = why;
        config_load_default();
        return;
    }
    cJSON *root = cJSON_Parse(text.c_str());
    if (!root) {
        unusable_file_reason = "not valid JSON";
        config_load_default();
        return;
    }
    load_parsed(root);
    cJSON_Delete(root);

    if (gtk_toggle_button_get_active(tolvo_state->activity_log))
        activity_log_open(activity_log_file);
    log_activity(g_strdup("Activity Log opened"));
}

void config_load_default(void)
{
    for (size_t i = 0; i < settings_key_count; i++)
        setting_apply_default(settings_keys[i]);
    load_default_buddies();
    add_account();
    show_active_account();
}

bool settings_text(std::string *text)
{
    cJSON *root = cJSON_CreateObject();
    cJSON *list = cJSON_CreateArray();
    cJSON *settings = cJSON_CreateObject();
    cJSON *categories = cJSON_CreateArray();
    cJSON_AddItemToObject(root, "accounts", list);
    cJSON_AddItemToObject(root, "settings", settings);
    cJSON_AddItemToObject(root, "buddy-categories", categories);

    save_accounts(list);
    for (size_t i = 0; i < settings_key_count; i++)
        setting_save(settings_keys[i], settings);
    save_buddies(categories);

    bool printed = json_print_formatted(root, text);
    cJSON_Delete(root);
    return printed;
}

void save_config(void)
{
    activity_log_close();
    std::string text;
    bool printed = settings_text(&text);
    g_object_unref(tolvo_state->buddytree); // taken by settings_load

    if (!printed) {
        g_print("Settings could not be printed (out of memory); %s is left as it is.\n", config_file);
        return;
    }
    if (!keep_unusable_file())
        return;
    std::string why;
    if (!settings_write_file(config_file, text, &why))
        g_print("Settings file %s could not be written (%s); the previous one is kept.\n",
                config_file, why.c_str());
}
