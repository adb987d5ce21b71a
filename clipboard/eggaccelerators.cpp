/*
 * Turns an accelerator string into a keysym and a set of virtual modifiers, and turns such a set
 * into the real X modifier mask. The two steps are separate: parsing needs no keyboard state,
 * while resolving goes through a table of the eight modifier rows. That table is built from the X
 * server's mapping at the first request and stored on the keymap, where later calls find it.
 */
#include "eggaccelerators.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <cstring>

namespace {

struct ModifierToken {
    const char *text;
    VirtualModifier bits;
};

// Each token ends in '>', so none is a prefix of another and the order of the table does not
// affect the match.
const ModifierToken modifierTokens[] = {
    {"<Shift>", VirtualModifier::Shift},   {"<Shft>", VirtualModifier::Shift},
    {"<Control>", VirtualModifier::Control}, {"<Ctrl>", VirtualModifier::Control},
    {"<Ctl>", VirtualModifier::Control},   {"<Alt>", VirtualModifier::Alt},
    {"<Mod1>", VirtualModifier::Alt},      {"<Mod2>", VirtualModifier::Mod2},
    {"<Mod3>", VirtualModifier::Mod3},     {"<Mod4>", VirtualModifier::Mod4},
    {"<Mod5>", VirtualModifier::Mod5},     {"<Meta>", VirtualModifier::Meta},
    {"<Super>", VirtualModifier::Super},   {"<Hyper>", VirtualModifier::Hyper},
    {"<Release>", VirtualModifier::Release},
};

// Whether text (with remaining bytes left) begins with token: letters match
// without regard to ASCII case, everything else exactly.
bool startsWithToken(const char *text, size_t left, const char *token)
{
    size_t len = strlen(token);
    // Keeps the loop below from reading past the end of the text.
    if (left < len)
        return false;
    for (size_t i = 0; i < len; i++) {
        char t = token[i];
        bool same = g_ascii_isalpha(t) ? g_ascii_tolower(text[i]) == g_ascii_tolower(t)
                                       : text[i] == t;
        if (!same)
            return false;
    }
    return true;
}

// The virtual modifiers a keysym held on a Mod1..Mod5 row stands for.
VirtualModifier virtualModifierOfKeysym(guint keysym)
{
    switch (keysym) {
    case GDK_Num_Lock:
        return VirtualModifier::NumLock;
    case GDK_Scroll_Lock:
        return VirtualModifier::ScrollLock;
    case GDK_Meta_L:
    case GDK_Meta_R:
        return VirtualModifier::Meta;
    case GDK_Hyper_L:
    case GDK_Hyper_R:
        return VirtualModifier::Hyper;
    case GDK_Super_L:
    case GDK_Super_R:
        return VirtualModifier::Super;
    case GDK_Mode_switch:
        return VirtualModifier::ModeSwitch;
    default:
        return VirtualModifier::NoModifiers;
    }
}

const char modmapKey[] = "egg-modmap";

} // namespace

gboolean egg_accelerator_parse_virtual(const gchar *accelerator, guint *accelerator_key,
                                       VirtualModifier *accelerator_mods)
{
    // The outputs are cleared before the null check, so a caller that ignores the result still
    // reads zeros.
    if (accelerator_key)
        *accelerator_key = 0;
    if (accelerator_mods)
        *accelerator_mods = VirtualModifier::NoModifiers;
    if (!accelerator) {
        g_return_if_fail_warning(G_LOG_DOMAIN, "egg_accelerator_parse_virtual",
                                 "accelerator != NULL");
        return FALSE;
    }

    gboolean ok = TRUE;
    guint keyval = 0;
    VirtualModifier mods = VirtualModifier::NoModifiers;
    const char *p = accelerator;
    size_t left = strlen(accelerator);

    // For "<Ctrl><Alt>c", left goes from 12 to 6 to 1 while mods collects 0x4 and 0x8. The
    // remaining "c" is then taken as the key name.
    while (left > 0) {
        if (*p == '<') {
            const ModifierToken *found = nullptr;
            for (const ModifierToken &token : modifierTokens) {
                if (startsWithToken(p, left, token.text)) {
                    found = &token;
                    break;
                }
            }
            size_t skip;
            if (found) {
                mods |= found->bits;
                skip = strlen(found->text);
            } else {
                // An unknown token is skipped through its '>' without failing the parse. With no
                // '>' the rest of the text is consumed and the keysym stays 0.
                const char *close = static_cast<const char *>(memchr(p, '>', left));
                skip = close ? size_t(close - p) + 1 : left;
            }
            p += skip;
            left -= skip;
        } else {
            // Everything from here to the end is one key name, so a modifier token after the key
            // is not recognised.
            keyval = gdk_keyval_from_name(p);
            if (keyval == 0)
                ok = FALSE;
            break;
        }
    }

    // "C" and "c" give the same keysym; Shift counts when its token is written.
    if (accelerator_key)
        *accelerator_key = gdk_keyval_to_lower(keyval);
    if (accelerator_mods)
        *accelerator_mods = mods;
    return ok;
}

const ModifierMap *egg_keymap_modifier_map(GdkKeymap *keymap)
{
    auto *map = static_cast<ModifierMap *>(g_object_get_data(G_OBJECT(keymap), modmapKey));
    if (map)
        return map;

    map = g_new0(ModifierMap, 1);
    XModifierKeymap *xmodmap = XGetModifierMapping(gdk_x11_get_default_xdisplay());
    if (xmodmap) {
        // Shift, Lock and Control have fixed meanings in X. What Mod1 to Mod5 mean depends on the
        // keys attached to them, so those rows are scanned.
        for (int row = 3; row < 8; row++) {
            for (int k = 0; k < xmodmap->max_keypermod; k++) {
                // The mapping is one flat array with max_keypermod codes per row: with 4 per row,
                // the second key of Mod2 (row 4) is at index 17.
                KeyCode keycode = xmodmap->modifiermap[row * xmodmap->max_keypermod + k];
                // Unused places in a row hold key code 0.
                if (keycode == 0)
                    continue;
                guint *keyvals = nullptr;
                gint count = 0;
                // One key can carry several keysyms across its groups and levels, and each adds
                // its meaning to the row. Without entries keyvals stays null, which g_free
                // accepts.
                gdk_keymap_get_entries_for_keycode(keymap, keycode, nullptr, &keyvals, &count);
                for (gint i = 0; i < count; i++)
                    map->rows[row] |= virtualModifierOfKeysym(keyvals[i]);
                g_free(keyvals);
            }
        }
        XFreeModifiermap(xmodmap);
    }

    // Each row also stands for its own real bit, so plain masks such as Control resolve even when
    // the server returned no mapping.
    const VirtualModifier ownBits[8] = {
        VirtualModifier::Shift, VirtualModifier::Lock, VirtualModifier::Control,
        VirtualModifier::Alt,   VirtualModifier::Mod2, VirtualModifier::Mod3,
        VirtualModifier::Mod4,  VirtualModifier::Mod5,
    };
    for (int row = 0; row < 8; row++)
        map->rows[row] |= ownBits[row];

    // The keymap now owns the table and frees it with g_free; callers must not.
    g_object_set_data_full(G_OBJECT(keymap), modmapKey, map, g_free);
    return map;
}

void egg_keymap_resolve_virtual_modifiers(GdkKeymap *keymap, VirtualModifier virtual_mods,
                                          guint *concrete_mods)
{
    if (!GDK_IS_KEYMAP(keymap)) {
        g_return_if_fail_warning(G_LOG_DOMAIN, "egg_keymap_resolve_virtual_modifiers",
                                 "GDK_IS_KEYMAP (keymap)");
        return;
    }
    if (!concrete_mods) {
        g_return_if_fail_warning(G_LOG_DOMAIN, "egg_keymap_resolve_virtual_modifiers",
                                 "concrete_mods != NULL");
        return;
    }

    const ModifierMap *map = egg_keymap_modifier_map(keymap);
    guint real = 0;
    for (int row = 0; row < 8; row++) {
        // With Num Lock on Mod2, row 4 holds 0x10000010, so asking for NumLock yields 0x10. A
        // modifier found on two rows sets both bits, and one that no row carries, such as Release,
        // adds nothing.
        if ((map->rows[row] & virtual_mods) != VirtualModifier::NoModifiers)
            real |= 1u << row;
    }
    *concrete_mods = real;
}
