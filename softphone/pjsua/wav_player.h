// WAV file player: a PCM WAV file (8, 16, 24 or 32 bit, mono or more
// channels, any rate) read whole, mixed down to mono and resampled to the
// bridge rate, played in a loop as a bridge port (a source only).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads and converts a WAV file; 0 or an errno value (ENOENT, EINVAL for
// anything that is not PCM WAV, EFBIG past the size limit).
int wav_load(const std::string &path, unsigned rate, int quality, std::vector<int16_t> &out);

// Creates a looping player port on the bridge; *id is written only on success.
int player_create(const std::string &path, bool no_loop, int *id);
int player_conf_slot(int id);  // -1 for an unknown id
int player_destroy(int id);
void player_destroy_all();
