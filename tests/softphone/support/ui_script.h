// Answers the modal dialogs that a handler runs, in a scripted order: each
// step waits until its dialog is visible, then acts on it (fills entries,
// emits a response). A dialog that shows up out of turn is refused and noted.
// Only the newest script alive answers.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class ui_script {
public:
    using action = std::function<void(GtkDialog *)>;
    // Which dialog a step is for: a known object, or a new dialog by title.
    struct step {
        GtkDialog *dialog;
        std::string title;
        action act;
    };

    ui_script() : previous_(newest()) { newest() = this, timer_ = g_timeout_add(20, poll, this); }
    ~ui_script()
    {
        g_source_remove(timer_);
        newest() = previous_;
    }

    // The next dialog to answer is `dialog`; `act` answers it.
    ui_script &then(GtkDialog *dialog, action act)
    {
        steps_.push_back({dialog, "", std::move(act)});
        return *this;
    }
    // The next dialog is a new one titled `title`.
    ui_script &then(const std::string &title, action act)
    {
        steps_.push_back({nullptr, title, std::move(act)});
        return *this;
    }
    static action respond(int response)
    {
        return [response](GtkDialog *d) { gtk_dialog_response(d, response); };
    }

    bool done() const { return steps_.empty(); }
    // Texts of the dialogs seen, in order ("title: text" for message dialogs).
    std::vector<std::string> seen;
    std::vector<std::string> unexpected;

private:
    static ui_script *&newest()
    {
        static ui_script *script;
        return script;
    }
    static gboolean poll(gpointer data)
    {
        if (newest() == data)
            static_cast<ui_script *>(data)->check();
        return TRUE;
    }

    static std::string describe(GtkWidget *w)
    {
        std::string text = gtk_window_get_title(GTK_WINDOW(w)) ? gtk_window_get_title(GTK_WINDOW(w)) : "";
        if (GTK_IS_MESSAGE_DIALOG(w)) {
            gchar *primary = nullptr;
            g_object_get(w, "text", &primary, NULL);
            text += std::string(": ") + (primary ? primary : "");
            g_free(primary);
        }
        return text;
    }

    void check()
    {
        GList *windows = gtk_window_list_toplevels();
        for (GList *w = windows; w; w = w->next) {
            GtkWidget *widget = GTK_WIDGET(w->data);
            if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_visible(widget) ||
                !gtk_window_get_modal(GTK_WINDOW(widget)))
                continue;
            // gtk_dialog_run makes the dialog modal while it runs.
            if (handled_ == widget)
                continue;
            GtkDialog *dialog = GTK_DIALOG(widget);
            bool expected = !steps_.empty() &&
                            (steps_.front().dialog ? steps_.front().dialog == dialog
                                                   : steps_.front().title == describe(widget).substr(0, steps_.front().title.size()));
            seen.push_back(describe(widget));
            handled_ = widget;
            g_signal_connect(widget, "hide", G_CALLBACK(on_hide), this);
            if (!expected) {
                unexpected.push_back(describe(widget));
                gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
                break;
            }
            action act = std::move(steps_.front().act);
            steps_.pop_front();
            act(dialog);
            break;
        }
        g_list_free(windows);
    }

    static void on_hide(GtkWidget *w, gpointer data)
    {
        auto *self = static_cast<ui_script *>(data);
        if (self->handled_ == w)
            self->handled_ = nullptr;
        g_signal_handlers_disconnect_by_func(w, (gpointer)on_hide, data);
    }

    std::deque<step> steps_;
    GtkWidget *handled_ = nullptr;
    ui_script *previous_;
    guint timer_;
};
