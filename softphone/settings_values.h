// Readers for the values of the settings file. They never fail: a value of
// the wrong type reads as the empty text, 0 or 0.0, so a hand-edited file
// still loads.
#pragma once

#include <cjson/cJSON.h>
#include <string>

// The member of an object by key, matched without regard to case; the first
// of two equal keys counts. Null when missing or when object is no object.
const cJSON *json_member(const cJSON *object, const char *key);

// The text of a JSON string, else null.
const char *json_string_value(const cJSON *value);

// The text of the member when it is a string, else "" (also when missing).
const char *json_member_text(const cJSON *object, const char *key);

// Flags and indexes: the integer part of a number (toward zero, held to the
// int range), true as 1, anything else 0.
int json_flag_value(const cJSON *value);

// Full numbers: a number's value, anything else 0.
double json_number_value(const cJSON *value);

// The formatted text of a JSON tree, without terminating NUL or final line
// break. False only when printing runs out of memory.
bool json_print_formatted(const cJSON *tree, std::string *text);
