// Accelerator strings ("<Ctrl><Alt>c") and the virtual modifiers they name.
#pragma once

#include <gdk/gdk.h>

// A set of virtual modifier bits. The eight low bits are X's real masks
// (ShiftMask to Mod5Mask); the high bits name what the user means, and which
// real row carries them depends on the keyboard map.
enum class VirtualModifier : guint32 {
    NoModifiers = 0,
    Shift = 0x1,
    Lock = 0x2,
    Control = 0x4,
    Alt = 0x8,
    Mod2 = 0x10,
    Mod3 = 0x20,
    Mod4 = 0x40,
    Mod5 = 0x80,
    Meta = 0x1000000,
    Super = 0x2000000,
    Hyper = 0x4000000,
    ModeSwitch = 0x8000000,
    NumLock = 0x10000000,
    ScrollLock = 0x20000000,
    Release = 0x40000000,
};

constexpr VirtualModifier operator|(VirtualModifier a, VirtualModifier b)
{
    return VirtualModifier(guint32(a) | guint32(b));
}
constexpr VirtualModifier operator&(VirtualModifier a, VirtualModifier b)
{
    return VirtualModifier(guint32(a) & guint32(b));
}
inline VirtualModifier &operator|=(VirtualModifier &a, VirtualModifier b)
{
    return a = a | b;
}

// For each X modifier row (0 Shift, 1 Lock, 2 Control, 3 Mod1 .. 7 Mod5) the
// virtual modifiers that row stands for.
struct ModifierMap {
    VirtualModifier rows[8];
};

// Parses an accelerator string into a lower-cased keysym (0 when the text
// names no key) and the virtual modifiers of its tokens. Both outputs may be
// null and are written also on failure. False when the text is null or its
// key name is unknown to GDK; an empty text or one of tokens only is true.
gboolean egg_accelerator_parse_virtual(const gchar *accelerator, guint *accelerator_key,
                                       VirtualModifier *accelerator_mods);

// The real X modifier mask that the virtual set resolves to on the keymap.
void egg_keymap_resolve_virtual_modifiers(GdkKeymap *keymap, VirtualModifier virtual_mods,
                                          guint *concrete_mods);

// The keymap's modifier map, built at the first request from the X server's
// modifier mapping and kept on the keymap for its lifetime (borrowed).
const ModifierMap *egg_keymap_modifier_map(GdkKeymap *keymap);
