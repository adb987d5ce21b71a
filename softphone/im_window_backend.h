// The account choice that sending messages needs from the calls code.
#pragma once

extern "C" {
// The registered account for an address with an at sign while logged in,
// else the local one.
int which_account(const char *address);
}
