// Calls over libre's sipsess: the call table and what tests may read of it.
#pragma once
#include <string>

// Digits received as RFC 4733 events in the call so far ("" for none or an
// unknown call). Any thread.
std::string call_received_dtmf(int call_id);
