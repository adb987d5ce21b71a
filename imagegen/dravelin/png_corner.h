// The top-left corner of a PNG picture, read without holding the rest.
#pragma once

#include <string>

// Re-encodes the top-left corner, at most size by size pixels, of the PNG
// file at path as a PNG of its own, with the same colour type, bit depth,
// palette and transparency: cairo reads from it the very pixels it would read
// there from the whole file. The rest of the picture is decoded a row at a
// time and dropped, so a damaged file fails as it would when read whole.
// False when the file is not a PNG libpng reads, or is larger than cairo's
// image surfaces or the picture limit allow.
bool png_top_left_corner(const char *path, int size, std::string &png);
