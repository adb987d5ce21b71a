// ALSA file devices and tone files for the softphone's tests: sound goes
// into HOME/play.raw and comes from HOME/cap.raw (raw 16-bit mono).
#pragma once

#include <string>

enum class device_layout {
    // The default device plays into play.raw and captures from cap.raw.
    default_device,
    // test_mic, test_speaker and test_headset do; the default never opens.
    named_devices,
};

// Writes home/.asoundrc and home/cap.raw carrying freq Hz (0: silence).
void write_file_devices(const std::string &home, device_layout layout, double freq,
                        unsigned rate, double seconds);
// Writes a raw 16-bit mono tone of freq Hz (0: silence).
void write_raw_tone(const std::string &path, double freq, unsigned rate, double seconds);
// Writes a 16-bit mono WAV file of freq Hz.
void write_wav_file(const std::string &path, double freq, unsigned rate, double seconds);
// How long, in seconds of 100 ms windows, a raw file carries freq.
double tone_seconds(const std::string &path, double freq, unsigned rate);
