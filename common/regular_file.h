// Opening a file that must be a regular one, without ever waiting on it: a
// FIFO with no writer or reader in the file's place would hang open(), a
// device would be opened for real.
#pragma once

#include <sys/types.h>

// Opens path with flags (O_CLOEXEC and O_NOCTTY added; mode for O_CREAT).
// Returns the descriptor, in blocking mode, when path is a regular file.
// Otherwise -1: *not_regular is true when something other than a regular
// file stands there, else errno says why the open failed.
int open_regular(const char *path, int flags, mode_t mode, bool *not_regular);
