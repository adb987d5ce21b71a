// The registration account in pjsua, the published online status, and the
// registration report.
#include "backend_registration.h"

#include "accounts.h"
#include "app_state.h"
#include "backend_context.h"
#include "backend_stop.h"
#include "login_button.h"
#include "ui_helpers.h"

namespace {

// The text is duplicated into the engine's pool, so an account string stays valid for as long as
// the pool does, whatever happens to the string it came from. It needs backend_state with its pool
// in place.
pj_str_t copy(const char *text)
{
    return pj_strdup3(backend_state->pool, text);
}

// The registrar refused or stopped answering: drop the account, tell the
// user, show the logged-out state (unless the engine stops meanwhile, when
// the main window may be gone).
void report_failure(const pjsua_acc_info &info)
{
    backend_context *e = backend_state;
    pjsua_acc_del(e->registered_acc);
    // The id goes back to -1 before the dialog opens, so that backend_is_registered already
    // answers 0 while the user reads the message.
    e->registered_acc = -1;
    gchar *text = g_strdup_printf("Login error %d.\nMessages: %.*s", info.status,
                                  int(info.status_text.slen), info.status_text.ptr);
    // Between the two marks backend_stop can answer this dialog. The stop may therefore have begun
    // by the time show_error returns, which is why quitting is tested before the login widgets are
    // touched.
    backend_dialog_opened(tolvo_state->error_dialog);
    show_error(text);
    backend_dialog_closed(tolvo_state->error_dialog);
    g_free(text);
    if (backend_state->quitting)
        return;
    pop_status("registration");
    update_registration_status(0);
}

} // namespace

int backend_is_registered(void)
{
    // backend_state is null before the start and after the stop. The id is compared with -1
    // because 0 is a valid pjsua account id.
    return backend_state && backend_state->registered_acc != -1 ? 1 : 0;
}

int backend_has_registrar(void)
{
    // account_config keeps the strings of the last account after that account is gone, so the
    // registrar counts only while an account exists.
    return backend_is_registered() && backend_state->account_config.reg_uri.slen > 0 ? 1 : 0;
}

void backend_report_registered(void)
{
    backend_context *e = backend_state;
    pjsua_acc_set_online_status2(e->registered_acc, 1, &e->presence);
    show_logged_in();
}

pj_status_t backend_register(void)
{
    account_details *account = active_account;
    if (!backend_state)
        return PJ_EINVALIDOP;
    if (!account)
        return PJ_ENOTFOUND;
    // At most one registration account exists at a time. The old one goes first, while its id is
    // still known.
    backend_deregister();

    backend_context *e = backend_state;
    pjsua_acc_config *config = &e->account_config;
    // The config is reused from login to login. Resetting it keeps a proxy or mandatory SRTP of
    // the previous account out of this one.
    pjsua_acc_config_default(config);
    config->id = copy(account->sip_url);
    config->reg_uri = copy(account->registrar);
    config->cred_count = 1;
    pjsip_cred_info *cred = &config->cred_info[0];
    cred->realm = copy(account->realm);
    cred->scheme = copy("digest");
    cred->username = copy(account->user);
    cred->data_type = PJSIP_CRED_DATA_PLAIN_PASSWD;
    cred->data = copy(account->password);
    config->srtp_secure_signaling = 0;
    if (account->use_srtp)
        config->use_srtp = PJMEDIA_SRTP_MANDATORY;
    pj_str_t proxy = copy(account->proxy);
    if (proxy.slen > 0) {
        config->proxy_cnt = 1;
        config->proxy[0] = proxy;
    }

    pjsua_acc_id id = -1;
    pj_status_t status = pjsua_acc_add(config, 0, &id);
    // On failure registered_acc keeps the -1 that it had after backend_deregister. A report that
    // arrives before the id is stored waits in backend_lock_ui, provided the caller holds the GDK
    // lock.
    if (status == PJ_SUCCESS)
        e->registered_acc = id;
    return status;
}

void backend_deregister(void)
{
    if (!backend_is_registered())
        return;
    backend_context *e = backend_state;
    // The offline status has to be set while the id is still valid, so before the account is
    // deleted.
    pjsua_acc_set_online_status(e->registered_acc, 0);
    pjsua_acc_del(e->registered_acc);
    pop_status("registration");
    g_print("Deregister complete\n");
    e->registered_acc = -1;
}

pj_status_t backend_state_set_online_status(void)
{
    backend_context *e = backend_state;
    if (!e)
        return 0;
    // The note is stored even without an account, and backend_report_registered publishes it at
    // the next successful login.
    e->presence.note = copy(gtk_entry_get_text(tolvo_state->online_status));
    if (!backend_is_registered())
        return 0;
    return pjsua_acc_set_online_status2(e->registered_acc, 1, &e->presence);
}

void backend_on_registration_state_change(pjsua_acc_id acc_id)
{
    if (backend_quitting())
        return;
    pjsua_acc_info info;
    if (pjsua_acc_get_info(acc_id, &info) != PJ_SUCCESS)
        return;
    g_print("Registration state change: %d, text: %.*s\n", info.status,
            int(info.status_text.slen), info.status_text.ptr);
    // Codes below 200 are not a final answer, so a 100 changes nothing. After that, 200 shows the
    // login as done, while 403 leads to "Login error 403" and drops the account.
    if (info.status < 200)
        return;
    if (!backend_lock_ui())
        return;
    // registered_acc changes only under the GDK lock. A report about an
    // account logged out or replaced meanwhile must not touch the new one.
    if (acc_id == backend_state->registered_acc) {
        if (info.status < 300)
            backend_report_registered();
        else
            report_failure(info);
    }
    unlock_gdk();
}
