// Shared by the image generators: the largest picture they decode, and the
// size a PNG file declares, read from its header without decoding it.
#pragma once

#include <cstdint>
#include <cstdio>

// A picture of more pixels is refused before it is decoded: no icon or
// wallpaper needs one, and decoding takes four bytes a pixel.
constexpr long long max_picture_pixels = 100000000; // 100 megapixels

inline bool picture_too_large(long long width, long long height)
{
    return width > 0 && height > 0 && width > max_picture_pixels / height;
}

// The width and height in a PNG file's header; false when the file does not
// begin like a PNG (its decoder then refuses it on its own).
inline bool png_declared_size(const char *path, long long &width, long long &height)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[24];
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n != sizeof head)
        return false;
    for (int i = 0; i < 8; i++)
        if (head[i] != signature[i])
            return false;
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R')
        return false;
    auto be32 = [&](int at) {
        return static_cast<long long>(static_cast<uint32_t>(head[at]) << 24 | head[at + 1] << 16 |
                                      head[at + 2] << 8 | head[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return true;
}
