/*
 * Binds global hot keys by grabbing key combinations on the X root window and calling a handler
 * when one is pressed. Binding parses the key string, finds its key code and real modifiers, and
 * stores the binding once the server has granted the grab. An event filter on the root window then
 * compares key presses with the stored bindings. Grabbing and filtering share the three lock
 * masks, so these must be found before the first grab. When the keyboard map changes, the bindings
 * are released and grabbed again.
 */
#include "keybinder.h"

#include "eggaccelerators.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <forward_list>

namespace {

// Newest first.
std::forward_list<KeyBinding> hotKeyBindings;

guint32 numLock = 0;
guint32 capsLock = 0;
guint32 scrollLock = 0;

enum class GrabAction { Grab, Ungrab };

// Caps Lock resolves through X's own Lock row, while the other two depend on which Mod row holds
// their key.
void findLockMasks(GdkKeymap *keymap)
{
    egg_keymap_resolve_virtual_modifiers(keymap, VirtualModifier::Lock, &capsLock);
    egg_keymap_resolve_virtual_modifiers(keymap, VirtualModifier::NumLock, &numLock);
    egg_keymap_resolve_virtual_modifiers(keymap, VirtualModifier::ScrollLock, &scrollLock);
}

// One request per lock combination, always all eight. Key code 0 is X's
// AnyKey: it would grab or release every key, so it is never sent.
void grabKeyCombinations(GdkWindow *root, guint32 keyCode, guint32 modifiers, GrabAction action)
{
    if (keyCode == 0)
        return;
    // X compares the modifier state exactly, so a grab without the lock bits would miss presses
    // made while a lock is on. For Ctrl+Alt (0xc) with Num Lock 0x10 and Caps Lock 0x2, the masks
    // include 0xc, 0x1c, 0xe and 0x1e. A lock mask of 0 merely repeats combinations.
    const guint32 combinations[8] = {
        0,
        numLock,
        capsLock,
        scrollLock,
        numLock | capsLock,
        numLock | scrollLock,
        capsLock | scrollLock,
        numLock | capsLock | scrollLock,
    };
    Display *display = GDK_WINDOW_XDISPLAY(root);
    Window window = GDK_WINDOW_XID(root);
    for (guint32 locks : combinations) {
        if (action == GrabAction::Grab)
            XGrabKey(display, keyCode, modifiers | locks, window, False, GrabModeAsync,
                     GrabModeAsync);
        else
            XUngrabKey(display, keyCode, modifiers | locks, window);
    }
}

// Fills in the key code and modifiers of the binding, which the filter and the later release rely
// on.
bool grabHotKey(KeyBinding &binding)
{
    GdkKeymap *keymap = gdk_keymap_get_default();
    GdkWindow *root = gdk_get_default_root_window();
    if (!keymap || !root)
        return false;

    guint keysym = 0;
    VirtualModifier virtualMods = VirtualModifier::NoModifiers;
    if (!egg_accelerator_parse_virtual(binding.keyString.c_str(), &keysym, &virtualMods))
        return false;
    if (keysym == 0) {
        // No key name: keysym 0 would map to whatever key has no symbol.
        binding.keyCode = 0;
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Binding '%s' failed: no key given!\n",
              binding.keyString.c_str());
        return false;
    }

    binding.keyCode = XKeysymToKeycode(GDK_WINDOW_XDISPLAY(root), keysym);
    if (binding.keyCode == 0)
        return false;
    egg_keymap_resolve_virtual_modifiers(keymap, virtualMods, &binding.modifiers);

    gdk_error_trap_push();
    grabKeyCombinations(root, binding.keyCode, binding.modifiers, GrabAction::Grab);
    // A refused grab is reported asynchronously. The flush waits for the server, so that the error
    // arrives while the trap is still set and not later, when it would reach the default handler.
    gdk_flush();
    if (gdk_error_trap_pop() != 0) {
        // Release the combinations that were granted before the refusal.
        grabKeyCombinations(root, binding.keyCode, binding.modifiers, GrabAction::Ungrab);
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Binding '%s' failed!\n",
              binding.keyString.c_str());
        return false;
    }
    return true;
}

GdkFilterReturn hotKeyFilter(GdkXEvent *gdkXEvent, GdkEvent *, gpointer)
{
    XEvent *event = static_cast<XEvent *>(gdkXEvent);
    if (event->type != KeyPress)
        return GDK_FILTER_CONTINUE;

    // Lock bits are removed to match the stored modifiers: with the masks 0x10 and 0x2, a state of
    // 0x1c becomes 0xc.
    guint32 state = event->xkey.state & ~(numLock | capsLock | scrollLock);
    for (const KeyBinding &binding : hotKeyBindings) {
        if (binding.keyCode == event->xkey.keycode && binding.modifiers == state)
            binding.handler(binding.keyString.c_str(), binding.userData);
    }
    // The event is passed on whether or not a binding matched.
    return GDK_FILTER_CONTINUE;
}

void onKeysChanged(GdkKeymap *keymap, gpointer)
{
    GdkWindow *root = gdk_get_default_root_window();
    // The release must use the same lock masks as the grab did, so it comes before findLockMasks.
    for (const KeyBinding &binding : hotKeyBindings)
        grabKeyCombinations(root, binding.keyCode, binding.modifiers, GrabAction::Ungrab);
    findLockMasks(keymap);
    // The key code is looked up anew, since the keysym may have moved to another key. A binding
    // that fails here stays in the list and is tried again at the next change.
    for (KeyBinding &binding : hotKeyBindings)
        grabHotKey(binding);
}

} // namespace

void initHotKeys()
{
    GdkKeymap *keymap = gdk_keymap_get_default();
    GdkWindow *root = gdk_get_default_root_window();
    findLockMasks(keymap);
    gdk_window_add_filter(root, hotKeyFilter, nullptr);
    g_signal_connect(keymap, "keys_changed", G_CALLBACK(onKeysChanged), nullptr);
}

void bindHotKey(const char *keyString, HotKeyHandler handler, gpointer userData)
{
    KeyBinding binding;
    binding.keyString = keyString ? keyString : "";
    binding.handler = handler;
    binding.userData = userData;
    // Stored after a successful grab; a failed one leaves no binding behind.
    if (keyString && grabHotKey(binding))
        hotKeyBindings.push_front(std::move(binding));
}

void unbindHotKey(const char *keyString, HotKeyHandler handler)
{
    if (!keyString)
        return;
    // A singly linked list erases the element after a given position, so before trails one step
    // behind it.
    auto before = hotKeyBindings.before_begin();
    for (auto it = hotKeyBindings.begin(); it != hotKeyBindings.end(); before = it++) {
        if (it->keyString == keyString && it->handler == handler) {
            // Released by the stored code and modifiers, not by parsing the string again.
            grabKeyCombinations(gdk_get_default_root_window(), it->keyCode, it->modifiers,
                                GrabAction::Ungrab);
            hotKeyBindings.erase_after(before);
            return;
        }
    }
}

guint32 numLockMask() { return numLock; }
guint32 capsLockMask() { return capsLock; }
guint32 scrollLockMask() { return scrollLock; }
