// Accelerator strings to keysym and virtual modifiers; needs no display.
#include "eggaccelerators.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
    const char *text;
    gboolean ok;
    guint keysym;
    guint32 mods;
};

const ParseCase parseCases[] = {
    // the default and its tokens in any case
    {"<Ctrl><Alt>c", TRUE, GDK_c, 0xC},
    {"<CTRL><aLt>c", TRUE, GDK_c, 0xC},
    {"<control><ALT>c", TRUE, GDK_c, 0xC},
    {"<Ctl><Mod1>c", TRUE, GDK_c, 0xC},
    {"<Shift>a", TRUE, GDK_a, 0x1},
    {"<shft>a", TRUE, GDK_a, 0x1},
    {"<Mod2><Mod3><Mod4><Mod5>z", TRUE, GDK_z, 0xF0},
    {"<MOD4>z", TRUE, GDK_z, 0x40},
    {"<Meta>m", TRUE, GDK_m, 0x1000000},
    {"<Super>s", TRUE, GDK_s, 0x2000000},
    {"<Hyper>h", TRUE, GDK_h, 0x4000000},
    {"<Release><Ctrl>r", TRUE, GDK_r, 0x40000004},
    // repeated tokens join, order is free
    {"<Alt><Ctrl><Ctrl>c", TRUE, GDK_c, 0xC},
    // capital key names give the small letter's keysym
    {"<Ctrl><Alt>C", TRUE, GDK_c, 0xC},
    {"<Ctrl>A", TRUE, GDK_a, 0x4},
    // GDK's key names, taken unchanged
    {"<Ctrl>F1", TRUE, GDK_F1, 0x4},
    {"<Alt>space", TRUE, GDK_space, 0x8},
    {"<Ctrl><Alt>Page_Up", TRUE, GDK_Page_Up, 0xC},
    {"<Ctrl>1", TRUE, GDK_1, 0x4},
    {"<Ctrl>return", FALSE, 0, 0x4},
    {"<Ctrl>NoSuchKey", FALSE, 0, 0x4},
    // unknown words in angle brackets add nothing, the scan goes on
    {"<Mod6>c", TRUE, GDK_c, 0},
    {"<Mod0><Alt>c", TRUE, GDK_c, 0x8},
    {"<Foo><Ctrl>c", TRUE, GDK_c, 0x4},
    {"<Lock>c", TRUE, GDK_c, 0},
    {"<NumLock>c", TRUE, GDK_c, 0},
    {"<<Ctrl>c", TRUE, GDK_c, 0},
    // a '<' without '>' skips the rest
    {"<Ctrl><Alt", TRUE, 0, 0x4},
    {"<Ctrl><Altc", TRUE, 0, 0x4},
    // no key name at all
    {"", TRUE, 0, 0},
    {"<Ctrl><Alt>", TRUE, 0, 0xC},
    // the key name is the whole rest, '<' included
    {"c<Ctrl>", FALSE, 0, 0},
    {"<Ctrl>c<Alt>", FALSE, 0, 0x4},
    {" <Ctrl>c", FALSE, 0, 0},
    {"<Ctrl> c", FALSE, 0, 0x4},
};

TEST(AcceleratorParse, Table)
{
    for (const ParseCase &c : parseCases) {
        SCOPED_TRACE(std::string("key string \"") + c.text + "\"");
        guint keysym = 12345;
        VirtualModifier mods = VirtualModifier::Meta;
        EXPECT_EQ(c.ok, egg_accelerator_parse_virtual(c.text, &keysym, &mods));
        EXPECT_EQ(c.keysym, keysym);
        EXPECT_EQ(c.mods, guint32(mods));
    }
}

TEST(AcceleratorParse, OutputsMayBeAbsent)
{
    EXPECT_TRUE(egg_accelerator_parse_virtual("<Ctrl>c", nullptr, nullptr));
    EXPECT_FALSE(egg_accelerator_parse_virtual("<Ctrl>nokey", nullptr, nullptr));
}

std::string lastCritical;

void recordCritical(const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
    lastCritical = message;
}

TEST(AcceleratorParse, AbsentTextIsAPreconditionFailure)
{
    guint id = g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, recordCritical, nullptr);
    guint keysym = 7;
    VirtualModifier mods = VirtualModifier::Alt;
    EXPECT_FALSE(egg_accelerator_parse_virtual(nullptr, &keysym, &mods));
    g_log_remove_handler(nullptr, id);
    EXPECT_EQ(0u, keysym);
    EXPECT_EQ(0u, guint32(mods));
    EXPECT_NE(std::string::npos, lastCritical.find("egg_accelerator_parse_virtual"));
    EXPECT_NE(std::string::npos, lastCritical.find("accelerator != NULL"));
}

} // namespace
