// Helpers for the applets' tests. They run inside tests/applets/support/sandbox,
// which fakes the fixed system folders and the outside commands; a test links
// its applet's code and puts recorded_system into applet_shell, so every
// command line the applet runs is seen byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "applet.h"
#include "test_files.h"

namespace applet_test {

inline std::vector<std::string> &shell_commands()
{
    static std::vector<std::string> commands;
    return commands;
}

// Command lines given to system() since the last clear, without the probes.
inline std::vector<std::string> actions(const std::vector<std::string> &probes)
{
    std::vector<std::string> out;
    for (const std::string &c : shell_commands()) {
        bool probe = false;
        for (const std::string &p : probes)
            probe = probe || c == p;
        if (!probe)
            out.push_back(c);
    }
    return out;
}

inline std::string sandbox_path(const std::string &tail)
{
    const char *dir = getenv("SANDBOX_DIR");
    return std::string(dir ? dir : "") + tail;
}

inline bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Lines the fake commands wrote, without the iptables probes.
inline std::vector<std::string> fake_calls()
{
    std::vector<std::string> out;
    std::istringstream in(file_contents(getenv("FAKE_LOG")));
    for (std::string line; std::getline(in, line);)
        if (line.find(" iptables ") == std::string::npos)
            out.push_back(line);
    return out;
}

inline bool has_call(const std::string &line)
{
    for (const std::string &l : fake_calls())
        if (l == line)
            return true;
    return false;
}

// Polls for a fake's line; background commands finish after system() returns.
inline bool wait_for_call(const std::string &line, int seconds = 10)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!has_call(line)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline void clear_calls()
{
    shell_commands().clear();
    write_file(getenv("FAKE_LOG"), "");
}

// A process whose command line is "NAME 1000", from the sandbox's procs/.
inline pid_t start_process(const char *name)
{
    std::string path = sandbox_path(std::string("/procs/") + name);
    pid_t pid = fork();
    if (pid == 0) {
        execl(path.c_str(), name, "1000", static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

inline char process_state(pid_t pid)
{
    std::string stat = file_contents("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

inline bool wait_for_state(pid_t pid, char state)
{
    for (int i = 0; i < 500 && process_state(pid) != state; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return process_state(pid) == state;
}

// Ends a process that start_process made and reaps it; the signal that
// ended it, or 0 when it had exited or was already gone.
inline int end_process(pid_t pid)
{
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return 0;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Fake processes a test started; those still listed are ended and reaped
// when it goes.
class Processes {
public:
    ~Processes()
    {
        for (pid_t pid : pids)
            end_process(pid);
    }
    // Starts NAME (start_process) and waits until it sleeps.
    pid_t start(const char *name)
    {
        pid_t pid = start_process(name);
        pids.push_back(pid);
        EXPECT_TRUE(wait_for_state(pid, 'S')) << name;
        return pid;
    }
    std::vector<pid_t> pids;
};

struct MenuEntry {
    std::string label;
    std::string stock;
    bool visible;
    bool operator==(const MenuEntry &o) const
    {
        return label == o.label && stock == o.stock && visible == o.visible;
    }
};

inline std::ostream &operator<<(std::ostream &out, const MenuEntry &e)
{
    return out << "{" << e.label << ", " << e.stock << (e.visible ? "" : ", hidden") << "}";
}

inline std::vector<MenuEntry> menu_entries(GtkWidget *menu)
{
    std::vector<MenuEntry> out;
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = children; l; l = l->next) {
        GtkWidget *item = GTK_WIDGET(l->data);
        MenuEntry e{gtk_menu_item_get_label(GTK_MENU_ITEM(item)), "", gtk_widget_get_visible(item) != FALSE};
        GtkWidget *image = GTK_IS_IMAGE_MENU_ITEM(item)
            ? gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item)) : nullptr;
        if (image && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_STOCK) {
            gchar *stock = nullptr;
            GtkIconSize size;
            gtk_image_get_stock(GTK_IMAGE(image), &stock, &size);
            e.stock = stock;
            if (size != GTK_ICON_SIZE_MENU)
                e.stock += " (not menu size)";
        }
        out.push_back(e);
    }
    g_list_free(children);
    return out;
}

inline GtkWidget *menu_item(GtkWidget *menu, const std::string &label)
{
    GtkWidget *found = nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = children; l; l = l->next)
        if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(children);
    return found;
}

inline void activate(GtkWidget *menu, const std::string &label)
{
    GtkWidget *item = menu_item(menu, label);
    ASSERT_NE(item, nullptr) << label;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
}

// Destroys the menu of the last pop-up, if any, and builds one in its place.
inline void replace_menu(GtkWidget *&menu, GtkWidget *(*build)())
{
    if (menu)
        gtk_widget_destroy(menu);
    menu = build();
}

inline void drop_menu(GtkWidget *&menu)
{
    if (menu)
        gtk_widget_destroy(menu);
    menu = nullptr;
}

inline void note_destroyed(gpointer flag, GObject *)
{
    *static_cast<bool *>(flag) = true;
}

// popup() pops the applet's menu up as a click does. Each pop-up puts a new
// menu into menu and destroys the one before, which stays while it is only
// popped down; an item of the new menu still runs its command line.
inline void expect_popup_replaces_menu(GtkWidget *const &menu, const std::function<void()> &popup,
                                       const std::string &label,
                                       const std::vector<std::string> &probes,
                                       const std::string &command)
{
    popup();
    GtkWidget *first = menu;
    ASSERT_NE(first, nullptr);
    bool destroyed = false;
    g_object_weak_ref(G_OBJECT(first), note_destroyed, &destroyed);
    gtk_menu_popdown(GTK_MENU(first));
    EXPECT_FALSE(destroyed) << "a popped-down menu stays until the next pop-up";
    popup();
    EXPECT_TRUE(destroyed);
    if (!destroyed)
        g_object_weak_unref(G_OBJECT(first), note_destroyed, &destroyed);
    ASSERT_NE(menu, first);
    EXPECT_TRUE(gtk_widget_get_visible(menu));
    clear_calls();
    activate(menu, label);
    EXPECT_EQ(actions(probes), std::vector<std::string>{command});
    gtk_menu_popdown(GTK_MENU(menu));
}

inline std::string tooltip(GtkStatusIcon *icon)
{
    gchar *text = gtk_status_icon_get_tooltip_text(icon);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// True when the icon shows exactly the pixels of the picture in file.
inline bool icon_shows(GtkStatusIcon *icon, const char *file)
{
    GdkPixbuf *shown = gtk_status_icon_get_pixbuf(icon);
    GdkPixbuf *expected = gdk_pixbuf_new_from_file(file, nullptr);
    bool same = shown && expected
        && gdk_pixbuf_get_width(shown) == gdk_pixbuf_get_width(expected)
        && gdk_pixbuf_get_height(shown) == gdk_pixbuf_get_height(expected)
        && gdk_pixbuf_get_rowstride(shown) == gdk_pixbuf_get_rowstride(expected)
        && gdk_pixbuf_get_n_channels(shown) == gdk_pixbuf_get_n_channels(expected)
        && memcmp(gdk_pixbuf_get_pixels(shown), gdk_pixbuf_get_pixels(expected),
                  gdk_pixbuf_get_rowstride(shown) * gdk_pixbuf_get_height(shown)) == 0;
    if (expected)
        g_object_unref(expected);
    return same;
}

// What fn printed on standard error.
inline std::string stderr_of(const std::function<void()> &fn)
{
    std::string path = sandbox_path("/stderr.txt");
    fflush(stderr);
    int saved = dup(2);
    FILE *file = fopen(path.c_str(), "w");
    dup2(fileno(file), 2);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(file);
    return file_contents(path);
}

// Runs fn from the main loop after ms milliseconds.
inline void after(guint ms, std::function<void()> fn)
{
    auto *held = new std::function<void()>(std::move(fn));
    g_timeout_add(ms, [](gpointer data) -> gboolean {
        auto *f = static_cast<std::function<void()> *>(data);
        (*f)();
        delete f;
        return FALSE;
    }, held);
}

// Installs a catalogue for domain under /usr/share/locale (a tmpfs in the
// sandbox) in language "xx", built from msgid/msgstr pairs, and selects it.
inline void install_catalogue(const std::string &domain,
                              const std::vector<std::pair<std::string, std::string>> &texts)
{
    std::string po = sandbox_path("/" + domain + ".po");
    std::string text;
    for (const auto &t : texts)
        text += "msgid \"" + t.first + "\"\nmsgstr \"" + t.second + "\"\n\n";
    write_file(po, text);
    std::string folder = "/usr/share/locale/xx/LC_MESSAGES";
    std::string command = "mkdir -p " + folder + " && msgfmt -o " + folder + "/" + domain + ".mo " + po;
    ASSERT_EQ(std::system(command.c_str()), 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANGUAGE", "xx", 1);
}

// Removes timers left by an applet's main after it returned (the probe
// timer has no user data; the tests' own timers have).
inline void remove_timers()
{
    while (GSource *s = g_main_context_find_source_by_funcs_user_data(nullptr, &g_timeout_funcs, nullptr))
        g_source_destroy(s);
}

// Ends a main loop that a test failed to end within 20 s.
class LoopLimit {
public:
    LoopLimit()
    {
        id_ = g_timeout_add(20000, [](gpointer hit) -> gboolean {
            *static_cast<bool *>(hit) = true;
            gtk_main_quit();
            return FALSE;
        }, &hit_);
    }
    ~LoopLimit()
    {
        if (!hit_)
            g_source_remove(id_);
        EXPECT_FALSE(hit_) << "the main loop did not end";
    }

private:
    guint id_;
    bool hit_ = false;
};

// Runs the main loop until something ends it.
inline void run_main_loop()
{
    LoopLimit limit;
    gtk_main();
}

// Runs an applet's main with argv[0] only.
inline int run_main(int (*applet_main)(int, char **), const char *name)
{
    std::string arg0 = name;
    char *argv[] = {&arg0[0], nullptr};
    int argc = 1;
    int status;
    {
        LoopLimit limit;
        status = applet_main(argc, argv);
    }
    remove_timers();
    return status;
}

struct Shown {
    std::string tooltip;
    std::vector<MenuEntry> items;
};

// Runs the applet's main in language "xx" of a catalogue of texts for its
// text domain (install_catalogue); what the icon's tooltip and a menu built
// by new_menu show soon after start, before the item quit_label ends it.
inline Shown run_translated(int (*applet_main)(int, char **), const char *name,
                            const std::vector<std::pair<std::string, std::string>> &texts,
                            GtkStatusIcon *const &icon, const std::function<GtkWidget *()> &new_menu,
                            const std::string &quit_label)
{
    Shown shown;
    install_catalogue(name, texts);
    after(100, [&] {
        shown.tooltip = tooltip(icon);
        GtkWidget *menu = new_menu();
        shown.items = menu_entries(menu);
        activate(menu, quit_label);
    });
    EXPECT_EQ(run_main(applet_main, name), 0);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    setlocale(LC_ALL, "C");
    return shown;
}

// Drops the status icon, if any: the menu's and main's tests make their own.
inline void drop_status_icon()
{
    if (applet_status_icon)
        g_object_unref(applet_status_icon);
    applet_status_icon = nullptr;
}

// Runs the applet's main, which makes its own icon: one second in the icon
// still shows first_icon, after the first tick (two seconds) tick_icon with
// tick_tooltip; then the item quit_label of a menu built by new_menu ends it.
inline void expect_main_follows_timer(int (*applet_main)(int, char **), const char *name,
                                      const char *first_icon, const char *tick_icon,
                                      const std::string &tick_tooltip,
                                      const std::function<GtkWidget *()> &new_menu,
                                      const std::string &quit_label)
{
    drop_status_icon();
    bool first_shown = false, tick_shown = false;
    after(1000, [&] { first_shown = icon_shows(applet_status_icon, first_icon); });
    after(2600, [&] {
        tick_shown = icon_shows(applet_status_icon, tick_icon) && tooltip(applet_status_icon) == tick_tooltip;
        activate(new_menu(), quit_label);
    });
    EXPECT_EQ(run_main(applet_main, name), 0);
    EXPECT_TRUE(first_shown) << "before the first tick";
    EXPECT_TRUE(tick_shown) << "after the first tick";
}

inline int recorded_system(const char *command)
{
    shell_commands().push_back(command);
    return std::system(command);
}

}  // namespace applet_test

// Checks that the test runs where faking fixed paths is safe.
#define REQUIRE_SANDBOX() \
    ASSERT_NE(getenv("SANDBOX_DIR"), nullptr) << "run through tests/applets/support/sandbox"

namespace applet_test {

// Fixture of an applet's in-process tests, given its create_status_icon and
// build_menu: each test starts in the sandbox with a new status icon, no
// FAKE_DELAY and nothing recorded; its menu, icon and fake processes go
// with it. prepare() runs before the icon is made.
template <void (*create_status_icon)(), GtkWidget *(*build_menu)()>
class AppletTest : public ::testing::Test {
protected:
    Processes processes;

    void SetUp() override
    {
        REQUIRE_SANDBOX();
        unsetenv("FAKE_DELAY");
        prepare();
        if (HasFatalFailure())
            return;
        create_status_icon();
        clear_calls();
    }

    void TearDown() override
    {
        drop_menu(applet_menu);
        drop_status_icon();
    }

    virtual void prepare() {}

    pid_t start(const char *name) { return processes.start(name); }
    void rebuild_menu() { replace_menu(applet_menu, build_menu); }
    // A new menu, as the next pop-up builds it.
    GtkWidget *new_menu()
    {
        rebuild_menu();
        return applet_menu;
    }
};

}  // namespace applet_test
