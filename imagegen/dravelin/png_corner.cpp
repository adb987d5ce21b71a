/*
 * Decodes a whole PNG file but keeps only its first rows, then encodes their left part as a small
 * PNG in a string. The reading half fills a Corner and the writing half consumes it; no change of
 * format is asked of libpng in between, so samples keep the file's own packing. In both halves an
 * error inside libpng jumps back to a setjmp branch that frees the libpng structures and returns
 * false.
 */
#include "dravelin/png_corner.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "picture_limits.h"

namespace {

// The whole picture is held to this limit, though its corner would fit, so a file too large for
// cairo is refused here too.
const png_uint_32 cairo_max_side = 32767;

struct Corner {
    png_uint_32 width = 0, height = 0; // of the corner
    int bit_depth = 0, colour_type = 0;
    size_t row_bytes = 0; // of a whole row of the picture
    std::vector<unsigned char> rows;
    std::vector<png_color> palette;
    bool has_trans = false;
    int trans_count = 0; // libpng counts one for a grey or RGB colour
    std::vector<png_byte> trans_alpha;
    png_color_16 trans_colour{};
};

// libpng's messages would go to standard error; cairo keeps them quiet too.
void quiet_error(png_structp png, png_const_charp)
{
    // libpng requires that an error handler never return. The 1 becomes setjmp's result in the
    // reading or writing function, which then cleans up.
    png_longjmp(png, 1);
}

void quiet_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}

// With a null flush function libpng would fall back on its stdio one, which would take the string
// for a FILE.
void no_flush(png_structp) {}

// Only plain locals live in the frames that libpng can jump out of; the
// buffers belong to the caller.
bool read_corner(FILE *file, int size, Corner &c, std::vector<unsigned char> &scratch)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // png and info are set before setjmp and not changed between it and a jump, so both still hold
    // their values here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &c.bit_depth, &c.colour_type, &interlace, nullptr, nullptr);
    if (width > cairo_max_side || height > cairo_max_side || picture_too_large(width, height))
        png_longjmp(png, 1);
    // Must come before png_read_update_info. The call returns the number of passes, 7 for an
    // interlaced picture.
    int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);

    c.width = std::min<png_uint_32>(width, static_cast<png_uint_32>(size));
    c.height = std::min<png_uint_32>(height, static_cast<png_uint_32>(size));
    // An 8-bit RGBA picture of 64x64 has rows of 256 bytes; with size 48, rows takes 48 * 256 =
    // 12288 bytes, and the writer uses the first 192 of each row.
    c.row_bytes = png_get_rowbytes(png, info);
    c.rows.assign(c.row_bytes * c.height, 0);
    scratch.assign(c.row_bytes, 0);
    // An interlaced picture fills each row over several passes, so the
    // corner's rows are kept whole until the last one.
    for (int pass = 0; pass < passes; pass++)
        for (png_uint_32 y = 0; y < height; y++)
            png_read_row(png, y < c.height ? &c.rows[y * c.row_bytes] : scratch.data(), nullptr);
    png_read_end(png, info);

    // The pointers fetched below lead into memory owned by info, so the values are copied before
    // it is destroyed.
    png_colorp palette = nullptr;
    int colours = 0;
    if (png_get_PLTE(png, info, &palette, &colours) & PNG_INFO_PLTE)
        c.palette.assign(palette, palette + colours);
    png_bytep alpha = nullptr;
    int alphas = 0;
    png_color_16p colour = nullptr;
    if (png_get_tRNS(png, info, &alpha, &alphas, &colour) & PNG_INFO_tRNS) {
        c.has_trans = true;
        c.trans_count = alphas;
        if (alpha && alphas > 0)
            c.trans_alpha.assign(alpha, alpha + alphas);
        if (colour)
            c.trans_colour = *colour;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool write_corner(const Corner &c, std::string &out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, c.width, c.height, c.bit_depth, c.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!c.palette.empty())
        png_set_PLTE(png, info, c.palette.data(), static_cast<int>(c.palette.size()));
    if (c.has_trans)
        png_set_tRNS(png, info, c.trans_alpha.empty() ? nullptr : c.trans_alpha.data(),
                     c.trans_count, &c.trans_colour);
    png_write_info(png, info);
    // Each row is the corner's width of the whole row kept above.
    for (png_uint_32 y = 0; y < c.height; y++)
        png_write_row(png, &c.rows[y * c.row_bytes]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool png_top_left_corner(const char *path, int size, std::string &png)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    Corner corner;
    std::vector<unsigned char> scratch;
    bool ok = read_corner(file, size, corner, scratch);
    fclose(file);
    // write_corner appends, so earlier contents must go first; after a failed read png is left
    // empty.
    png.clear();
    return ok && write_corner(corner, png);
}
