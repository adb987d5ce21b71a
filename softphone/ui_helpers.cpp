#include "ui_helpers.h"

#include <string.h>

#include <deque>
#include <string>

#include "app_state.h"
#include "handlers.h"
#include "settings_buddies.h"

GtkFileFilter *filter_wav;
GtkFileFilter *filter_all;
GtkFileFilter *filter_rtf;

namespace {
GtkFileFilter *new_filter(const char *name, const char *mime_type, const char *pattern)
{
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    if (mime_type)
        gtk_file_filter_add_mime_type(filter, mime_type);
    if (pattern)
        gtk_file_filter_add_pattern(filter, pattern);
    // Our own reference: the floating one goes to the first chooser.
    g_object_ref(filter);
    return filter;
}

// The error dialog runs one message at a time: the thread whose run shows
// it, and what that thread raised meanwhile. Under the GDK lock.
GThread *error_dialog_holder;
std::deque<std::string> pending_errors;

gboolean quit_when_error_dialog_free(gpointer loop)
{
    if (!error_dialog_holder)
        g_main_loop_quit(static_cast<GMainLoop *>(loop));
    return TRUE;
}

// Serves the main loop, as a dialog run does, until no other thread shows
// the error dialog.
void wait_for_error_dialog(void)
{
    while (error_dialog_holder) {
        GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
        guint source = gdk_threads_add_timeout(50, quit_when_error_dialog_free, loop);
        gdk_threads_leave();
        g_main_loop_run(loop);
        gdk_threads_enter();
        g_source_remove(source);
        g_main_loop_unref(loop);
    }
}

guint status_context(const char *context)
{
    return gtk_statusbar_get_context_id(GTK_STATUSBAR(tolvo_state->main_statusbar), context);
}
} // namespace

void create_file_filters(void)
{
    filter_wav = new_filter("WAV files", "audio/x-wav", nullptr);
    filter_all = new_filter("All files", nullptr, "*");
    filter_rtf = new_filter("RTF files", "text/rtf", nullptr);
}

void push_status(const char *context, const char *message)
{
    gtk_statusbar_push(GTK_STATUSBAR(tolvo_state->main_statusbar), status_context(context),
                       message);
}

void pop_status(const char *context)
{
    gtk_statusbar_pop(GTK_STATUSBAR(tolvo_state->main_statusbar), status_context(context));
}

gchar *format_time_stamp(time_t moment)
{
    struct tm local;
    if (!localtime_r(&moment, &local))
        return nullptr;
    enum { STAMP_CAPACITY = 200 };
    auto *stamp = static_cast<gchar *>(g_malloc0(STAMP_CAPACITY));
    if (strftime(stamp, STAMP_CAPACITY, "%F %T ", &local) == 0) {
        g_free(stamp);
        return nullptr;
    }
    return stamp;
}

gchar *get_time_stamp(void)
{
    return format_time_stamp(time(nullptr));
}

gchar *trimmed_copy(const char *text)
{
    // GLib's g_strstrip keeps vertical tabs; these six are the blanks here.
    static const char blanks[] = " \t\n\v\f\r";
    if (!text)
        return g_strdup("");
    const char *start = text + strspn(text, blanks);
    const char *end = start + strlen(start);
    while (end > start && strchr(blanks, end[-1]))
        end--;
    return g_strndup(start, gsize(end - start));
}

void trim_entry(GtkEntry *entry)
{
    gchar *text = trimmed_copy(gtk_entry_get_text(entry));
    gtk_entry_set_text(entry, text);
    g_free(text);
}

void toggle_window(GtkWindow *window)
{
    if (gtk_widget_get_visible(GTK_WIDGET(window)))
        gtk_widget_hide(GTK_WIDGET(window));
    else
        gtk_widget_show(GTK_WIDGET(window));
}

void show_error(const char *message)
{
    // Raised inside this thread's own run: it comes next, in the same run
    // of this function, once the text shown now has been closed.
    if (error_dialog_holder == g_thread_self()) {
        pending_errors.emplace_back(message ? message : "");
        return;
    }
    wait_for_error_dialog();
    error_dialog_holder = g_thread_self();
    std::string text = message ? message : "";
    for (;;) {
        g_object_set(tolvo_state->error_dialog, "text", text.c_str(), "use-markup", FALSE, NULL);
        gtk_dialog_run(tolvo_state->error_dialog);
        if (pending_errors.empty())
            break;
        text = std::move(pending_errors.front());
        pending_errors.pop_front();
    }
    error_dialog_holder = nullptr;
}

gchar *get_adhoc_address(const char *title)
{
    GtkDialog *dialog = tolvo_state->adhoc_address_dialog;
    GtkEntry *entry = tolvo_state->adhoc_address;
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_widget_grab_focus(GTK_WIDGET(entry));
    if (gtk_dialog_run(dialog) != GTK_RESPONSE_OK)
        return nullptr;
    gchar *address = g_strstrip(g_strdup(gtk_entry_get_text(entry)));
    gtk_entry_set_text(entry, address);
    gchar *bracketed = g_strdup_printf("<%s>", address);
    g_free(address);
    return bracketed;
}

gchar *selected_friend_or_adhoc_address(const char *title)
{
    GtkTreeIter *row = view_get_selected(tolvo_state->buddylistview, 1);
    if (!row)
        return get_adhoc_address(title);
    gchar *address = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->buddytree), row, BUDDY_ADDRESS, &address, -1);
    gchar *bracketed = g_strdup_printf("<%s>", address ? address : "");
    g_free(address);
    g_slice_free(GtkTreeIter, row);
    return bracketed;
}

GtkTreeIter *view_get_selected(GtkTreeView *view, int only_children)
{
    GtkTreeModel *model;
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &row))
        return nullptr;
    if (only_children) {
        GtkTreeIter parent;
        if (!gtk_tree_model_iter_parent(model, &parent, &row))
            return nullptr;
    }
    GtkTreeIter *copy = g_slice_new0(GtkTreeIter);
    *copy = row;
    return copy;
}

void on_help_clicked(GtkToolButton *, gpointer)
{
    g_spawn_command_line_async(gtk_entry_get_text(tolvo_state->help_command), nullptr);
}
