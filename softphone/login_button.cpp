#include "login_button.h"

#include "accounts.h"
#include "app_state.h"
#include "backend_context.h"
#include "backend_registration.h"
#include "buddylist.h"
#include "handlers.h"
#include "ui_helpers.h"

namespace {

// pjsua refused the account, or accepted one without a registrar (which
// sends no REGISTER and brings no report): end the logging-in state here.
void finish_login_without_report(void)
{
    if (!backend_state) {
        update_registration_status(0);
        return;
    }
    if (backend_is_registered()) {
        if (!backend_has_registrar())
            backend_report_registered();
        return;
    }
    show_error(active_account ? "Login error.\nThe account was refused; check its SIP URL."
                              : "Login error.\nThere is no account; add one under Setup.");
    update_registration_status(0);
}

} // namespace

void show_logged_in(void)
{
    const pjsua_acc_config *config = &backend_state->account_config;
    update_registration_status(1);
    pop_status("registration");
    gchar *text = g_strdup_printf("Logged in as %.*s (%s) ", int(config->id.slen), config->id.ptr,
                                  config->use_srtp == PJMEDIA_SRTP_MANDATORY ? "secure voice" : "");
    push_status("registration", text);
    g_free(text);
}

void update_registration_status(int logged_in)
{
    app_state *s = tolvo_state;
    gtk_widget_hide(GTK_WIDGET(s->progress_window));
    gtk_widget_set_sensitive(s->registration, TRUE);
    GtkToolButton *button = GTK_TOOL_BUTTON(s->registration);
    gtk_tool_button_set_label(button, logged_in ? "Logged in" : "Logged out");
    gtk_tool_button_set_stock_id(button, logged_in ? "gtk-yes" : "gtk-no");
    gtk_widget_set_tooltip_text(s->registration,
                                logged_in ? "Click here to log out." : "Click here to log in.");
}

gboolean pulse_progress_bar(gpointer)
{
    if (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->progress_window)))
        return FALSE;
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(tolvo_state->progress_bar));
    return TRUE;
}

void on_registration_clicked(GtkToolButton *button, gpointer)
{
    if (backend_is_registered()) {
        update_registration_status(0);
        backend_deregister();
        return;
    }
    app_state *s = tolvo_state;
    gtk_widget_set_sensitive(GTK_WIDGET(button), FALSE);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(s->progress_bar), "Logging in ...");
    gtk_widget_show(GTK_WIDGET(s->progress_window));
    gdk_threads_add_timeout(250, pulse_progress_bar, nullptr);
    backend_register();
    gdk_threads_add_timeout_seconds(3, buddylist_refresh_presence, nullptr);
    finish_login_without_report();
}

void on_apply_online_status_clicked(GtkButton *, gpointer)
{
    trim_entry(tolvo_state->online_status);
    backend_state_set_online_status();
}
