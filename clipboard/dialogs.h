// The preferences, about and error dialogs.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Where showPreferences loads the dialog's definition from; tests point it
// at the definition of the source tree.
extern std::string preferencesUiFile;

// Builds the preferences dialog from its definition, or presents the one
// that is open. A definition that does not load shows the error dialog.
void showPreferences();
// The settings into the open dialog's widgets.
void fillPreferences();
// markDefaultCheck is sensitive exactly while both selections are used.
void updateMarkSensitivity();
// Apply: releases the hot key, reads the widgets into the settings, writes
// the prefs file, puts the settings into force and closes the dialog.
void applyPreferences();
// The open preferences dialog, or none.
GtkWidget *preferencesWindow();
// A widget of the open dialog by its id in the definition, or none.
GtkWidget *preferencesWidget(const char *id);

void showAbout();

// Logs "primary - secondary" as a warning and runs a modal error dialog
// showing both texts as they are, until the user closes it.
void showErrorDialog(const char *primary, const char *secondary);
