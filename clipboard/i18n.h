/*
 * Looks up the translation of a text with gettext at run time.
 */
#pragma once

#include <libintl.h>

#define _(text) gettext(text)
