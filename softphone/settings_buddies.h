// The friend list in the settings file: "buddy-categories" into the friend
// tree and back, and the built-in default friends.
#pragma once

#include <cjson/cJSON.h>

// Columns of the friend tree.
enum {
    BUDDY_NICKNAME,
    BUDDY_ADDRESS,
    BUDDY_STATUS,
    BUDDY_STATUS_STRING,
    BUDDY_STATUS_ICON,
    BUDDY_ID,
};

extern "C" {
// Appends the categories of the array and their friends to the friend tree.
void load_buddies(const cJSON *categories);

// Adds the two built-in categories of test services.
void load_default_buddies(void);
}

// Appends one category object per top-level row of the friend tree.
void save_buddies(cJSON *categories);
