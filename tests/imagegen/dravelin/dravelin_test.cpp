// End-to-end tests of dravelin on fixture PNGs made here and decoded here.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>

#include "test_support.h"

using namespace imagegen_test;

namespace {

const std::string dravelin = DRAVELIN_PATH;

// Expected on stdout when arguments are missing, while the line "3 arguments required" goes to
// stderr. The text is compared whole, so any change to the program's help must be made here too.
const std::string usage =
    "dravelin-0.1\n\n"
    "\tGenerate a PNG file overlayed from a source and overlay\n"
    "A 48x48 PNG output icon is generated\n\n"
    "Usage :\n"
    "dravelin [source path] [overlay path] [output path]\n"
    "\tvalid PNG paths are required\n";

// Channels stand in the order red, green, blue, alpha, each from 0 to 255.
const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};

// Fixtures every command-line case can use.
void make_fixtures(const test_dir &t)
{
    // Opaque red under a fully transparent overlay gives a plain red icon, which the test of
    // existing output relies on.
    make_png(t / "src.png", 48, 48, true, [](int, int) { return red; });
    make_png(t / "ovl.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // Readable but not an image, so it reaches the decoder, unlike the paths in the table that do
    // not exist.
    write_file(t / "junk.png", "this is no PNG file, only text\n");
    // Compresses badly: its icon is larger than a small file-size limit.
    make_noise_png(t / "noise.png");
}

// One run of the program and all it must leave behind. {T} in the texts stands for the test's
// folder, whose name is known only at run time.
struct CommandCase {
    const char *title;
    std::vector<std::string> args;
    int status;
    std::string out, err;
    // True does not mean success: the run that is cut short exits with 1 and still leaves a file.
    bool writes_output; // {T}/out.png exists afterwards
    // Most bytes a file may grow to during the run. Only the last row sets it, to 1000, which the
    // icon made from noise.png exceeds.
    long long file_size_limit = -1;
};

// Constants at this level are initialised from top to bottom, and the table below copies this one
// and usage, so both must stand above it.
const std::string ok = "image saved to {T}/out.png\n";

// Too few arguments still exit with 0, while a picture that cannot be read or an output that
// cannot be written gives 1 and an empty stdout. When both inputs are bad, the message names the
// source, which pins the order in which they are read.
const std::vector<CommandCase> command_cases = {
    {"no arguments", {}, 0, usage, "3 arguments required\n\n", false},
    {"one argument", {"{T}/src.png"}, 0, usage, "3 arguments required\n\n", false},
    {"two arguments", {"{T}/src.png", "{T}/ovl.png"}, 0, usage, "3 arguments required\n\n", false},
    {"three arguments", {"{T}/src.png", "{T}/ovl.png", "{T}/out.png"}, 0, ok, "", true},
    {"a fourth is ignored", {"{T}/src.png", "{T}/ovl.png", "{T}/out.png", "{T}/more.png"}, 0, ok, "", true},
    {"options are paths", {"-h", "{T}/ovl.png", "{T}/out.png"}, 1, "", "Failed to access image -h\n", false},
    {"missing source", {"{T}/none.png", "{T}/ovl.png", "{T}/out.png"}, 1, "",
     "Failed to access image {T}/none.png\n", false},
    {"both missing, source reported", {"{T}/none.png", "{T}/nada.png", "{T}/out.png"}, 1, "",
     "Failed to access image {T}/none.png\n", false},
    {"missing overlay", {"{T}/src.png", "{T}/nada.png", "{T}/out.png"}, 1, "",
     "Failed to access image {T}/nada.png\n", false},
    {"source not a PNG", {"{T}/junk.png", "{T}/ovl.png", "{T}/out.png"}, 1, "",
     "Failed to access image {T}/junk.png\n", false},
    {"overlay not a PNG", {"{T}/src.png", "{T}/junk.png", "{T}/out.png"}, 1, "",
     "Failed to access image {T}/junk.png\n", false},
    {"output folder missing", {"{T}/src.png", "{T}/ovl.png", "{T}/no/out.png"}, 1, "",
     "Cairo : error while writing to output stream\n", false},
    {"output is a folder", {"{T}/src.png", "{T}/ovl.png", "{T}"}, 1, "",
     "Cairo : error while writing to output stream\n", false},
    {"write cut short", {"{T}/noise.png", "{T}/ovl.png", "{T}/out.png"}, 1, "",
     "Cairo : error while writing to output stream\n", true, 1000},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.title;
}

// Holds no state; it only ties the parameter type to the test below.
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Each row gets a folder and fixtures of its own, so an out.png found afterwards can only come
// from this run.
TEST_P(CommandLine, Run)
{
    const CommandCase &c = GetParam();
    test_dir t;
    make_fixtures(t);
    RunOptions opt;
    opt.file_size_limit = c.file_size_limit;
    RunResult r = run_in(t, dravelin, "dravelin", c.args, opt);
    EXPECT_EQ(r.status, c.status);
    // The table's texts still contain {T}, so fill has to put in this run's folder before they are
    // compared.
    EXPECT_EQ(r.out, fill(c.out, t));
    EXPECT_EQ(r.err, fill(c.err, t));
    EXPECT_EQ(exists(t / "out.png"), c.writes_output);
    // Decoded only after a successful run, because the cut-short row leaves an out.png that is
    // incomplete.
    if (c.status == 0 && c.writes_output) {
        EXPECT_EQ(load_png(t / "out.png").width, 48);
    }
    // A fourth argument must be ignored, not taken as another output.
    EXPECT_FALSE(exists(t / "more.png"));
}

// GoogleTest allows only letters, digits and underscores in a parameter's name. Titles such as
// "both missing, source reported" break that, hence the naming function.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_cases),
                         case_name<CommandCase>);

// Runs dravelin on two fixtures and decodes the icon.
Image overlay(const test_dir &t, const std::string &source, const std::string &over)
{
    // EXPECT is used here because ASSERT works only in functions returning void, and this one
    // returns the image. A failed run is therefore recorded and the function goes on to load the
    // output.
    RunResult r = run(dravelin, "dravelin", {source, over, t / "out.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "image saved to " + (t / "out.png") + "\n");
    Image img = load_png(t / "out.png");
    EXPECT_EQ(img.width, 48);
    EXPECT_EQ(img.height, 48);
    return img;
}

// Checks every pixel against want(x, y).
void expect_pixels(const Image &img, const std::function<Rgba(int, int)> &want, int tolerance = 1)
{
    // The default tolerance of 1 leaves room for rounding when colours are blended. Tests whose
    // pixels are copied unblended pass 0.
    expect_region(img, 0, 0, img.width, img.height, want, tolerance);
}

TEST(Pixels, OverlayBlendsByItsAlpha)
{
    test_dir t;
    make_png(t / "src.png", 48, 48, true, [](int x, int) { return x < 24 ? red : blue; });
    // Transparent, with a half-transparent green square and an opaque white one.
    auto over = [](int x, int y) {
        // Spans x from 8 to 31 and so crosses the border at 24, which blends the green over red as
        // well as over blue.
        if (x >= 8 && x < 32 && y >= 8 && y < 20)
            return Rgba{0, 255, 0, 128};
        if (x >= 30 && y >= 30)
            return white;
        return Rgba{0, 0, 0, 0};
    };
    make_png(t / "ovl.png", 48, 48, true, over);
    Image img = overlay(t, t / "src.png", t / "ovl.png");
    expect_pixels(img, [&](int x, int y) {
        Rgba under = x < 24 ? red : blue, top = over(x, y);
        if (top.a == 0)
            return under;
        if (top.a == 255)
            return top;
        // Adding 127 before the division rounds to the nearest value. Green over red gives red (0
        // * 128 + 255 * 127 + 127) / 255 = 127 and green (255 * 128 + 0 * 127 + 127) / 255 = 128.
        auto mix = [](int a, int b) { return (a * 128 + b * 127 + 127) / 255; };
        // The source is opaque everywhere, so the result stays opaque whatever the overlay's
        // alpha.
        return Rgba{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
    });
}

TEST(Pixels, NoScalingOnlyTheTopLeftCorner)
{
    test_dir t;
    // A 64x64 source with a colour per pixel and magenta beyond 48.
    auto source = [](int x, int y) {
        // Scaling 64 pixels down to 48 would bring magenta into the icon.
        if (x >= 48 || y >= 48)
            return Rgba{255, 0, 255, 255};
        // The largest value in the corner is 47 * 5 = 235, which fits a byte. Neighbouring pixels
        // differ by 5, so with tolerance 0 a shift by a single pixel is caught.
        return Rgba{x * 5, y * 5, 100, 255};
    };
    make_png(t / "big.png", 64, 64, true, source);
    make_png(t / "small.png", 16, 16, true, [](int, int) { return white; });
    Image img = overlay(t, t / "big.png", t / "small.png");
    // The small overlay must cover exactly its own 16 by 16 pixels at the top left, neither
    // stretched nor centred.
    expect_pixels(img, [&](int x, int y) { return x < 16 && y < 16 ? white : source(x, y); }, 0);

    // A small source leaves the rest transparent.
    make_png(t / "clear.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    img = overlay(t, t / "small.png", t / "clear.png");
    expect_pixels(img, [&](int x, int y) { return x < 16 && y < 16 ? white : Rgba{0, 0, 0, 0}; }, 0);
}

TEST(Pixels, RgbInputs)
{
    test_dir t;
    make_png(t / "rgb_src.png", 48, 48, false, [](int x, int) { return x < 24 ? red : blue; });
    make_png(t / "clear.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // Makes sure the fixture really lacks an alpha channel; otherwise the test would pass without
    // trying RGB input.
    ASSERT_FALSE(load_png(t / "rgb_src.png").has_alpha);
    Image img = overlay(t, t / "rgb_src.png", t / "clear.png");
    expect_pixels(img, [](int x, int) { return x < 24 ? red : blue; }, 0);

    // An overlay without alpha covers the source wholly.
    make_png(t / "rgb_ovl.png", 48, 48, false, [](int, int) { return white; });
    img = overlay(t, t / "rgb_src.png", t / "rgb_ovl.png");
    expect_pixels(img, [](int, int) { return white; }, 0);
}

TEST(Output, ExistingOutputReplacedOrKept)
{
    test_dir t;
    make_fixtures(t);
    // Not a PNG, so decoding the icon afterwards shows that the old bytes were replaced.
    write_file(t / "out.png", "old contents");
    overlay(t, t / "src.png", t / "ovl.png");
    expect_pixels(load_png(t / "out.png"), [](int, int) { return red; }, 0);

    // A failed run leaves the previous icon alone.
    std::string before = file_contents(t / "out.png");
    // The source is good and only the overlay is bad, so the run fails after one picture has been
    // read and must still not have touched the output.
    RunResult r = run(dravelin, "dravelin", {t / "src.png", t / "junk.png", t / "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(file_contents(t / "out.png"), before);
}

// Paths are used whole: one that only a cut would make valid is refused.
TEST(Output, OverLongPathsAreNotCut)
{
    test_dir t;
    make_fixtures(t);
    // With 4095 characters before it, the added "x" is the first one that a 4096-byte buffer with
    // its terminating zero could not hold. Such a cut would leave a valid path to src.png, and the
    // run would wrongly succeed.
    std::string source = padded_path(t.path(), "src.png", 4095) + "x";
    RunResult r = run(dravelin, "dravelin", {source, t / "ovl.png", t / "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed to access image " + source + "\n");

    // The same trap for the output: a cut path would create cut.png, which the last check looks
    // for.
    std::string output = padded_path(t.path(), "cut.png", 4095) + "x";
    r = run(dravelin, "dravelin", {t / "src.png", t / "ovl.png", output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cairo : error while writing to output stream\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(t / "cut.png"));
}

/* ---------- every kind of PNG, and pictures too large ---------- */

struct PngKind {
    // The type is one of libpng's PNG_COLOR_TYPE values, and the depth counts bits per channel, or
    // per index for palette pictures.
    int colour_type, bit_depth;
    bool transparency; // a tRNS chunk
    bool interlaced;
    uint32_t width, height;
};

// Names a kind in failure messages, for example "type 3 depth 4 tRNS interlaced 70x60".
std::string describe(const PngKind &k)
{
    return "type " + std::to_string(k.colour_type) + " depth " + std::to_string(k.bit_depth) +
           (k.transparency ? " tRNS" : "") + (k.interlaced ? " interlaced" : "") + " " +
           std::to_string(k.width) + "x" + std::to_string(k.height);
}

// Turns neighbouring numbers into unrelated ones. It has no state and no random seed, so each run
// writes the same pictures and a failure can be repeated. The multiplications rely on unsigned
// overflow wrapping round.
uint32_t mix_bits(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    return v ^ v >> 16;
}

// Writes a picture of that kind with libpng: noise, with pixels of value 0
// (the transparent colour, when there is one) scattered through it.
void write_kind(const std::string &path, const PngKind &k)
{
    int channels = k.colour_type == PNG_COLOR_TYPE_GRAY || k.colour_type == PNG_COLOR_TYPE_PALETTE ? 1
                   : k.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA                                   ? 2
                   : k.colour_type == PNG_COLOR_TYPE_RGB                                          ? 3
                                                                                                  : 4;
    size_t pixel_bits = static_cast<size_t>(channels * k.bit_depth);
    // Rounded up to whole bytes, as PNG packs small pixels: 70 pixels of 1 bit need (70 + 7) / 8 =
    // 9 bytes.
    size_t row_bytes = (k.width * pixel_bits + 7) / 8;
    std::vector<std::vector<png_byte>> rows(k.height, std::vector<png_byte>(row_bytes));
    for (uint32_t y = 0; y < k.height; y++)
        for (size_t i = 0; i < row_bytes; i++) {
            // All bytes of a pixel must share one decision, or few pixels would be zero in every
            // channel and match the transparent colour. RGB at 16 bits has 6 bytes a pixel, so
            // bytes 0 to 5 all give pixel 0. Below 8 bits, the pixels packed in one byte become
            // zero together.
            size_t pixel = pixel_bits >= 8 ? i / (pixel_bits / 8) : i;
            bool zero = mix_bits(y * 7919u + static_cast<uint32_t>(pixel)) % 4 == 0;
            rows[y][i] = zero ? 0 : static_cast<png_byte>(mix_bits(y * 104729u + static_cast<uint32_t>(i)));
        }
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    // Depth 4 gives 16 entries, so no index in the noise lies outside the palette. The cap matters
    // for 16-bit kinds, which also build these lists but do not use them.
    int entries = std::min(256, 1 << k.bit_depth);
    for (int i = 0; i < entries; i++) {
        uint32_t h = mix_bits(static_cast<uint32_t>(i) + 1);
        palette.push_back({static_cast<png_byte>(h), static_cast<png_byte>(h >> 8), static_cast<png_byte>(h >> 16)});
        // Cycles through transparent, opaque and a mixed value. Entry 0 is transparent, so the
        // zero pixels scattered through a palette picture vanish as well.
        alphas.push_back(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : static_cast<png_byte>(h >> 24));
    }
    // Zero in every channel, the colour of the zero pixels above.
    png_color_16 transparent{};

    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to here, so this branch has to release the writer
    // and close the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        FAIL() << "libpng could not write " << describe(k);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, k.width, k.height, k.bit_depth, k.colour_type,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (k.colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), entries);
    if (k.transparency) {
        // A palette picture carries one alpha for each entry. Grey and RGB pictures name a single
        // colour, and the pixels equal to it become transparent.
        if (k.colour_type == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, alphas.data(), entries, nullptr);
        else
            png_set_tRNS(png, info, nullptr, 1, &transparent);
    }
    std::vector<png_bytep> pointers;
    // These point into rows, which must therefore stay unchanged until png_write_png has finished.
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// The icon made by decoding both pictures whole with cairo, painted as
// dravelin paints them; false when cairo cannot read one.
bool whole_decode_icon(const std::string &source, const std::string &over, const std::string &out)
{
    // A new image surface starts fully transparent, so whatever neither picture covers stays so.
    cairo_surface_t *canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t *cr = cairo_create(canvas);
    // Hides the string of the same name within this function. It gathers failures instead of
    // returning early, so every surface is still destroyed.
    bool ok = true;
    // The order matters: the overlay is painted second, on top of the source.
    for (const std::string &path : {source, over}) {
        cairo_surface_t *picture = cairo_image_surface_create_from_png(path.c_str());
        ok = ok && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(picture);
    }
    // After a failed read the flag stops this from running, so no reference icon is written.
    ok = ok && cairo_surface_write_to_png(canvas, out.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
    return ok;
}

// dravelin keeps only the corner it shows; the icon must be the one a
// whole decode gives, pixel for pixel, for every colour type, bit depth,
// transparency and interlacing.
TEST(Pixels, CornerOfEveryKindOfPng)
{
    test_dir t;
    make_png(t / "clear.png", 1, 1, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // Larger than the icon both ways, narrower, flatter, smaller both ways, and exactly its size.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{70, 60}, {30, 100}, {100, 20}, {20, 20}, {48, 48}};
    // These are the depths that PNG allows for each colour type.
    const std::vector<std::pair<int, std::vector<int>>> types = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_RGB, {8, 16}},           {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
    };
    // Moves on only for kinds that are tested, handing out the five sizes in turn. A kind
    // therefore meets one size, not all five: the first is 70x60, the second 30x100.
    size_t n = 0;
    for (const auto &[type, depths] : types)
        for (int depth : depths)
            for (bool transparency : {false, true})
                for (bool interlaced : {false, true}) {
                    // PNG forbids a tRNS chunk in types that already have an alpha channel.
                    if (transparency && (type & PNG_COLOR_MASK_ALPHA))
                        continue;
                    auto [w, h] = sizes[n++ % sizes.size()];
                    PngKind k{type, depth, transparency, interlaced, w, h};
                    SCOPED_TRACE(describe(k));
                    write_kind(t / "kind.png", k);
                    ASSERT_TRUE(whole_decode_icon(t / "kind.png", t / "clear.png", t / "want.png"));
                    RunResult r = run(dravelin, "dravelin", {t / "kind.png", t / "clear.png", t / "out.png"});
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(r.err, "");
                    Image want = load_png(t / "want.png"), got = load_png(t / "out.png");
                    // No tolerance: both icons come from the same pixels, so even a difference in
                    // rounding counts.
                    expect_region(got, 0, 0, 48, 48, [&](int x, int y) { return want.at(x, y); }, 0);
                }
}

// A file damaged below the corner is refused, as a whole decode refuses it.
TEST(Pixels, DamageBelowTheCornerIsRefused)
{
    test_dir t;
    make_png(t / "clear.png", 1, 1, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // The corner takes only the first 48 of 400 rows, so the damage below lies well past
    // everything the icon shows.
    write_kind(t / "tall.png", {PNG_COLOR_TYPE_RGB, 8, false, false, 64, 400});
    std::string whole = file_contents(t / "tall.png");
    std::string crc = whole;
    // The file ends with the 12 bytes of IEND, preceded by the 4 checksum bytes of the last IDAT.
    // Going back 40 lands in that chunk's data, and the flipped bits no longer match its checksum.
    crc[crc.size() - 40] ^= 0x55; // inside the last IDAT chunk
    // Cutting 12 bytes removes exactly the IEND chunk, its length, type and checksum of 4 bytes
    // each, and leaves all pixel data in place.
    const std::vector<std::pair<const char *, std::string>> damaged = {
        {"cut at three quarters", whole.substr(0, whole.size() * 3 / 4)},
        {"without its end", whole.substr(0, whole.size() - 12)},
        {"bad checksum near the end", crc},
    };
    for (const auto &[title, data] : damaged) {
        SCOPED_TRACE(title);
        write_file(t / "bad.png", data);
        // Confirms that cairo refuses the file too, which is the behaviour the program is held to.
        ASSERT_FALSE(whole_decode_icon(t / "bad.png", t / "clear.png", t / "want.png"));
        RunResult r = run(dravelin, "dravelin", {t / "bad.png", t / "clear.png", t / "out.png"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Failed to access image " + (t / "bad.png") + "\n");
        EXPECT_FALSE(exists(t / "out.png"));
    }
}

// Pictures over 100 megapixels, or wider or taller than cairo takes, are
// refused from their header, as source or as overlay, before the output is
// touched.
TEST(Limits, HugePicturesAreRefusedBeforeDecoding)
{
    // Rows is passed apart from height, so a header can announce far more than the file holds.
    struct Huge {
        const char *title;
        uint32_t width, height, rows;
    };
    // Each row breaks a different limit. 10000 * 10001 is 100,010,000 pixels, just over. 32767 is
    // the longest side cairo takes, so the second fails on its area alone. 40000 by 10 has a small
    // area and fails on its width.
    const Huge cases[] = {
        {"one row over 100 megapixels", 10000, 10001, 10001},
        {"a header of 32767 by 32767", 32767, 32767, 2},
        {"wider than cairo takes", 40000, 10, 10},
    };
    test_dir t;
    make_fixtures(t);
    for (const Huge &c : cases) {
        make_declared_png(t / "huge.png", c.width, c.height, c.rows);
        for (bool as_source : {true, false}) {
            SCOPED_TRACE(std::string(c.title) + (as_source ? ", source" : ", overlay"));
            // Written afresh for each run, so a run that damaged it cannot affect the next.
            write_file(t / "out.png", "older icon");
            RunOptions opt;
            opt.address_space_limit = limited_address_space;
            RunResult r = run(dravelin, "dravelin",
                              {as_source ? t / "huge.png" : t / "src.png", as_source ? t / "ovl.png" : t / "huge.png",
                               t / "out.png"},
                              opt);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "Failed to access image " + (t / "huge.png") + "\n");
            EXPECT_EQ(file_contents(t / "out.png"), "older icon");
            expect_refused_cheaply(r);
        }
    }
}

// A picture of exactly 100 megapixels is taken, and only its corner is
// held: far less memory than the 400 MB of the whole.
TEST(Limits, PictureAtTheLimitIsHeldOnlyWhereItShows)
{
    test_dir t;
    make_fixtures(t);
    // 10000 * 10000 is exactly 100,000,000 pixels. Together with the refused picture one row
    // taller, this pins the limit from both sides.
    make_declared_png(t / "big.png", 10000, 10000, 10000);
    RunOptions opt;
    opt.address_space_limit = limited_address_space;
    RunResult r = run(dravelin, "dravelin", {t / "big.png", t / "ovl.png", t / "out.png"}, opt);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.max_rss_kb, small_memory_kb);
    // The overlay from make_fixtures is transparent, so the big picture's opaque black must show
    // unchanged.
    expect_pixels(load_png(t / "out.png"), [](int, int) { return Rgba{0, 0, 0, 255}; }, 0);
}

} // namespace
