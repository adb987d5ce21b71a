// dravelin: makes a 48x48 PNG icon by painting an overlay PNG over a source
// PNG, both unscaled at the top-left corner.
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dravelin/png_corner.h"
#include "util.h"

namespace {

const char program_name[] = "dravelin";
const char program_version[] = "0.1";
const int icon_size = 48;

[[noreturn]] void show_usage()
{
    printf("%s-%s\n\n", program_name, program_version);
    printf("\tGenerate a PNG file overlayed from a source and overlay\n"
           "A 48x48 PNG output icon is generated\n\n");
    printf("Usage :\n");
    printf("%s [source path] [overlay path] [output path]\n", program_name);
    printf("\tvalid PNG paths are required\n");
    finish_stdout();
}

struct PngBytes {
    const std::string *data;
    size_t at;
};

cairo_status_t read_png_bytes(void *closure, unsigned char *out, unsigned int length)
{
    PngBytes *in = static_cast<PngBytes *>(closure);
    if (in->data->size() - in->at < length)
        return CAIRO_STATUS_READ_ERROR;
    memcpy(out, in->data->data() + in->at, length);
    in->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Paints the picture at the top-left corner; one that cannot be read as a
// PNG, or is too large, ends the run before anything is written. Only the
// part the icon shows is held in memory.
cairo_surface_t *paint_picture(cairo_t *cr, const char *path)
{
    std::string corner;
    if (!png_top_left_corner(path, icon_size, corner))
        die("Failed to access image %s\n", path);
    PngBytes in{&corner, 0};
    cairo_surface_t *picture = cairo_image_surface_create_from_png_stream(read_png_bytes, &in);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS)
        die("Failed to access image %s\n", path);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    return picture;
}

// Paths are used whole: one the system cannot take is refused, not cut.
void overlay_icons(const char *source, const char *overlay, const char *output)
{
    if (access(source, R_OK) != 0)
        die("Failed to access image %s\n", source);
    if (access(overlay, R_OK) != 0)
        die("Failed to access image %s\n", overlay);

    cairo_surface_t *canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon_size, icon_size);
    cairo_t *cr = cairo_create(canvas);
    cairo_surface_t *source_picture = paint_picture(cr, source);
    cairo_surface_t *overlay_picture = paint_picture(cr, overlay);
    check_status(cairo_surface_status(canvas));
    check_status(cairo_status(cr));

    check_status(cairo_surface_write_to_png(canvas, output));

    cairo_surface_destroy(overlay_picture);
    cairo_surface_destroy(source_picture);
    cairo_surface_destroy(canvas);
    cairo_destroy(cr);
    printf("image saved to %s\n", output);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        static const char msg[] = "3 arguments required\n\n";
        ssize_t n = write(STDERR_FILENO, msg, sizeof msg - 1);
        (void)n;
        show_usage();
    }
    overlay_icons(argv[1], argv[2], argv[3]);
    finish_stdout();
}
