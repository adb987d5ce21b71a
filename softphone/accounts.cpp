/*
 * Keeps the accounts in one singly linked list and reads, writes and edits them. The seven texts
 * of a record are handled in loops by index, through account_text and account_text_keys, so both
 * tables must keep the same order. Adding, removing and updating also maintain active_account,
 * which must point into the list whenever the list has a record. accounts_free_all clears both
 * globals.
 */
#include "accounts.h"

#include <glib.h>

#include "settings_values.h"

struct account_details *accounts;
struct account_details *active_account;

namespace {

// The seven texts in the order of the JSON form and of update_account_details.
char **account_text(account_details *record, int i)
{
    // Gives the field's address, so that callers can replace the text as well as read it; i must
    // lie in 0 to 6.
    char **texts[] = {&record->name,     &record->sip_url,  &record->registrar,
                      &record->realm,    &record->user,     &record->password,
                      &record->proxy};
    return texts[i];
}

const char *const account_text_keys[] = {"name", "sip-url", "registrar", "realm",
                                         "user", "password", "proxy"};
enum { ACCOUNT_TEXTS = 7 };

void free_account(account_details *record)
{
    for (int i = 0; i < ACCOUNT_TEXTS; i++)
        g_free(*account_text(record, i));
    g_free(record);
}

account_details *last_account(void)
{
    account_details *record = accounts;
    while (record && record->next)
        record = record->next;
    return record;
}

// The record must have a null next, as g_malloc0 leaves it, since it becomes the end of the list.
void append_account(account_details *record)
{
    account_details *last = last_account();
    if (last)
        last->next = record;
    else
        accounts = record;
}

} // namespace

struct account_details *load_account_details(const cJSON *object)
{
    auto *record = static_cast<account_details *>(g_malloc0(sizeof(account_details)));
    for (int i = 0; i < ACCOUNT_TEXTS; i++)
        *account_text(record, i) = g_strdup(json_member_text(object, account_text_keys[i]));
    record->use_srtp = json_flag_value(json_member(object, "use-srtp"));
    record->active = json_flag_value(json_member(object, "active"));
    if (record->active)
        active_account = record;
    return record;
}

void load_accounts(const cJSON *array)
{
    int count = cJSON_IsArray(array) ? cJSON_GetArraySize(array) : 0;
    for (int i = 0; i < count; i++)
        append_account(load_account_details(cJSON_GetArrayItem(array, i)));
    // With three accounts and none marked active, the first becomes the active one; an empty list
    // leaves active_account null.
    if (!active_account)
        active_account = accounts;
    if (active_account)
        active_account->active = 1;
}

void save_accounts(cJSON *array)
{
    for (account_details *record = accounts; record; record = record->next) {
        cJSON *object = cJSON_CreateObject();
        // The array owns the object from here on.
        cJSON_AddItemToArray(array, object);
        // "use-srtp" stands between "password" and "proxy" in the file.
        for (int i = 0; i < ACCOUNT_TEXTS - 1; i++)
            cJSON_AddItemToObject(object, account_text_keys[i],
                                  cJSON_CreateString(*account_text(record, i)));
        cJSON_AddItemToObject(object, "use-srtp", cJSON_CreateNumber(record->use_srtp));
        cJSON_AddItemToObject(object, "proxy", cJSON_CreateString(record->proxy));
        cJSON_AddItemToObject(object, "active", cJSON_CreateNumber(record->active));
    }
}

struct account_details *add_account(void)
{
    auto *record = static_cast<account_details *>(g_malloc0(sizeof(account_details)));
    record->name = g_strdup("New account");
    // Starts at 1 because index 0, the name, is already set.
    for (int i = 1; i < ACCOUNT_TEXTS; i++)
        *account_text(record, i) = g_strdup("");
    append_account(record);
    if (!active_account)
        active_account = record;
    return record;
}

void remove_account(struct account_details *record)
{
    if (!record || !accounts)
        return;
    if (record == accounts) {
        if (!record->next)
            return;
        accounts = record->next;
    } else {
        account_details *before = accounts;
        while (before->next && before->next != record)
            before = before->next;
        if (before->next != record)
            return; // not in the list
        before->next = record->next;
    }
    // The next record takes over, or the first when the last was removed: in A, B, C, removing
    // active B selects C and removing active C selects A. accounts cannot be null here, since a
    // sole record was refused above.
    if (record == active_account) {
        active_account = record->next ? record->next : accounts;
        active_account->active = 1;
    }
    free_account(record);
}

void update_account_details(struct account_details *record, const char *name,
                            const char *sip_url, const char *registrar,
                            const char *realm, const char *user,
                            const char *password, const char *proxy,
                            int use_srtp, int active)
{
    if (!record)
        return;
    const char *texts[] = {name, sip_url, registrar, realm, user, password, proxy};
    for (int i = 0; i < ACCOUNT_TEXTS; i++) {
        char **field = account_text(record, i);
        // Copied before the old text is freed, so a caller can pass the record's own text.
        char *copy = g_strdup(texts[i] ? texts[i] : "");
        g_free(*field);
        *field = copy;
    }
    record->use_srtp = use_srtp;
    record->active = active;

    if (active) {
        if (record == active_account)
            return;
        active_account = record;
        for (account_details *other = accounts; other; other = other->next)
            if (other != record)
                other->active = 0;
    } else if (record == active_account) {
        // Clearing the active flag hands the role to the first account. If record is itself the
        // first, its flag goes straight back to 1, so one account stays active.
        active_account = accounts;
        active_account->active = 1;
    }
}

void accounts_free_all(void)
{
    while (accounts) {
        // Read before the record holding it is freed.
        account_details *next = accounts->next;
        free_account(accounts);
        accounts = next;
    }
    active_account = nullptr;
}
