// End-to-end tests of pixmerge on fixtures made here; the icons it writes
// are decoded with cairo. Runs on a private X server (pixmerge needs one).
#include <gtest/gtest.h>

#include "test_support.h"

using namespace imagegen_test;

namespace {

// Runs pixmerge as a child process on PNG fixtures built in a fresh folder per test, then judges
// it by exit status, captured output and the files left behind. Command-line behaviour is a table:
// each CommandCase goes through the one CommandLine test, which compares the folder before and
// after the run. The pixel tests go through merge, which runs the program and hands back the
// decoded icon for region checks. The remaining tests call run directly, because they need a umask
// or a memory limit in the child. Fixtures must be in place before the run, since "kept" means
// that the older output still has its exact bytes.
const std::string pixmerge = PIXMERGE_PATH;

const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255};
// Plain text, not a PNG, so load_png throws if pixmerge reports success but leaves this content in
// place.
const std::string old_icon = "an older icon";

// Fixtures for the command-line cases, and an older output to be replaced
// or kept.
void make_fixtures(const test_dir &t)
{
    make_png(t / "a.png", 48, 48, true, [](int, int) { return red; });
    make_png(t / "b.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    make_noise_png(t / "noise.png");
    write_file(t / "junk.png", "no picture in here\n");
    write_file(t / "out.png", old_icon);
    fs::create_directory(t / "dir");
    // Needs a.png to exist already. Both names share one inode, so comparing path strings cannot
    // show that they are the same file.
    fs::create_hard_link(t / "a.png", t / "hard.png");
    fs::create_symlink(t / "b.png", t / "soft.png");
}

// The state of out.png only: a case that writes elsewhere, such as dir/new.png, still expects
// kept.
enum class Out { created, kept, missing };

// One row of the table. "{T}" in args and out stands for the test's folder, which is not known
// until the test runs.
struct CommandCase {
    const char *title;
    std::vector<std::string> args;
    int status;
    std::string out;
    Out output; // what {T}/out.png is afterwards
    bool no_display = false;
    // In bytes; -1 sets no limit.
    long long file_size_limit = -1;
};

const std::string usage = "Usage: front-png back-png output-png\n";
const std::string created = "File {T}/out.png created.\n";

// The usage and created strings are copied in while the globals are initialised, so they must stay
// defined above this table. The last two fields have defaults; a row that sets the size limit must
// also spell out no_display before it.
const std::vector<CommandCase> command_cases = {
    {"no arguments", {}, 1, usage, Out::kept},
    {"one argument", {"{T}/a.png"}, 1, usage, Out::kept},
    {"two arguments", {"{T}/a.png", "{T}/b.png"}, 1, usage, Out::kept},
    {"three arguments", {"{T}/a.png", "{T}/b.png", "{T}/out.png"}, 0, created, Out::created},
    {"a fourth is ignored", {"{T}/a.png", "{T}/b.png", "{T}/out.png", "{T}/x.png"}, 0, created, Out::created},
    {"new output", {"{T}/a.png", "{T}/b.png", "{T}/dir/new.png"}, 0, "File {T}/dir/new.png created.\n",
     Out::kept},
    {"relative output", {"a.png", "b.png", "out.png"}, 0, "File out.png created.\n", Out::created},
    {"missing first", {"{T}/none.png", "{T}/b.png", "{T}/out.png"}, 1, "", Out::kept},
    {"missing second", {"{T}/a.png", "{T}/none.png", "{T}/out.png"}, 1, "", Out::kept},
    {"second not a picture", {"{T}/a.png", "{T}/junk.png", "{T}/out.png"}, 1,
     "Error loading one of the images\n", Out::kept},
    {"first not a picture", {"{T}/junk.png", "{T}/b.png", "{T}/out.png"}, 1,
     "Error loading one of the images\n", Out::kept},
    {"output is the first", {"{T}/a.png", "{T}/b.png", "{T}/a.png"}, 1,
     "Output {T}/a.png is one of the input images.\n", Out::kept},
    {"output is the second by another name", {"{T}/a.png", "{T}/b.png", "{T}/dir/../b.png"}, 1,
     "Output {T}/dir/../b.png is one of the input images.\n", Out::kept},
    {"output is a hard link to the first", {"{T}/a.png", "{T}/b.png", "{T}/hard.png"}, 1,
     "Output {T}/hard.png is one of the input images.\n", Out::kept},
    {"output is a link to the second", {"{T}/a.png", "{T}/b.png", "{T}/soft.png"}, 1,
     "Output {T}/soft.png is one of the input images.\n", Out::kept},
    {"output folder missing", {"{T}/a.png", "{T}/b.png", "{T}/no/out.png"}, 1,
     "OOPS.. {T}/no/out.png was not created.\n", Out::kept},
    {"output is a folder", {"{T}/a.png", "{T}/b.png", "{T}/dir"}, 1, "OOPS.. {T}/dir was not created.\n",
     Out::kept},
    {"write cut short", {"{T}/noise.png", "{T}/b.png", "{T}/out.png"}, 1,
     "OOPS.. {T}/out.png was not created.\n", Out::kept, false, 200},
    {"no display", {"{T}/a.png", "{T}/b.png", "{T}/out.png"}, 1, "", Out::kept, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.title;
}

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, Run)
{
    const CommandCase &c = GetParam();
    test_dir t;
    make_fixtures(t);
    // Read before the run, so that cases naming an input as the output can show its bytes did not
    // change.
    std::string a_before = file_contents(t / "a.png"), b_before = file_contents(t / "b.png");
    RunOptions opt;
    opt.file_size_limit = c.file_size_limit;
    if (c.no_display)
        opt.unset_env.push_back("DISPLAY");
    // run_in makes the test folder the working folder, which is what lets the relative case find
    // a.png. It fills "{T}" in the arguments only; the expected text is filled below.
    RunResult r = run_in(t, pixmerge, "pixmerge", c.args, opt);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, fill(c.out, t));
    // Without a display the wording on stderr is left open; every other case, refusals included,
    // must leave it empty.
    if (!c.no_display) {
        EXPECT_EQ(r.err, "");
    }
    switch (c.output) {
    case Out::created: {
        Image img = load_png(t / "out.png");
        EXPECT_EQ(img.width, 48);
        EXPECT_EQ(img.height, 48);
        break;
    }
    case Out::kept:
        EXPECT_EQ(file_contents(t / "out.png"), old_icon);
        break;
    case Out::missing:
        EXPECT_FALSE(exists(t / "out.png"));
        break;
    }
    EXPECT_EQ(file_contents(t / "a.png"), a_before);
    EXPECT_EQ(file_contents(t / "b.png"), b_before);
    // is_symlink does not follow the link, so this fails if the link itself was replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(t / "soft.png"));
    EXPECT_TRUE(fs::is_directory(t / "dir"));
    // Both folders are searched, because cases write their output into either one.
    for (const std::string &dir : {t.path(), t / "dir"})
        for (const std::string &name : list_dir(dir))
            EXPECT_EQ(name.find(".pixmerge"), std::string::npos) << "temporary file left: " << name;
}

// The title becomes the test name, "no arguments" giving no_arguments. Titles must therefore still
// differ once punctuation and spaces have turned into '_'.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_cases),
                         case_name<CommandCase>);

// Each call overwrites icon.png, but the returned Image holds its own pixels and outlives that.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Image merge(const test_dir &t, const std::string &first, const std::string &second)
{
    std::string out = t / "icon.png";
    RunResult r = run(pixmerge, "pixmerge", {first, second, out});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "File " + out + " created.\n");
    Image img = load_png(out);
    EXPECT_EQ(img.width, 48);
    EXPECT_EQ(img.height, 48);
    return img;
}

// The second picture lies over the first by its alpha; the output has alpha
// exactly when the first picture has.
TEST(Pixels, SecondOverFirstByAlpha)
{
    test_dir t;
    auto over = [](int x, int y) {
        if (x < 24 && y < 24)
            return Rgba{0, 255, 0, 128};
        if (x >= 24 && y >= 24)
            return white;
        return Rgba{0, 0, 0, 0};
    };
    make_png(t / "rgb.png", 48, 48, false, [](int, int) { return blue; });
    make_png(t / "rgba.png", 48, 48, true, [](int x, int) { return x < 24 ? red : Rgba{0, 0, 0, 0}; });
    make_png(t / "over.png", 48, 48, true, over);

    Image img = merge(t, t / "rgb.png", t / "over.png");
    EXPECT_FALSE(img.has_alpha) << "RGB first picture gives an RGB icon";
    // Green at alpha 128 over blue: green 255*128/255 = 128, blue 255*127/255 = 127. Regions stop
    // at 22 and resume at 26, so blending across the edges at 24 is not judged.
    expect_region(img, 0, 0, 22, 22, [](int, int) { return Rgba{0, 128, 127, 255}; });
    expect_region(img, 26, 26, 48, 48, [](int, int) { return white; });
    expect_region(img, 26, 0, 48, 22, [](int, int) { return blue; });
    expect_region(img, 0, 26, 22, 48, [](int, int) { return blue; });

    img = merge(t, t / "rgba.png", t / "over.png");
    EXPECT_TRUE(img.has_alpha) << "RGBA first picture gives an RGBA icon";
    expect_region(img, 0, 0, 22, 22, [](int, int) { return Rgba{127, 128, 0, 255}; });
    expect_region(img, 0, 26, 22, 48, [](int, int) { return red; });
    // Tolerance 0: where both pictures are clear, even an alpha of 1 fails.
    expect_region(img, 26, 0, 48, 22, [](int, int) { return Rgba{0, 0, 0, 0}; }, 0);
    expect_region(img, 26, 26, 48, 48, [](int, int) { return white; });

    // A second picture without alpha covers the first wholly.
    make_png(t / "opaque.png", 48, 48, false, [](int, int) { return green; });
    img = merge(t, t / "rgba.png", t / "opaque.png");
    expect_region(img, 0, 0, 48, 48, [](int, int) { return green; });
}

// Pictures of other sizes are scaled to 48x48, whatever their aspect.
TEST(Pixels, ScaledTo48)
{
    test_dir t;
    make_png(t / "clear.png", 48, 48, true, [](int, int) { return Rgba{0, 0, 0, 0}; });
    // The colour edge at 16 of 32 lands at 16*48/32 = 24.
    make_png(t / "small.png", 32, 32, true, [](int x, int) { return x < 16 ? red : blue; });
    Image img = merge(t, t / "small.png", t / "clear.png");
    expect_region(img, 0, 0, 22, 48, [](int, int) { return red; });
    expect_region(img, 26, 0, 48, 48, [](int, int) { return blue; });

    // 100x50: left half red, right half blue, lower half green.
    make_png(t / "wide.png", 100, 50, true, [](int x, int y) { return y >= 25 ? green : x < 50 ? red : blue; });
    img = merge(t, t / "wide.png", t / "clear.png");
    // Each axis scales on its own: 50 of 100 across and 25 of 50 down both land on 24. A fit that
    // kept the aspect would fill only 48x24 and fail these regions.
    expect_region(img, 0, 0, 22, 22, [](int, int) { return red; });
    expect_region(img, 26, 0, 48, 22, [](int, int) { return blue; });
    expect_region(img, 0, 26, 48, 48, [](int, int) { return green; });

    // The second picture is scaled too.
    make_png(t / "tiny.png", 8, 8, false, [](int, int) { return white; });
    img = merge(t, t / "wide.png", t / "tiny.png");
    // Unscaled, the 8x8 picture would leave most of the icon red, blue and green.
    expect_region(img, 0, 0, 48, 48, [](int, int) { return white; });
}

TEST(Output, ModeFollowsUmask)
{
    test_dir t;
    make_fixtures(t);
    RunOptions opt;
    opt.umask_value = 027;
    RunResult r = run(pixmerge, "pixmerge", {t / "a.png", t / "b.png", t / "out.png"}, opt);
    // ASSERT, since the mode of out.png says nothing if the run failed and left the older file.
    ASSERT_EQ(r.status, 0) << r.out;
    struct stat st;
    ASSERT_EQ(stat((t / "out.png").c_str(), &st), 0);
    // 0666 with the bits of 027 cleared is 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Pictures over 100 megapixels are refused from their header, first or
// second, in any format, before they are decoded: little memory, little
// time, and the older icon stays.
TEST(Limits, HugePicturesAreRefusedBeforeDecoding)
{
    test_dir t;
    make_fixtures(t);
    // 10000 * 10001 is 100,010,000 pixels, just past the limit, and that file holds all its rows,
    // so only its size can get it refused. The 32767 square declares over a billion pixels but
    // holds two rows.
    const std::vector<std::pair<const char *, std::function<void(const std::string &)>>> cases = {
        {"one row over 100 megapixels", [](const std::string &p) { make_declared_png(p, 10000, 10001, 10001); }},
        {"a header of 32767 by 32767", [](const std::string &p) { make_declared_png(p, 32767, 32767, 2); }},
        {"a PGM header of 20000 by 20000", [](const std::string &p) { write_file(p, "P5\n20000 20000\n255\n\0\0\0\0"); }},
    };
    for (const auto &[title, make] : cases) {
        // The name has no extension, so it gives no hint of the format.
        make(t / "huge");
        for (bool first : {true, false}) {
            SCOPED_TRACE(std::string(title) + (first ? ", first" : ", second"));
            write_file(t / "out.png", old_icon);
            RunOptions opt;
            opt.address_space_limit = limited_address_space;
            RunResult r = run(pixmerge, "pixmerge",
                              {first ? t / "huge" : t / "a.png", first ? t / "b.png" : t / "huge", t / "out.png"}, opt);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "Error loading one of the images\n");
            EXPECT_EQ(file_contents(t / "out.png"), old_icon);
            // The address-space limit alone would not catch every decode: 10000 by 10001 at four
            // bytes a pixel is about 400 MB, well inside 2 GiB, but far over the 100 MiB allowed
            // here.
            expect_refused_cheaply(r);
        }
    }
}

} // namespace
