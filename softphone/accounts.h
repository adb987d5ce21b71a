// The SIP accounts: a singly linked list with one active account, and the
// JSON form of an account in the settings file.
#pragma once

#include <cjson/cJSON.h>

// One account. Every text is a GLib copy owned by the record, possibly
// empty, never null.
struct account_details {
    char *name;
    char *sip_url;
    char *registrar;
    char *realm;
    char *user;
    char *password;
    char *proxy;
    int use_srtp;
    int active;
    struct account_details *next;
};

extern "C" {

// First record of the list (null while empty) and the account used to log
// in (null exactly while the list is empty).
extern struct account_details *accounts;
extern struct account_details *active_account;

// A new, unlinked record read from an account object; it becomes the active
// account when its "active" is non-zero.
struct account_details *load_account_details(const cJSON *object);

// Builds the list from the "accounts" array (run once, on an empty list).
void load_accounts(const cJSON *array);

// Appends one account object per record, in list order, to the array.
void save_accounts(cJSON *array);

// Appends "New account"; it becomes active only when there was none.
struct account_details *add_account(void);

// Unlinks and frees the record; the only account is never removed.
void remove_account(struct account_details *record);

// Replaces the record's fields (texts are copied, null stored as empty) and
// applies the active-account rules.
void update_account_details(struct account_details *record, const char *name,
                            const char *sip_url, const char *registrar,
                            const char *realm, const char *user,
                            const char *password, const char *proxy,
                            int use_srtp, int active);
}

// Frees every record and empties the list (tests start from scratch with it).
void accounts_free_all(void);
