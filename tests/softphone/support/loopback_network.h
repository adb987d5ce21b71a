// A network namespace of the test process's own with only loopback.
#pragma once

// Moves the calling thread into a new network namespace and brings its
// loopback up: the engine binds to the default source address, which is
// then 127.0.0.1, and nothing of the test reaches another host. The X
// server is still reached by its socket file; children (sipp, a second
// tolvo, xdotool) share the namespace. Call it before any thread starts.
// False (with the reason on stderr) when it cannot be done.
bool isolate_network(void);
