// The history rules, driven through the real polling code over a fake
// selection source whose waits can run other handlers, as GTK's nested
// main loops do.
#include "history.h"
#include "selection_source.h"
#include "settings_apply.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <functional>

namespace {

struct FakeSelection {
    enum Kind { NoOwner, TextOwner, ImageOwner, Silent } kind = NoOwner;
    std::string text;
    // Runs once inside the next wait on this selection, after the owner's
    // answer is fixed and before it is returned.
    std::function<void()> duringWait;
};

class FakeSource : public SelectionSource {
public:
    FakeSelection clipboard, primary;
    std::vector<std::string> offers; // "C:text" / "P:text"
    int waits = 0;
    int ownerChecks = 0;

    FakeSelection &of(SelectionSlot &slot) { return &slot == &clipboardSlot ? clipboard : primary; }

    bool hasOwner(SelectionSlot &slot) override
    {
        ++ownerChecks;
        return of(slot).kind != FakeSelection::NoOwner;
    }

    bool waitForText(SelectionSlot &slot, std::string *text) override
    {
        FakeSelection &sel = of(slot);
        bool has = sel.kind == FakeSelection::TextOwner;
        std::string answer = sel.text;
        wait(sel);
        if (has)
            *text = answer;
        return has;
    }

    bool waitForTargets(SelectionSlot &slot) override
    {
        FakeSelection &sel = of(slot);
        bool has = sel.kind == FakeSelection::ImageOwner;
        wait(sel);
        return has;
    }

    void offerText(SelectionSlot &slot, const std::string &text) override
    {
        FakeSelection &sel = of(slot);
        sel.kind = FakeSelection::TextOwner;
        sel.text = text;
        offers.push_back((&sel == &clipboard ? "C:" : "P:") + text);
    }

    static void own(FakeSelection &sel, const std::string &text)
    {
        sel.kind = FakeSelection::TextOwner;
        sel.text = text;
    }

private:
    void wait(FakeSelection &sel)
    {
        ++waits;
        if (sel.duringWait) {
            auto hook = std::move(sel.duringWait);
            sel.duringWait = nullptr;
            hook();
        }
    }
};

using Strings = std::vector<std::string>;

struct Case {
    const char *name;
    std::function<void(FakeSource &)> run;
    Strings history;         // expected, newest first
    int clipboardEntry;      // index of the CLIPBOARD entry, -1 for none
    Strings offers;          // expected offers in order
    int menuDirtyAfter;      // -1: not checked
    bool fileFollows = true; // the history file, when there is one, matches the history
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

int clipboardEntryIndex()
{
    for (size_t i = 0; i < clipboardHistory.size(); ++i)
        if (isClipboardEntry(clipboardHistory[i]))
            return int(i);
    return -1;
}

void poll()
{
    pollSelections();
}

// Poll, then forget that the menu was dirty so later checks see changes.
void pollQuiet()
{
    pollSelections();
    menuDirty = 0;
}

const Case cases[] = {
    {"first clipboard text",
     [](FakeSource &f) { FakeSource::own(f.clipboard, "A"); poll(); },
     {"A"}, 0, {}, 1},
    {"unchanged text changes nothing",
     [](FakeSource &f) { FakeSource::own(f.clipboard, "A"); pollQuiet(); poll(); },
     {"A"}, 0, {}, 0},
    {"clipboard equal to the newest entry refers to it",
     [](FakeSource &f) { setHistory({"X", "Y"}); FakeSource::own(f.clipboard, "X"); poll(); },
     {"X", "Y"}, 0, {}, 1},
    {"clipboard equal to an older entry moves it to the head",
     [](FakeSource &f) { setHistory({"X", "Y", "Z"}); FakeSource::own(f.clipboard, "Z"); poll(); },
     {"Z", "X", "Y"}, 0, {}, 1},
    {"primary growing at its end",
     [](FakeSource &f) {
         FakeSource::own(f.primary, "abc"); poll();
         FakeSource::own(f.primary, "abcdef"); poll();
     },
     {"abcdef"}, -1, {}, 1},
    {"primary growing at its start",
     [](FakeSource &f) {
         FakeSource::own(f.primary, "abc"); poll();
         FakeSource::own(f.primary, "xyzabc"); poll();
     },
     {"xyzabc"}, -1, {}, 1},
    {"primary shrinking adds an entry",
     [](FakeSource &f) {
         FakeSource::own(f.primary, "abcdef"); poll();
         FakeSource::own(f.primary, "abc"); poll();
     },
     {"abc", "abcdef"}, -1, {}, 1},
    {"growing primary keeps a clipboard entry before it",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "abc"); poll();
         FakeSource::own(f.primary, "abcdef"); poll();
     },
     {"abcdef", "abc"}, 1, {}, 1},
    {"primary text comes back to the head after a clipboard copy",
     [](FakeSource &f) {
         FakeSource::own(f.primary, "A"); poll();
         FakeSource::own(f.clipboard, "B"); poll();
     },
     {"A", "B"}, 1, {}, 1},
    {"history length below two keeps two",
     [](FakeSource &f) {
         for (int n : {1, 0, -5}) {
             clipboardSettings.historyLength = n;
             for (const char *t : {"one", "two", "three"}) {
                 FakeSource::own(f.clipboard, std::string(t) + std::to_string(n));
                 poll();
             }
         }
     },
     {"three-5", "two-5"}, 0, {}, 1},
    {"trim keeps the clipboard entry as the last kept entry",
     [](FakeSource &) {
         setHistory({"1", "2", "3", "4", "5", "6"});
         clipboardSlot.text = clipboardHistory[4];
         trimHistory(3);
     },
     {"1", "2", "5"}, 2, {}, -1},
    {"trim cuts an equal text that is not the clipboard entry",
     [](FakeSource &) {
         setHistory({"1", "2", "3", "4"});
         clipboardSlot.text = makeText("4");
         trimHistory(2);
     },
     {"1", "2"}, -1, {}, -1},
    {"clear on an empty history does nothing",
     [](FakeSource &) { menuDirty = 0; clearHistory(); },
     {}, -1, {}, 0},
    {"after clear unchanged selections add nothing",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); FakeSource::own(f.primary, "B"); poll();
         clearHistory(); poll(); poll();
     },
     {}, -1, {}, 1},
    {"after clear a text copied to both is alone",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); FakeSource::own(f.primary, "B"); poll();
         clearHistory(); poll();
         FakeSource::own(f.clipboard, "X"); FakeSource::own(f.primary, "X"); poll();
     },
     {"X"}, 0, {}, 1},
    {"after clear a new clipboard text brings primary back",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); FakeSource::own(f.primary, "Y"); poll();
         clearHistory(); poll();
         FakeSource::own(f.clipboard, "X"); poll();
     },
     {"Y", "X"}, 1, {}, 1},
    {"owner gone: the last text is offered again without asking",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); pollQuiet();
         f.clipboard.kind = FakeSelection::NoOwner;
         f.waits = f.ownerChecks = 0;
         poll();
         EXPECT_EQ(f.waits, 0);
         EXPECT_EQ(f.ownerChecks, 2);
     },
     {"A"}, 0, {"C:A"}, 1},
    {"silent owner: taken over like a gone one",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); pollQuiet();
         f.clipboard.kind = FakeSelection::Silent; poll();
     },
     {"A"}, 0, {"C:A"}, 1},
    {"no owner and no text: nothing asked, nothing offered",
     [](FakeSource &f) { pollQuiet(); poll(); EXPECT_EQ(f.waits, 0); },
     {}, -1, {}, 0},
    {"image on clipboard keeps the text",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); pollQuiet();
         f.clipboard.kind = FakeSelection::ImageOwner; poll();
         EXPECT_EQ(clipboardSlot.nonText, 1);
         menuDirty = 0; poll(); // still an image: no change
     },
     {"A"}, 0, {}, 0},
    {"back from image to the same text",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); poll();
         f.clipboard.kind = FakeSelection::ImageOwner; pollQuiet();
         FakeSource::own(f.clipboard, "A"); poll();
         EXPECT_EQ(clipboardSlot.nonText, 0);
     },
     {"A"}, 0, {}, 1},
    {"both selections off: passes do nothing",
     [](FakeSource &f) {
         clipboardSettings.useClipboard = clipboardSettings.usePrimary = 0;
         FakeSource::own(f.clipboard, "A"); FakeSource::own(f.primary, "B");
         pollQuiet(); poll();
         EXPECT_EQ(f.waits, 0);
     },
     {}, -1, {}, 0},
    {"activating an entry moves it to the top",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); poll();
         FakeSource::own(f.clipboard, "B"); poll();
         activateEntry(clipboardHistory[1]);
         EXPECT_EQ(primarySlot.text, clipboardHistory[0]);
     },
     {"A", "B"}, 0, {"P:A", "C:A"}, 1},
    {"activating binary data changes no selection",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); pollQuiet();
         activateEntry(nullptr);
     },
     {"A"}, 0, {}, 1},
    {"activation with primary off offers on clipboard only",
     [](FakeSource &) {
         clipboardSettings.usePrimary = 0;
         setHistory({"X", "Y"});
         activateEntry(clipboardHistory[1]);
     },
     {"Y", "X"}, 0, {"C:Y"}, 1},
    {"activation during a wait runs a pass of its own",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); poll();
         FakeSource::own(f.clipboard, "B"); poll();
         // The old owner answers C while the user picks A from the menu.
         FakeSource::own(f.clipboard, "C");
         f.clipboard.duringWait = [] { activateEntry(clipboardHistory[1]); };
         poll();
     },
     // Inner pass: A moves to the head and owns both selections. The outer
     // wait then returns C, which is new; PRIMARY still holds A, which
     // returns to the head.
     {"A", "C", "B"}, 1, {"P:A", "C:A"}, 1},
    {"clear during a wait",
     [](FakeSource &f) {
         FakeSource::own(f.clipboard, "A"); FakeSource::own(f.primary, "P"); poll();
         f.primary.duringWait = [] { clearHistory(); };
         poll();
         EXPECT_EQ(primarySlot.ownedCopy, 1);
         EXPECT_EQ(clipboardSlot.ownedCopy, 1);
     },
     {}, -1, {}, 1},
    {"settings change during a wait",
     [](FakeSource &f) {
         for (const char *t : {"1", "2", "3", "4"}) {
             FakeSource::own(f.clipboard, t); poll();
         }
         FakeSource::own(f.primary, "P");
         f.clipboard.duringWait = [] {
             clipboardSettings.usePrimary = 0;
             clipboardSettings.historyLength = 2;
             menuDirty = 0;
             applySettings();
         };
         menuDirty = 0;
         f.waits = 0;
         poll();
         EXPECT_EQ(f.waits, 1); // PRIMARY was no longer polled in that pass
         // The trim of Apply reaches the file with the next change only.
         EXPECT_EQ(readHistoryFile(historyPath()).size(), 4u);
     },
     {"4", "3"}, 0, {}, 1, false},
};

// A fresh state at program start, polling the fake selections.
template <typename Base> class WithFakeSource : public Base {
protected:
    FakeSource fake;
    void SetUp() override
    {
        resetClipboardState();
        setSelectionSource(&fake);
    }
    void TearDown() override { setSelectionSource(nullptr); }
};

class HistoryRules : public WithFakeSource<testing::TestWithParam<Case>> {};

TEST_P(HistoryRules, Case)
{
    const Case &c = GetParam();
    c.run(fake);
    EXPECT_EQ(historyBytes(), c.history);
    EXPECT_EQ(clipboardEntryIndex(), c.clipboardEntry);
    EXPECT_EQ(fake.offers, c.offers);
    if (c.menuDirtyAfter >= 0) {
        EXPECT_EQ(menuDirty, c.menuDirtyAfter);
    }
    EXPECT_EQ(pendingPollTimers(), 1);
    std::string file = file_contents(historyPath());
    if (c.fileFollows && file != file_unreadable) {
        EXPECT_EQ(file, encodeHistory(clipboardHistory));
    }
}

std::string caseName(const testing::TestParamInfo<Case> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += g_ascii_isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryRules, testing::ValuesIn(cases), caseName);

class HistoryFileWrites : public WithFakeSource<testing::Test> {};

TEST_F(HistoryFileWrites, WrittenOnChangeOnlyAndNotWhenOff)
{
    FakeSource::own(fake.clipboard, "A");
    poll();
    EXPECT_EQ(file_contents(historyPath()), std::string("\x01\x01\0\0\0A", 6));

    g_unlink(historyPath().c_str());
    poll();                       // unchanged
    FakeSource::own(fake.clipboard, "A");
    clipboardSlot.text = nullptr; // seen anew, equal to the newest entry
    poll();
    EXPECT_EQ(file_contents(historyPath()), file_unreadable);

    for (const char *t : {"B", "C"}) {
        FakeSource::own(fake.clipboard, t);
        poll();
    }
    // A trim by Apply leaves the file alone until the next change.
    std::string before = file_contents(historyPath());
    EXPECT_EQ(before, encodeHistory(clipboardHistory));
    clipboardSettings.historyLength = 1;
    applySettings();
    EXPECT_EQ(historyBytes(), (Strings{"C", "B"}));
    EXPECT_EQ(file_contents(historyPath()), before);

    clearHistory();
    EXPECT_EQ(file_contents(historyPath()), std::string(1, '\0'));

    clipboardSettings.saveHistory = 0;
    g_unlink(historyPath().c_str());
    FakeSource::own(fake.clipboard, "D");
    poll();
    clearHistory();
    EXPECT_EQ(file_contents(historyPath()), file_unreadable);
}

TEST_F(HistoryFileWrites, ReadHistoryPointsBothSlotsAtTheNewest)
{
    ClipboardHistory saved = {makeText("new"), makeText("old")};
    ASSERT_TRUE(writeConfigFile("history", encodeHistory(saved)));
    readHistory();
    EXPECT_EQ(historyBytes(), (Strings{"new", "old"}));
    EXPECT_EQ(clipboardSlot.text, clipboardHistory[0]);
    EXPECT_EQ(primarySlot.text, clipboardHistory[0]);

    // An owner-less selection gets the newest saved entry; an equal one is unchanged.
    FakeSource::own(fake.primary, "new");
    menuDirty = 0;
    poll();
    EXPECT_EQ(fake.offers, (Strings{"C:new"}));
    EXPECT_EQ(historyBytes(), (Strings{"new", "old"}));
}

TEST(PollTimer, FiresFromTheMainLoopAndRearms)
{
    FakeSource fake;
    resetClipboardState();
    setSelectionSource(&fake);
    FakeSource::own(fake.clipboard, "tick");
    FakeSource::own(fake.primary, "tick");
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(
        1300, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop *>(l)); return G_SOURCE_REMOVE; },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    setSelectionSource(nullptr);
    EXPECT_EQ(fake.waits, 4); // two passes, two selections each
    EXPECT_EQ(historyBytes(), (Strings{"tick"}));
    EXPECT_EQ(pendingPollTimers(), 1);
}

std::vector<std::string> loggedWarnings;

void collectWarning(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer)
{
    loggedWarnings.push_back(std::string(domain ? domain : "") + ": " + message);
}

// Through GTK's own selections: a saved entry that is not valid UTF-8 is
// offered, read back and kept as one and the same repaired text.
TEST(DamagedHistoryFile, RepairedOnceAndStableOverPolls)
{
    resetClipboardState();
    initSelections();
    const std::string bad = "bad \xff\xfe entry";
    const std::string repaired = "bad \uFFFD\uFFFD entry";
    std::string file = std::string(1, '\x02');
    for (const std::string &e : {bad, std::string("older")})
        file += std::string{char(e.size()), 0, 0, 0} + e;
    ASSERT_TRUE(g_file_set_contents(historyPath().c_str(), file.data(), gssize(file.size()),
                                    nullptr));
    readHistory();
    ASSERT_EQ(historyBytes(), (Strings{repaired, "older"}));

    loggedWarnings.clear();
    GLogFunc oldHandler = g_log_set_default_handler(collectWarning, nullptr);
    for (int i = 0; i < 5; ++i)
        pollSelections();
    g_log_set_default_handler(oldHandler, nullptr);

    EXPECT_EQ(historyBytes(), (Strings{repaired, "older"}));
    EXPECT_EQ(clipboardSlot.text, clipboardHistory[0]);
    EXPECT_EQ(primarySlot.text, clipboardHistory[0]);
    for (SelectionSlot *slot : {&clipboardSlot, &primarySlot}) {
        gchar *served = gtk_clipboard_wait_for_text(slot->clipboard);
        ASSERT_TRUE(served);
        EXPECT_EQ(served, repaired);
        g_free(served);
    }
    EXPECT_EQ(loggedWarnings, Strings{});
    EXPECT_EQ(file_contents(historyPath()), file); // nothing changed, nothing written
}

int selectionAnswers = 0;

GdkFilterReturn countSelectionAnswers(GdkXEvent *xevent, GdkEvent *, gpointer)
{
    if (static_cast<XEvent *>(xevent)->type == SelectionNotify)
        ++selectionAnswers;
    return GDK_FILTER_CONTINUE;
}

// Through GTK's own selections: a selection without an owner is not asked
// for its content (no answer comes from the X server); one with an owner
// still is.
TEST(RealSelections, OnlyOwnedSelectionsAreAsked)
{
    resetClipboardState();
    initSelections();
    for (SelectionSlot *slot : {&clipboardSlot, &primarySlot})
        gtk_clipboard_clear(slot->clipboard);
    gdk_window_add_filter(nullptr, countSelectionAnswers, nullptr);
    Display *x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    ASSERT_EQ(XGetSelectionOwner(x, XA_PRIMARY), None);
    ASSERT_EQ(XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False)), None);

    selectionAnswers = 0;
    for (int i = 0; i < 3; ++i)
        pollSelections();
    EXPECT_EQ(selectionAnswers, 0);
    EXPECT_EQ(historyBytes(), Strings{});
    EXPECT_EQ(pendingPollTimers(), 1);

    // Our own selection is answered inside GTK, without the X server.
    gtk_clipboard_set_text(clipboardSlot.clipboard, "owned", -1);
    pollSelections();
    EXPECT_EQ(historyBytes(), Strings{"owned"});

    gdk_window_remove_filter(nullptr, countSelectionAnswers, nullptr);
    gtk_clipboard_clear(clipboardSlot.clipboard);
}

} // namespace
