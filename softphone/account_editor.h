// The account editor of the preferences dialog: the account shown in its
// fields and the account selector listing every account.
#pragma once

#include <gtk/gtk.h>

struct account_details;

extern "C" {

// Shows the account's fields in the editor (none: nothing changes).
void load_account_details_to_preferences_dialog(struct account_details *record);

// Stores the editor's trimmed fields into the shown account and renames its
// row in the selector.
void update_selected_account_from_preferences_dialog(void);

// Refills the selector and puts its cursor on the active account, which
// stores the editor into the shown account and shows the active one.
void populate_account_selector(void);
}
