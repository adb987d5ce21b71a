/*
 * Starts the program and runs the GTK main loop. The settings are read before the hot key and
 * history that depend on them, and initHotKeys precedes the binding.
 */
#include "config_files.h"
#include "history.h"
#include "hooks.h"
#include "settings_apply.h"
#include "tray_menus.h"

#include <clocale>
#include <gtk/gtk.h>
#include <libintl.h>

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "");
    bindtextdomain("vantory-lite", "/usr/share/locale");
    // GTK expects UTF-8 whatever the locale's character set.
    bind_textdomain_codeset("vantory-lite", "UTF-8");
    textdomain("vantory-lite");

    gtk_init(&argc, &argv);
    initSelections();
    readPrefs();
    initHotKeys();
    bindHotKey(clipboardSettings.keyCombination.c_str(), onHotKey, nullptr);
    createStatusIcon();
    buildActionMenu();
    if (clipboardSettings.saveHistory)
        readHistory();
    armPollTimer();

    gtk_main();

    releaseHotKey();
    return 0;
}
