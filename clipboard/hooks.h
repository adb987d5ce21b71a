// Functions the clipboard core calls that the dialogs and the key binder
// provide.
#pragma once

#include "dialogs.h"
#include "keybinder.h"

