/*
 * Replaces sound hardware with files and measures what was played into them. write_file_devices
 * first creates the capture file through write_raw_tone, then an .asoundrc whose devices read that
 * file and write play.raw. After a run, tone_seconds reads a raw file back and counts the
 * stretches that carry the expected tone. Raw files have no header, so the reader must be given
 * the rate they were written with.
 */
#include "file_devices.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "test_files.h"
#include "tone.h"

void write_raw_tone(const std::string &path, double freq, unsigned rate, double seconds)
{
    std::vector<int16_t> samples = tone_make(freq, rate, size_t(rate * seconds), freq ? 6000 : 0);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(samples.data()),
              std::streamsize(samples.size() * sizeof(int16_t)));
}

void write_wav_file(const std::string &path, double freq, unsigned rate, double seconds)
{
    std::vector<int16_t> samples = tone_make(freq, rate, size_t(rate * seconds));
    uint32_t bytes = uint32_t(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. One second at 16000 Hz has 32000 data bytes, so 32036 is written.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    // Format 1 is plain PCM, and the next field is the single channel.
    put16(1);
    put16(1);
    put32(rate);
    // Bytes per second: one channel of 2 bytes per sample, which is also the frame size that
    // follows.
    put32(rate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char *>(samples.data()), bytes);
}

void write_file_devices(const std::string &home, device_layout layout, double freq,
                        unsigned rate, double seconds)
{
    write_raw_tone(home + "/cap.raw", freq, rate, seconds);
    std::ofstream out(home + "/.asoundrc");
    // The asym type joins two one-way devices, so one name plays into one file and captures from
    // another.
    if (layout == device_layout::default_device) {
        out << "pcm.tofile {\n type file\n slave.pcm \"null\"\n file \"" << home
            << "/play.raw\"\n format \"raw\"\n}\n"
            << "pcm.fromfile {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \""
            << home << "/cap.raw\"\n format \"raw\"\n}\n"
            << "pcm.!default {\n type asym\n playback.pcm \"tofile\"\n capture.pcm \"fromfile\"\n}\n";
        return;
    }
    // The default points at card 99, so a program that ignores the chosen device gets no sound
    // instead of passing by accident. The microphone has only a capture side and the speaker only
    // a playback side; the headset has both.
    out << "pcm.!default {\n type hw\n card 99\n}\n"
        << "pcm.test_tofile {\n type file\n slave.pcm \"null\"\n file \"" << home
        << "/play.raw\"\n format \"raw\"\n}\n"
        << "pcm.test_fromfile {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \""
        << home << "/cap.raw\"\n format \"raw\"\n}\n"
        << "pcm.test_mic {\n type asym\n capture.pcm \"test_fromfile\"\n"
        << " hint.description \"Test microphone\"\n}\n"
        << "pcm.test_speaker {\n type asym\n playback.pcm \"test_tofile\"\n"
        << " hint.description \"Test speaker\"\n}\n"
        << "pcm.test_headset {\n type asym\n playback.pcm \"test_tofile\"\n"
        << " capture.pcm \"test_fromfile\"\n hint.description \"Test headset\"\n}\n";
}

double tone_seconds(const std::string &path, double freq, unsigned rate)
{
    std::string data = file_contents(path);
    const auto *samples = reinterpret_cast<const int16_t *>(data.data());
    // A window is a tenth of a second, 1600 samples at 16000 Hz. A shorter rest at the end is not
    // counted.
    size_t count = data.size() / 2, window = rate / 10;
    int present_windows = 0;
    for (size_t at = 0; at + window <= count; at += window) {
        double energy = 0;
        for (size_t k = 0; k < window; k++)
            energy += double(samples[at + k]) * samples[at + k];
        // A window counts only if it is loud enough (root mean square above 100) and freq has a
        // sufficient share in it. Counted windows need not be adjacent: 23 of them give 2.3
        // seconds.
        if (std::sqrt(energy / window) > 100 && tone_ratio(samples + at, window, freq, rate) > 0.1)
            present_windows++;
    }
    return present_windows / 10.0;
}
