// media_module.h - the layer's media module (media_module.cpp) as the call
// module sees it: settings taken at pjsua_init.
#pragma once

// Codec quality 0 to 10 and whether silence is suppressed.
int media_quality();
bool media_vad();
// The bridge runs (pjsua_init done, destroy not begun).
bool media_running();

struct media_nat_conf;
// STUN (the first server of pjsua_config), ICE and TURN as pjsua_init set
// them; false when a call needs none of them.
bool media_nat_config(media_nat_conf *out);
