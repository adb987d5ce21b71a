// Linked into a tolvo whose engine cannot start: pjsua exists before main,
// so the engine's own pjsua_create fails.
#include "pjsua.h"

namespace {
__attribute__((constructor)) void create_pjsua_first(void)
{
    pjsua_create();
}
} // namespace
