// The media half as the call module sees it: settings taken at pjsua_init.
#pragma once

// Codec quality 0 to 10 and whether silence is suppressed.
int media_quality();
bool media_vad();
// The bridge runs (pjsua_init done, destroy not begun).
bool media_running();

struct sa;
// The STUN server for media (the first of pjsua_config's), resolved at
// pjsua_init; false when none is set or it does not resolve.
bool media_stun_server(struct sa *out);
