// Operations that main calls and the GTK handlers that the main UI definition
// connects by name, gathered from the header of each subject.
#pragma once

#include <gtk/gtk.h>

#include "account_editor.h"
#include "buddylist.h"
#include "call_list.h"
#include "call_window.h"
#include "im_window.h"
#include "backend.h"
#include "backend_audio.h"
#include "backend_registration.h"
#include "preferences.h"
#include "settings.h"
#include "ui_helpers.h"
