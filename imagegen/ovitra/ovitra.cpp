// ovitra: renders a wallpaper (a three-stop linear gradient, a text label,
// optionally embossed, and optionally a PNG picture on top) as SVG or PNG.
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ovitra/output_file.h"
#include "picture_limits.h"
#include "util.h"

namespace {

const char program_name[] = "ovitra";
const char program_version[] = "0.8";
const char option_string[] = "l:n:f:p:x:y:d:z:o:a:i:k:j:s:b:e:";

// The command-line values, in the order the renderer takes them. Texts point
// into argv or the environment and live as long as the process.
struct WallpaperOptions {
    const char *label = "hello wallpaper!";
    const char *name = "foo";
    const char *font_family = "Sans";
    const char *format = "svg";
    int width = 200;
    int height = 60;
    double gradient_offset = 0.65;
    const char *colour = nullptr;
    int font_size = 20;
    int angle = 10;
    const char *emboss = "no";
    const char *position = "br";
    const char *directory = nullptr;
    int alignment = 0;
    const char *font_style = "n";
    const char *picture = nullptr;
};

// The prepared output directory and the picture, held for the whole run.
std::string output_directory;
cairo_surface_t *picture_surface = nullptr;

// atoi without its undefined behaviour: the leading number, 0 when none.
int to_int(const char *s)
{
    return static_cast<int>(strtol(s, nullptr, 10));
}

std::vector<std::string> split_words(const char *s)
{
    std::vector<std::string> words;
    std::string word;
    for (const char *p = s;; ++p) {
        if (*p == '\0' || isspace(static_cast<unsigned char>(*p))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    return words;
}

// Values handed to Pango as int are limited to its range.
int clamp_to_int(double v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

[[noreturn]] void show_usage()
{
    printf("%s-%s\n\n", program_name, program_version);
    printf("\tGenerate SVG or PNG Linux wallpapers. SVG is default.\n\n");
    printf("Usage :\n");
    printf("%s [-l, -n, -f, -p, -s, -x, -y, -r, -d, -j, -k, -z, -o, -a, -b, -h, -e]\n",
           program_name);
    static const char *const lines[] = {
        "\t-n [string] image file name",
        "\t-l [string] label for an image, up to 36 chars",
        "\t-f [string] a TTF font family",
        "\t-i [\"0|1|2\"] integer from 0 - 2 to align text left, centre or right",
        "\t-p [\"png|svg\"] \"png\" or \"svg\" format",
        "\t-x [int] width of image in pixels",
        "\t-y [int] height of image in pixels",
        "\t-s [int] font size in pixels",
        "\t-k \"yes\" : embossed effect on font",
        "\t-e [string] : '/path/to/icon.png x y' - embed a png image at position\n\t(optional)",
        "\t-j [tl|bl|tr|br] : (default - br [bottom-right])",
        "\t-z [\"float float float\"] floating point RGB, quoted,\n\tspace delimited values for colour\n"
        "\t(mandatory!) eg: -z \"0.1 0.2 0.3\"",
        "\t-o [float] offset: floating point value from 0.0 to 1.0\n\tfor the gradient offset",
        "\t-a [int] angle: integer value from 0 to 20 for the gradient angle",
        "\t-d [/path/to/directory] destination directory: (default: $HOME)",
        "\t-b [string] font-style: accepted values are \"n\" (normal) [the default],\n"
        "\t\"b\" (bold), \"i\" (italic), \"o\" (bold-italic).",
        "\t-h : show this help and exit.",
    };
    for (const char *line : lines)
        printf("%s\n", line);
    finish_stdout();
}

// Creates the directory when its parent exists and checks that it is
// writable. The path is used whole: one the system cannot take is refused.
const char *prepare_output_directory(const char *directory)
{
    if (!directory)
        die("Failed to recognise directory\n");
    output_directory = directory;
    if (mkdir(output_directory.c_str(), 0755) == 0)
        output_created_directory(output_directory);
    if (access(output_directory.c_str(), W_OK) != 0)
        die("Failed to access directory %s\n", output_directory.c_str());
    return output_directory.c_str();
}

// Loaded before the output folder is prepared, so a picture that cannot be
// read, or is too large to decode, leaves nothing behind.
void load_picture(const std::string &path)
{
    long long width = 0, height = 0;
    if (png_declared_size(path.c_str(), width, height) && picture_too_large(width, height))
        die("Failed to access icon %s\n", path.c_str());
    picture_surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(picture_surface) != CAIRO_STATUS_SUCCESS)
        die("Failed to access icon %s\n", path.c_str());
}

// What the options come to once checked; nothing is on disk yet.
struct CheckedOptions {
    std::string picture_path;
    int picture_x = 0, picture_y = 0;
    int alignment = 0;
    int font_size = 0;
    PangoWeight weight = PANGO_WEIGHT_NORMAL;
    PangoStyle slant = PANGO_STYLE_NORMAL;
    float colour[3] = {0, 0, 0};
};

// The colours drawn with, derived from the one given.
struct WallpaperColours {
    float outer[3];   // the gradient's ends: the colour given
    float middle[3];  // its middle stop: lighter or darker by 0.3
    float emboss[3];  // the embossed copy of the label
    float grey;       // the label
};

// "path x y": the picture and where its top left corner goes.
void check_picture(const char *argument, CheckedOptions &checked)
{
    std::vector<std::string> words = split_words(argument);
    if (words.size() < 3)
        die("ERROR: path, x and y positions are required\n");
    checked.picture_path = words[0];
    if (access(checked.picture_path.c_str(), R_OK) != 0)
        die("Failed to access icon %s\n", checked.picture_path.c_str());
    checked.picture_x = to_int(words[1].c_str());
    checked.picture_y = to_int(words[2].c_str());
}

void check_colour(const char *colour, float c[3])
{
    if (strlen(colour) > 27)
        die("ERROR: colour argument too long\n");
    std::vector<std::string> channels = split_words(colour);
    if (channels.size() < 3)
        die("ERROR: less than 3 colour aguments!\n");
    for (int i = 0; i < 3; i++)
        c[i] = static_cast<float>(atof(channels[i].c_str()));
    for (int i = 0; i < 3; i++)
        if (!(c[i] >= 0.0f && c[i] <= 1.0f))
            die("Color values are out of range\n");
}

// Checks the options in this order, so the first fault is the one reported.
CheckedOptions check_options(const WallpaperOptions &o)
{
    CheckedOptions checked;
    if (o.picture)
        check_picture(o.picture, checked);

    checked.alignment = o.alignment < 0 || o.alignment > 2 ? 0 : o.alignment;

    if (strlen(o.label) > 36)
        die("\"%s\" is too long!\n", o.label);

    checked.font_size = o.font_size;
    if (checked.font_size == 20)
        checked.font_size = o.height > o.width ? o.width / 10 : o.height / 10;

    if (o.angle < 0 || o.angle > 20)
        die("%d is out of range. Must be 0 - 20 inclusive\n", o.angle);
    if (!(o.gradient_offset >= 0.0 && o.gradient_offset <= 1.0))
        die("%f is out of range. Must be 0.00 - 1.00 inclusive\n", o.gradient_offset);

    switch (o.font_style[0]) {
    case 'b': checked.weight = PANGO_WEIGHT_BOLD; break;
    case 'i': checked.slant = PANGO_STYLE_OBLIQUE; break;
    case 'o':
        checked.weight = PANGO_WEIGHT_BOLD;
        checked.slant = PANGO_STYLE_OBLIQUE;
        break;
    default: break;
    }

    check_colour(o.colour, checked.colour);
    return checked;
}

WallpaperColours derive_colours(const float c[3])
{
    bool light = false, bright = false;
    for (int i = 0; i < 3; i++) {
        light |= static_cast<double>(c[i]) > 0.701;
        bright |= c[i] > 0.5f;
    }
    WallpaperColours colours;
    for (int i = 0; i < 3; i++) {
        colours.outer[i] = c[i];
        colours.middle[i] = static_cast<float>(static_cast<double>(c[i]) + (light ? 0.3 : -0.3));
        colours.emboss[i] = (c[i] + colours.middle[i]) / 2.0f;
    }
    colours.grey = bright ? 0.1f : 0.9f;
    return colours;
}

// Loads the picture, prepares the folder and makes the surface; an SVG
// surface writes to the opened output as it is drawn. path is the file's.
cairo_surface_t *create_surface(const WallpaperOptions &o, const CheckedOptions &checked,
                                std::string &path)
{
    if (o.picture)
        load_picture(checked.picture_path);
    if (strcmp(o.format, "svg") == 0) {
        path = std::string(prepare_output_directory(o.directory)) + "/" + o.name + ".svg";
        if (!output_open(path))
            check_status(CAIRO_STATUS_WRITE_ERROR);
        return cairo_svg_surface_create_for_stream(output_write, nullptr, o.width, o.height);
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, o.width, o.height);
    path = std::string(prepare_output_directory(o.directory)) + "/" + o.name + ".png";
    return surface;
}

// The geometry is computed in 64 bits.
void paint_background(cairo_t *cr, const WallpaperOptions &o, const WallpaperColours &colours)
{
    long long w = o.width;
    const float *outer = colours.outer, *middle = colours.middle;
    cairo_rectangle(cr, 0, 0, o.width, o.height);
    cairo_pattern_t *gradient = cairo_pattern_create_linear(
        static_cast<double>(o.angle * w / 20), 0, static_cast<double>(w / 2), o.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0.1, outer[0], outer[1], outer[2]);
    cairo_pattern_add_color_stop_rgb(gradient, o.gradient_offset, middle[0], middle[1], middle[2]);
    cairo_pattern_add_color_stop_rgb(gradient, 0.9, outer[0], outer[1], outer[2]);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

// The label's text, font and wrapping, set on font and a new layout.
PangoLayout *create_label_layout(cairo_t *cr, const WallpaperOptions &o,
                                 const CheckedOptions &checked, PangoFontDescription *font)
{
    int size = checked.font_size;
    pango_font_description_set_family(font, o.font_family);
    pango_font_description_set_style(font, checked.slant);
    pango_font_description_set_weight(font, checked.weight);
    pango_font_description_set_absolute_size(
        font, clamp_to_int(size < 0 ? 0.0 : static_cast<double>(size) * PANGO_SCALE));

    long long w = o.width;
    PangoLayout *layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, clamp_to_int(static_cast<double>(9 * w / 20) * PANGO_SCALE));
    pango_layout_set_alignment(layout, static_cast<PangoAlignment>(checked.alignment));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, o.label, -1);
    return layout;
}

// The label at its corner, and its embossed copy when asked for.
void draw_label(cairo_t *cr, const WallpaperOptions &o, const CheckedOptions &checked,
                const WallpaperColours &colours)
{
    PangoFontDescription *font = pango_font_description_new();
    PangoLayout *layout = create_label_layout(cr, o, checked, font);

    long long w = o.width, h = o.height;
    long long ox = w / 2, oy = 4 * h / 7;
    if (strcmp(o.position, "tl") == 0) {
        ox = w / 6;
        oy = h / 6;
    } else if (strcmp(o.position, "bl") == 0) {
        ox = w / 6;
    } else if (strcmp(o.position, "tr") == 0) {
        oy = h / 6;
    }
    float x = static_cast<float>(ox), y = static_cast<float>(oy);

    float grey = colours.grey;
    cairo_move_to(cr, x, y);
    cairo_set_source_rgba(cr, grey, grey, grey, 0.55);
    pango_cairo_show_layout(cr, layout);
    if (strncmp(o.emboss, "yes", 3) == 0) {
        const float *e = colours.emboss;
        cairo_move_to(cr, x - 1.5, y - 1.2);
        cairo_set_source_rgba(cr, e[0], e[1], e[2], 0.65);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
    pango_font_description_free(font);
}

void paint_picture(cairo_t *cr, const CheckedOptions &checked)
{
    if (!picture_surface)
        return;
    cairo_set_source_surface(cr, picture_surface, checked.picture_x, checked.picture_y);
    cairo_paint(cr);
    cairo_show_page(cr);
}

// An SVG file is written when its surface is finished, a PNG one here.
void write_output(const WallpaperOptions &o, cairo_surface_t *surface, const std::string &path)
{
    if (strcmp(o.format, "svg") == 0) {
        cairo_surface_finish(surface);
        check_status(cairo_surface_status(surface));
    } else {
        if (!output_open(path))
            check_status(CAIRO_STATUS_WRITE_ERROR);
        check_status(cairo_surface_write_to_png_stream(surface, output_write, nullptr));
    }
    if (!output_commit())
        check_status(CAIRO_STATUS_WRITE_ERROR);
}

void render_wallpaper(const WallpaperOptions &o)
{
    CheckedOptions checked = check_options(o);
    WallpaperColours colours = derive_colours(checked.colour);

    std::string path;
    cairo_surface_t *surface = create_surface(o, checked, path);
    cairo_t *cr = cairo_create(surface);
    paint_background(cr, o, colours);
    draw_label(cr, o, checked, colours);
    check_status(cairo_surface_status(surface));
    paint_picture(cr, checked);
    check_status(cairo_status(cr));

    write_output(o, surface, path);
    if (picture_surface)
        cairo_surface_destroy(picture_surface);
    picture_surface = nullptr;
    cairo_surface_destroy(surface);
    cairo_destroy(cr);

    printf("image saved to %s\n", path.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    /* usage */
    if (argc < 2 || strcmp(argv[1], "-h") == 0)
        show_usage();

    /* options */
    WallpaperOptions o;
    o.directory = getenv("HOME");
    int opt;
    while ((opt = getopt(argc, argv, option_string)) != -1) {
        switch (opt) {
        case 'l': o.label = optarg; break;
        case 'n': o.name = optarg; break;
        case 'f': o.font_family = optarg; break;
        case 'p': o.format = optarg; break;
        case 'x': o.width = to_int(optarg); break;
        case 'y': o.height = to_int(optarg); break;
        case 'd': o.directory = optarg; break;
        case 'z': o.colour = optarg; break;
        case 'o': o.gradient_offset = atof(optarg); break;
        case 'a': o.angle = to_int(optarg); break;
        case 'i': o.alignment = to_int(optarg); break;
        case 'k': o.emboss = optarg; break;
        case 'j': o.position = optarg; break;
        case 's': o.font_size = to_int(optarg); break;
        case 'b': o.font_style = optarg; break;
        case 'e': o.picture = optarg; break;
        default: show_usage();
        }
    }
    if (!o.colour) {
        static const char msg[] = "You must have 3 floating point value arguments to \"-z\"\n";
        ssize_t n = write(STDERR_FILENO, msg, sizeof msg - 1);
        (void)n;
        show_usage();
    }

    /* render */
    render_wallpaper(o);
    finish_stdout();
}
