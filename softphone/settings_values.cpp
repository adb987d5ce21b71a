#include "settings_values.h"

#include <climits>
#include <cmath>
#include <cstdlib>

const cJSON *json_member(const cJSON *object, const char *key)
{
    if (!cJSON_IsObject(object))
        return nullptr;
    return cJSON_GetObjectItem(object, key);
}

const char *json_string_value(const cJSON *value)
{
    return cJSON_IsString(value) ? value->valuestring : nullptr;
}

const char *json_member_text(const cJSON *object, const char *key)
{
    const char *text = json_string_value(json_member(object, key));
    return text ? text : "";
}

int json_flag_value(const cJSON *value)
{
    if (cJSON_IsTrue(value))
        return 1;
    if (!cJSON_IsNumber(value))
        return 0;
    double number = std::trunc(value->valuedouble);
    if (number >= (double)INT_MAX)
        return INT_MAX;
    if (number <= (double)INT_MIN)
        return INT_MIN;
    return (int)number;
}

double json_number_value(const cJSON *value)
{
    return cJSON_IsNumber(value) ? value->valuedouble : 0.0;
}

bool json_print_formatted(const cJSON *tree, std::string *text)
{
    // cJSON's formatted printer already gives the file's layout: one member
    // per line, tab indents, ":\t" after a key, array elements joined by
    // ", " and no line break after the last brace.
    char *printed = cJSON_Print(tree);
    if (!printed)
        return false;
    text->assign(printed);
    free(printed);
    return true;
}
