#include "settings_apply.h"

#include "clipboard_state.h"
#include "history.h"
#include "hooks.h"
#include "tray_menus.h"

void releaseHotKey()
{
    unbindHotKey(clipboardSettings.keyCombination.c_str(), onHotKey);
}

void applySettings()
{
    menuDirty = 1;
    trimHistory(clipboardSettings.historyLength);
    bindHotKey(clipboardSettings.keyCombination.c_str(), onHotKey, nullptr);
    updateTooltip();
}
