#include "backend_context.h"

#include <string.h>

struct backend_context *backend_state;

pj_str_t *to_pj_str(pj_str_t *out, const char *text)
{
    out->ptr = const_cast<char *>(text);
    out->slen = text ? pj_ssize_t(strlen(text)) : 0;
    return out;
}

gchar *copy_pj_str(const pj_str_t &text)
{
    return g_strndup(text.ptr ? text.ptr : "", text.ptr ? gsize(text.slen) : 0);
}

gchar *copy_pj_valid_text(const pj_str_t *text)
{
    if (!text || !text->ptr || text->slen <= 0)
        return g_strdup("");
    gchar *copy = g_strdup_printf("%.*s", int(text->slen), text->ptr);
    if (g_utf8_validate(copy, -1, nullptr))
        return copy;
    gchar *valid = g_utf8_make_valid(copy, -1);
    g_free(copy);
    return valid;
}

bool backend_quitting(void)
{
    return !backend_state || backend_state->quitting;
}
