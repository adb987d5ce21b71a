// Writes the default ring sound: two short bell-like plinks, the second a
// fourth higher, as a Sun .au file (16-bit linear PCM, big-endian, mono).
// Usage: make_ring OUTPUT.au (the build makes it as tolvo_make_ring and runs it).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const uint32_t rate = 16000;
const char annotation[8] = "tolvo"; // padded with NULs to 8 bytes

void put32(std::vector<unsigned char> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// One plink: a sine with two overtones, a 3 ms attack and a fast decay.
void plink(std::vector<double> &samples, double frequency, double seconds)
{
    size_t count = size_t(seconds * rate);
    for (size_t i = 0; i < count; i++) {
        double t = double(i) / rate;
        double envelope = std::min(1.0, t / 0.003) * std::exp(-t * 14.0);
        double tone = std::sin(2 * M_PI * frequency * t) +
                      0.35 * std::sin(2 * M_PI * 2 * frequency * t) * std::exp(-t * 20.0) +
                      0.15 * std::sin(2 * M_PI * 3 * frequency * t) * std::exp(-t * 30.0);
        samples.push_back(envelope * tone / 1.5);
    }
}

void silence(std::vector<double> &samples, double seconds)
{
    samples.insert(samples.end(), size_t(seconds * rate), 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_ring OUTPUT.au\n");
        return 2;
    }
    std::vector<double> samples;
    plink(samples, 1318.5, 0.22); // E6
    silence(samples, 0.04);
    plink(samples, 1760.0, 0.30); // A6
    silence(samples, 0.05);

    std::vector<unsigned char> out;
    const uint32_t header = 24 + sizeof annotation;
    put32(out, 0x2e736e64); // ".snd"
    put32(out, header);
    put32(out, uint32_t(samples.size() * 2));
    put32(out, 3); // 16-bit linear PCM
    put32(out, rate);
    put32(out, 1);
    out.insert(out.end(), annotation, annotation + sizeof annotation);
    for (double s : samples) {
        auto value = static_cast<int16_t>(std::lround(s * 0.8 * 32767));
        out.push_back(static_cast<unsigned char>(uint16_t(value) >> 8));
        out.push_back(static_cast<unsigned char>(uint16_t(value) & 0xff));
    }

    FILE *file = fopen(argv[1], "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
