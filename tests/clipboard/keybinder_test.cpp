// The key binder on a private X server: grabs, lock keys, conflicts with
// other clients, unbinding and keymap changes. Keys are driven with xdotool
// (XTest), grabs probed from a second X connection, a client of its own.
// gtest comes before Xlib, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "eggaccelerators.h"
#include "hotkeys.h"
#include "main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int pressCount = 0;
std::string pressedKey;

void countPress(const char *keyString, gpointer)
{
    pressCount++;
    pressedKey = keyString;
}

void otherHandler(const char *, gpointer) {}

// Until the handler ran count times in all (at most about five seconds);
// with no count, about a second for events that must not come.
void pumpPresses(int count = -1)
{
    if (count < 0)
        pumpEvents(100, 10000);
    else
        pumpUntil([&] { return pressCount >= count; });
}

void xdotool(const std::string &args)
{
    std::string command = "xdotool " + args;
    ASSERT_EQ(0, std::system(command.c_str())) << command;
}

class HotKey : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startHotKeys(); }
    void SetUp() override
    {
        pressCount = 0;
        pressedKey.clear();
        warnings.clear();
    }
};

const unsigned CtrlAlt = ControlMask | Mod1Mask;

// The real mask of the modifier rows that hold any of the keysyms, as
// `xmodmap -pm` reports the server's modifier mapping.
guint32 rowsHolding(std::initializer_list<const char *> keysyms)
{
    const char *rows[] = {"shift", "lock", "control", "mod1", "mod2", "mod3", "mod4", "mod5"};
    FILE *out = popen("xmodmap -pm", "r");
    EXPECT_NE(nullptr, out);
    guint32 mask = 0;
    char line[512];
    while (out && fgets(line, sizeof line, out)) {
        std::string text(line);
        for (int r = 0; r < 8; r++) {
            if (text.compare(0, strlen(rows[r]), rows[r]) != 0 || text[strlen(rows[r])] != ' ')
                continue;
            for (const char *keysym : keysyms) {
                if (text.find(std::string(" ") + keysym + " ") != std::string::npos)
                    mask |= 1u << r;
            }
        }
    }
    if (out)
        pclose(out);
    return mask;
}

TEST_F(HotKey, LockMasksAndModifierMapFollowTheServer)
{
    EXPECT_EQ(rowsHolding({"Num_Lock"}), numLockMask());
    EXPECT_NE(0u, numLockMask());  // Xvfb: Mod2
    EXPECT_EQ(unsigned(LockMask), capsLockMask());
    EXPECT_EQ(rowsHolding({"Scroll_Lock"}), scrollLockMask());

    GdkKeymap *keymap = gdk_keymap_get_default();
    const struct {
        VirtualModifier virtualMods;
        guint32 real;
    } cases[] = {
        {VirtualModifier::Shift | VirtualModifier::Control, ShiftMask | ControlMask},
        {VirtualModifier::Lock, LockMask},
        {VirtualModifier::Alt, Mod1Mask},
        {VirtualModifier::Mod2 | VirtualModifier::Mod5, Mod2Mask | Mod5Mask},
        {VirtualModifier::Meta, rowsHolding({"Meta_L", "Meta_R"})},
        {VirtualModifier::Super, rowsHolding({"Super_L", "Super_R"})},
        {VirtualModifier::Hyper, rowsHolding({"Hyper_L", "Hyper_R"})},
        {VirtualModifier::ModeSwitch, rowsHolding({"Mode_switch"})},
        {VirtualModifier::Release, 0},
        {VirtualModifier::NoModifiers, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(guint32(c.virtualMods));
        guint real = 0xdead;
        egg_keymap_resolve_virtual_modifiers(keymap, c.virtualMods, &real);
        EXPECT_EQ(c.real, real);
    }
    // The same map object is handed out every time.
    EXPECT_EQ(egg_keymap_modifier_map(keymap), egg_keymap_modifier_map(keymap));
}

// Run on a server whose mod4 row was cleared before the program started.
TEST_F(HotKey, SuperWithoutAModifierRowGrabsThePlainKey)
{
    ASSERT_EQ(0u, rowsHolding({"Super_L", "Super_R"})) << "mod4 not cleared";
    bindHotKey("<Super>s", countPress, nullptr);
    OtherClient probe;
    EXPECT_FALSE(probe.tryGrab(XK_s, 0));
    EXPECT_TRUE(probe.tryGrab(XK_s, Mod4Mask));
    xdotool("key s");
    pumpPresses(1);
    EXPECT_EQ(1, pressCount);
    unbindHotKey("<Super>s", countPress);
    EXPECT_TRUE(probe.tryGrab(XK_s, 0));
}

TEST_F(HotKey, FiresWithLocksButNotWithExtraModifiers)
{
    bindHotKey("<Ctrl><Alt>c", countPress, nullptr);
    OtherClient probe;
    for (unsigned locks : {0u, unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)})
        EXPECT_FALSE(probe.tryGrab(XK_c, CtrlAlt | locks)) << "locks " << locks;

    struct Step {
        const char *toggle;  // lock key pressed before the hot key, or none
        const char *keys;
        int expectedCount;
    } steps[] = {
        {nullptr, "ctrl+alt+c", 1},
        {"Num_Lock", "ctrl+alt+c", 2},        // Num Lock on
        {"Caps_Lock", "ctrl+alt+c", 3},       // both on
        {"Num_Lock", "ctrl+alt+c", 4},        // Caps Lock only
        {nullptr, "ctrl+alt+shift+c", 4},     // extra modifier
        {nullptr, "ctrl+c", 4},               // missing modifier
        {nullptr, "ctrl+alt+super+c", 4},
        {"Caps_Lock", "ctrl+alt+c", 5},       // locks off again
        {nullptr, "ctrl+alt+shift+c", 5},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.toggle ? step.toggle : "-") + " then " + step.keys);
        if (step.toggle)
            xdotool(std::string("key ") + step.toggle);
        xdotool(std::string("key ") + step.keys);
        pumpPresses(step.expectedCount);
        EXPECT_EQ(step.expectedCount, pressCount);
    }
    EXPECT_EQ("<Ctrl><Alt>c", pressedKey);

    // Key release alone calls nothing.
    xdotool("keydown ctrl+alt+c");
    pumpPresses(6);
    EXPECT_EQ(6, pressCount);
    xdotool("keyup ctrl+alt+c");
    pumpPresses();
    EXPECT_EQ(6, pressCount);

    unbindHotKey("<Ctrl><Alt>c", countPress);
    for (unsigned locks : {0u, unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)})
        EXPECT_TRUE(probe.tryGrab(XK_c, CtrlAlt | locks)) << "locks " << locks;
    xdotool("key ctrl+alt+c");
    pumpPresses();
    EXPECT_EQ(6, pressCount);
}

TEST_F(HotKey, UnbindMatchesStringAndHandlerExactly)
{
    bindHotKey("<Ctrl><Alt>c", countPress, nullptr);
    OtherClient probe;
    unbindHotKey("<Ctrl><Alt>C", countPress);      // other bytes
    unbindHotKey("<Ctrl><Alt>c", otherHandler);    // other handler
    EXPECT_FALSE(probe.tryGrab(XK_c, CtrlAlt));
    unbindHotKey("<Ctrl><Alt>c", countPress);
    EXPECT_TRUE(probe.tryGrab(XK_c, CtrlAlt));
    unbindHotKey("<Ctrl><Alt>c", countPress);      // nothing left: no effect
    EXPECT_TRUE(warnings.empty());
}

TEST_F(HotKey, CapitalKeyNameAndReleaseTokenGrabTheSameKey)
{
    bindHotKey("<Release><Ctrl><Alt>C", countPress, nullptr);
    OtherClient probe;
    EXPECT_FALSE(probe.tryGrab(XK_c, CtrlAlt));
    xdotool("key ctrl+alt+c");
    pumpPresses(1);
    EXPECT_EQ(1, pressCount);
    unbindHotKey("<Release><Ctrl><Alt>C", countPress);
    EXPECT_TRUE(probe.tryGrab(XK_c, CtrlAlt));
}

TEST_F(HotKey, GrabbedByAnotherClientWarnsAndBindsNothing)
{
    OtherClient holder;
    // The other client holds only the Num Lock variant: every grab of ours
    // that the server did grant is released again.
    ASSERT_TRUE(holder.tryGrab(XK_c, CtrlAlt | Mod2Mask, true));
    bindHotKey("<Ctrl><Alt>c", countPress, nullptr);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("Binding '<Ctrl><Alt>c' failed!\n", warnings[0]);
    // The key string is data, never a format: an unknown token "<%s%n>".
    bindHotKey("<%s%n><Ctrl><Alt>c", countPress, nullptr);
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ("Binding '<%s%n><Ctrl><Alt>c' failed!\n", warnings[1]);
    warnings.resize(1);

    OtherClient probe;
    EXPECT_TRUE(probe.tryGrab(XK_c, CtrlAlt));
    EXPECT_TRUE(probe.tryGrab(XK_c, CtrlAlt | LockMask));

    xdotool("key ctrl+alt+c");
    pumpPresses();
    EXPECT_EQ(0, pressCount);
    unbindHotKey("<Ctrl><Alt>c", countPress);  // nothing to do
    EXPECT_EQ(1u, warnings.size());
}

TEST_F(HotKey, KeyStringsWithoutAKeyBindNothing)
{
    // Keysym 0 must never reach XKeysymToKeycode: on this server it maps to
    // a real key code (one without symbols).
    OtherClient probe;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(probe.display(), &minCode, &maxCode);

    const struct {
        const char *keyString;
        bool warns;
    } cases[] = {
        {"", true},
        {"<Ctrl><Alt>", true},
        {"<Ctrl><Alt", true},
        {"<%s%n>", true},
        {"<Ctrl>nosuchkey", false},  // does not parse: silent
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("key string \"") + c.keyString + "\"");
        warnings.clear();
        bindHotKey(c.keyString, countPress, nullptr);
        if (c.warns) {
            ASSERT_EQ(1u, warnings.size());
            EXPECT_EQ(std::string("Binding '") + c.keyString + "' failed: no key given!\n",
                      warnings[0]);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        // Nothing grabbed: every key is still free for another client.
        for (unsigned mods : {0u, CtrlAlt}) {
            for (int code = minCode; code <= maxCode; code++)
                ASSERT_TRUE(probe.tryGrabCode(code, mods)) << "key code " << code;
        }
        unbindHotKey(c.keyString, countPress);
    }
}

TEST_F(HotKey, KeymapChangeMovesTheGrab)
{
    OtherClient probe;
    KeyCode oldCode = XKeysymToKeycode(probe.display(), XK_c);
    KeyCode newCode = XKeysymToKeycode(probe.display(), XK_F12);
    ASSERT_NE(oldCode, newCode);

    bindHotKey("<Ctrl><Alt>c", countPress, nullptr);
    ASSERT_TRUE(warnings.empty());

    // Swap the keys of c and F12.
    std::string swap = "xmodmap -e 'keycode " + std::to_string(oldCode) + " = F12' -e 'keycode " +
                       std::to_string(newCode) + " = c C'";
    ASSERT_EQ(0, std::system(swap.c_str()));
    pumpUntil([&] { return XKeysymToKeycode(gdk_x11_get_default_xdisplay(), XK_c) == newCode; });
    ASSERT_EQ(newCode, XKeysymToKeycode(gdk_x11_get_default_xdisplay(), XK_c));

    EXPECT_TRUE(probe.tryGrabCode(oldCode, CtrlAlt));   // old key code released
    EXPECT_FALSE(probe.tryGrabCode(newCode, CtrlAlt));  // new one grabbed
    xdotool("key ctrl+alt+c");
    pumpPresses(1);
    EXPECT_EQ(1, pressCount);

    unbindHotKey("<Ctrl><Alt>c", countPress);
    EXPECT_TRUE(probe.tryGrabCode(newCode, CtrlAlt));
}

} // namespace
