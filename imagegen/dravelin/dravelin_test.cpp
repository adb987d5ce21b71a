// End-to-end tests of dravelin on fixture PNGs made here and decoded here.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace imagegen_test;

namespace {

const std::string dravelin = DRAVELIN_PATH;

const std::string usage =
    "dravelin-0.1\n\n"
    "\tGenerate a PNG file overlayed from a source and overlay\n"
    "A 48x48 PNG output icon is generated\n\n"
    "Usage :\n"
    "dravelin [source path] [overlay path] [output path]\n"
    "\tvalid PNG paths are required\n";

// The case table is built before any temporary folder exists, so its strings carry {T} and each
// test puts in its own folder's path.
std::string fill(const std::string &s, const TempDir &t)
{
    return replace_all(s, "{T}", t.path());
}

const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};

// Fixtures every command-line case can use.
void make_fixtures(const TempDir &t)
{
    make_png(t / "src.png", 48, 48, true, [](int, int) { return red; });
    // The overlay is wholly transparent, so a successful run on these two gives a plain red icon.
    make_png(t / "ovl.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // This file exists and can be read, so it passes dravelin's access() check and fails only when
    // decoded as a PNG.
    write_file(t / "junk.png", "this is no PNG file, only text\n");
    // Compresses badly: its icon is larger than a small file-size limit.
    make_noise_png(t / "noise.png");
}

struct CommandCase {
    const char *title;
    std::vector<std::string> args;
    int status;
    std::string out, err;
    // Tells whether the file exists, not whether the run succeeded: the case cut short by the size
    // limit expects status 1 and a file.
    bool writes_output; // {T}/out.png exists afterwards
    long long file_size_limit = -1;
};

const std::string ok = "image saved to {T}/out.png\n";

// With too few arguments the message goes to standard error, the usage to standard output, and the
// status is 0. When both inputs are missing the source is named, because its access() check comes
// first. In the last case the noise icon outgrows the limit of 1000 after cairo has already
// created out.png, so the file is there although the run fails.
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

// gtest finds this by argument-dependent lookup, so it must stay in CommandCase's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.title;
}

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, Run)
{
    const CommandCase &c = GetParam();
    TempDir t;
    make_fixtures(t);
    std::vector<std::string> args;
    for (const std::string &a : c.args)
        args.push_back(fill(a, t));
    RunOptions opt;
    // The relative path -h is looked up from here, and make_fixtures creates no file of that name.
    opt.cwd = t.path();
    opt.file_size_limit = c.file_size_limit;
    RunResult r = run(dravelin, "dravelin", args, opt);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, fill(c.out, t));
    EXPECT_EQ(r.err, fill(c.err, t));
    EXPECT_EQ(exists(t / "out.png"), c.writes_output);
    // A file left by a failed run may be an incomplete PNG, so only a successful run's icon is
    // decoded.
    if (c.status == 0 && c.writes_output) {
        EXPECT_EQ(load_png(t / "out.png").width, 48);
    }
    // Holds for every case; it matters for the one whose fourth argument names this file.
    EXPECT_FALSE(exists(t / "more.png"));
}

// gtest allows no spaces or commas in test names, so titles go through title_name; the results
// must stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_cases),
                         [](const ::testing::TestParamInfo<CommandCase> &info) { return title_name(info.param.title); });

// Runs dravelin on two fixtures and decodes the icon.
Image overlay(const TempDir &t, const std::string &source, const std::string &over)
{
    // Each call writes the same out.png, so a second call in one test replaces the first icon. The
    // checks are EXPECT because gtest's ASSERT macros need a function returning void.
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
    // The default tolerance of 1 leaves room for rounding in alpha blending; tests without partial
    // alpha pass 0.
    expect_region(img, 0, 0, img.width, img.height, want, tolerance);
}

TEST(Pixels, OverlayBlendsByItsAlpha)
{
    TempDir t;
    make_png(t / "src.png", 48, 48, true, [](int x, int) { return x < 24 ? red : blue; });
    // Transparent, with a half-transparent green square and an opaque white one.
    auto over = [](int x, int y) {
        // Covers x 8 to 31 and so crosses the source's edge at 24: the blend is checked over both
        // red and blue.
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
        // Source-over with alpha 128 of 255; adding 127 rounds to nearest. Green over red gives
        // red (255 * 127 + 127) / 255 = 127 and green (255 * 128 + 127) / 255 = 128.
        auto mix = [](int a, int b) { return (a * 128 + b * 127 + 127) / 255; };
        return Rgba{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
    });
}

TEST(Pixels, NoScalingOnlyTheTopLeftCorner)
{
    TempDir t;
    // A 64x64 source with a colour per pixel and magenta beyond 48.
    auto source = [](int x, int y) {
        // Magenta in the icon would mean that the source was scaled down or shifted. Inside the
        // corner the largest channel is 47 * 5 = 235, so no colour wraps and each pixel tells its
        // own position.
        if (x >= 48 || y >= 48)
            return Rgba{255, 0, 255, 255};
        return Rgba{x * 5, y * 5, 100, 255};
    };
    make_png(t / "big.png", 64, 64, true, source);
    make_png(t / "small.png", 16, 16, true, [](int, int) { return white; });
    Image img = overlay(t, t / "big.png", t / "small.png");
    expect_pixels(img, [&](int x, int y) { return x < 16 && y < 16 ? white : source(x, y); }, 0);

    // A small source leaves the rest transparent.
    make_png(t / "clear.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    img = overlay(t, t / "small.png", t / "clear.png");
    expect_pixels(img, [&](int x, int y) { return x < 16 && y < 16 ? white : Rgba{0, 0, 0, 0}; }, 0);
}

TEST(Pixels, RgbInputs)
{
    TempDir t;
    make_png(t / "rgb_src.png", 48, 48, false, [](int x, int) { return x < 24 ? red : blue; });
    make_png(t / "clear.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // Were the fixture written with alpha, the test would pass without trying an RGB file, so it
    // stops here.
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
    TempDir t;
    make_fixtures(t);
    // These bytes are no PNG, so decoding the icon below also proves that they were replaced.
    write_file(t / "out.png", "old contents");
    overlay(t, t / "src.png", t / "ovl.png");
    expect_pixels(load_png(t / "out.png"), [](int, int) { return red; }, 0);

    // A failed run leaves the previous icon alone.
    std::string before = read_file(t / "out.png");
    // The overlay is decoded before cairo is asked to write the output, so this failure comes
    // before out.png is touched.
    RunResult r = run(dravelin, "dravelin", {t / "src.png", t / "junk.png", t / "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(t / "out.png"), before);
}

// Paths are used whole: one that only a cut would make valid is refused.
TEST(Output, OverLongPathsAreNotCut)
{
    TempDir t;
    make_fixtures(t);
    // Linux takes paths of at most 4095 bytes plus the terminating zero. The x goes one over; a
    // cut at 4095 would drop it and leave a path to the real src.png.
    std::string source = padded_path(t.path(), "src.png", 4095) + "x";
    RunResult r = run(dravelin, "dravelin", {source, t / "ovl.png", t / "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed to access image " + source + "\n");

    // Both inputs are good this time, so the run gets as far as writing, and the error is cairo's.
    // A cut path would have created cut.png.
    std::string output = padded_path(t.path(), "cut.png", 4095) + "x";
    r = run(dravelin, "dravelin", {t / "src.png", t / "ovl.png", output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cairo : error while writing to output stream\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(t / "cut.png"));
}

} // namespace
