// Loopback ports for the softphone's tests.
#pragma once

// A base port p with p .. p + count - 1 free for UDP and TCP and reserved
// among the tests running at the same time (lock files, as the Python
// harness takes them), below the kernel's range for ephemeral ports, which
// other processes take at any moment; -1 when none is found.
int free_port(int count = 1);

// A socket of type bound to port on every address, or -1 when it is taken.
int bind_any(int type, int port);
bool port_taken(int type, int port);
