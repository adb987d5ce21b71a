// End-to-end tests of ovitra: command lines, the PNG pixels it writes and
// the SVG documents, decoded and rasterised independently of the program.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"

using namespace imagegen_test;

namespace {

// Runs the ovitra program as a separate process and judges it by its exit status, both output
// streams, the files it leaves, and the decoded pixels or parsed SVG. Tables of cases cover the
// command line and the failures. For the drawing tests, render_png and render_svg append their own
// file name and folder to the arguments and hand back an Image or SvgDoc, which is compared with
// colours and positions worked out here. Effects such as the label are isolated by rendering the
// same picture with and without them. Each test creates its own test_dir, so no output is shared
// between tests.
const std::string ovitra = OVITRA_PATH;

// Compared byte for byte with standard output, so tabs, line breaks and blanks count: a change to
// the program's help needs the same change here.
const std::string usage =
    "ovitra-0.8\n\n"
    "\tGenerate SVG or PNG Linux wallpapers. SVG is default.\n\n"
    "Usage :\n"
    "ovitra [-l, -n, -f, -p, -s, -x, -y, -r, -d, -j, -k, -z, -o, -a, -b, -h, -e]\n"
    "\t-n [string] image file name\n"
    "\t-l [string] label for an image, up to 36 chars\n"
    "\t-f [string] a TTF font family\n"
    "\t-i [\"0|1|2\"] integer from 0 - 2 to align text left, centre or right\n"
    "\t-p [\"png|svg\"] \"png\" or \"svg\" format\n"
    "\t-x [int] width of image in pixels\n"
    "\t-y [int] height of image in pixels\n"
    "\t-s [int] font size in pixels\n"
    "\t-k \"yes\" : embossed effect on font\n"
    "\t-e [string] : '/path/to/icon.png x y' - embed a png image at position\n\t(optional)\n"
    "\t-j [tl|bl|tr|br] : (default - br [bottom-right])\n"
    "\t-z [\"float float float\"] floating point RGB, quoted,\n\tspace delimited values for colour\n"
    "\t(mandatory!) eg: -z \"0.1 0.2 0.3\"\n"
    "\t-o [float] offset: floating point value from 0.0 to 1.0\n\tfor the gradient offset\n"
    "\t-a [int] angle: integer value from 0 to 20 for the gradient angle\n"
    "\t-d [/path/to/directory] destination directory: (default: $HOME)\n"
    "\t-b [string] font-style: accepted values are \"n\" (normal) [the default],\n"
    "\t\"b\" (bold), \"i\" (italic), \"o\" (bold-italic).\n"
    "\t-h : show this help and exit.\n";

/* ---------- command lines ---------- */

struct CommandCase {
    const char *title;
    std::vector<std::string> args; // {FIX} is a folder with fixtures
    // Printing the help counts as success even after an unknown option or a missing -z, so those
    // cases expect 0. A value that is refused gives 1.
    int status;
    std::string out; // {USAGE} and {HOME} are filled in
    std::string err;
    // An empty list means the run must leave the home folder empty, which is what the help and
    // error cases expect.
    std::vector<std::string> files; // what the home folder holds afterwards
    // False removes HOME from the environment. It stands last with a default so that only the few
    // cases that need it have to name it.
    bool home_set = true;
};

// The label limit counts bytes: 36 is the longest accepted and 37 the shortest refused.
const std::string long36(36, 'x');
const std::string long37(37, 'x');
// Joins n copies of s, and gives an empty string when n is 0 or less. Used to build labels whose
// byte and character counts differ: 18 copies of a two-byte letter make 36 bytes but only 18
// characters, so adding one more byte goes over the limit.
std::string repeat(const std::string &s, int n)
{
    std::string r;
    while (n-- > 0)
        r += s;
    return r;
}

// Limits are tested in pairs on both sides, such as a colour of 27 bytes accepted and one of 28
// refused. The group on the order of the checks gives two bad values at once and expects only the
// first complaint, which fixes the sequence picture tokens, label, angle, offset, colour,
// directory. The table uses usage-style placeholders because the folder names are known only when
// a case runs.
const std::vector<CommandCase> command_cases = {
    {"no arguments", {}, 0, "{USAGE}", "", {}},
    {"-h first", {"-h"}, 0, "{USAGE}", "", {}},
    {"-h first wins over -z", {"-h", "-z", "1 1 1"}, 0, "{USAGE}", "", {}},
    {"-h later is unknown", {"-x", "100", "-h"}, 0, "{USAGE}", "ovitra: invalid option -- 'h'\n", {}},
    {"-r is refused", {"-z", "0 0 0", "-r", "5"}, 0, "{USAGE}", "ovitra: invalid option -- 'r'\n", {}},
    {"-r first", {"-r", "-z", "0 0 0"}, 0, "{USAGE}", "ovitra: invalid option -- 'r'\n", {}},
    {"unknown letter stops parsing", {"-c", "-q"}, 0, "{USAGE}", "ovitra: invalid option -- 'c'\n", {}},
    {"option without argument", {"-x", "100", "-z"}, 0, "{USAGE}",
     "ovitra: option requires an argument -- 'z'\n", {}},
    {"no -z", {"-x", "100"}, 0, "{USAGE}",
     "You must have 3 floating point value arguments to \"-z\"\n", {}},
    {"only -z", {"-z", "0.2 0.3 0.4"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"attached arguments, jpg gives png", {"-z0.2 0.3 0.4", "-nbar", "-pjpg"}, 0,
     "image saved to {HOME}/bar.png\n", "", {"bar.png"}},
    {"png", {"-z", "1 1 1", "-p", "png"}, 0, "image saved to {HOME}/foo.png\n", "", {"foo.png"}},
    {"SVG only when exactly svg", {"-z", "1 1 1", "-p", "SVG"}, 0, "image saved to {HOME}/foo.png\n",
     "", {"foo.png"}},
    {"last of a repeated option", {"-n", "a", "-n", "b", "-z", "1 1 1"}, 0,
     "image saved to {HOME}/b.svg\n", "", {"b.svg"}},
    {"words that are not options", {"stray", "-z", "1 1 1", "word"}, 0,
     "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"-i is accepted", {"-z", "1 1 1", "-i", "2"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"alignment 5", {"-z", "1 1 1", "-i", "5"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"alignment -1", {"-z", "1 1 1", "-i", "-1"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    // label
    {"label of 36 bytes", {"-z", "1 1 1", "-l", long36}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"label of 37 bytes", {"-z", "1 1 1", "-l", long37}, 1, "", "\"" + long37 + "\" is too long!\n", {}},
    {"multi-byte label of 36 bytes", {"-z", "1 1 1", "-l", repeat("\xc3\xa9", 18)}, 0,
     "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"multi-byte label of 37 bytes", {"-z", "1 1 1", "-l", repeat("\xc3\xa9", 18) + "x"}, 1, "",
     "\"" + repeat("\xc3\xa9", 18) + "x\" is too long!\n", {}},
    // angle
    {"angle 0", {"-z", "1 1 1", "-a", "0"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"angle 20", {"-z", "1 1 1", "-a", "20"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"angle 21", {"-z", "1 1 1", "-a", "21"}, 1, "", "21 is out of range. Must be 0 - 20 inclusive\n", {}},
    {"angle -1", {"-z", "1 1 1", "-a", "-1"}, 1, "", "-1 is out of range. Must be 0 - 20 inclusive\n", {}},
    {"angle that is no number is 0", {"-z", "1 1 1", "-a", "abc"}, 0, "image saved to {HOME}/foo.svg\n",
     "", {"foo.svg"}},
    // offset
    {"offset 0", {"-z", "1 1 1", "-o", "0"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"offset 1", {"-z", "1 1 1", "-o", "1"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"offset 1.01", {"-z", "1 1 1", "-o", "1.01"}, 1, "",
     "1.010000 is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    {"offset -0.5", {"-z", "1 1 1", "-o", "-0.5"}, 1, "",
     "-0.500000 is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    {"offset nan", {"-z", "1 1 1", "-o", "nan"}, 1, "",
     "nan is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    {"offset inf", {"-z", "1 1 1", "-o", "inf"}, 1, "",
     "inf is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    {"offset -infinity", {"-z", "1 1 1", "-o", "-infinity"}, 1, "",
     "-inf is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    {"offset 1e999", {"-z", "1 1 1", "-o", "1e999"}, 1, "",
     "inf is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    // colour
    {"colour of 27 bytes", {"-z", "0.1234567890123456789 0.1 0"}, 0, "image saved to {HOME}/foo.svg\n",
     "", {"foo.svg"}},
    {"colour of 28 bytes", {"-z", "0.1234567890123456789 0.1 0."}, 1, "",
     "ERROR: colour argument too long\n", {}},
    {"28 blanks are too long before tokens", {"-z", std::string(28, ' ')}, 1, "",
     "ERROR: colour argument too long\n", {}},
    {"two colour tokens", {"-z", "0.5 0.5"}, 1, "", "ERROR: less than 3 colour aguments!\n", {}},
    {"empty colour", {"-z", ""}, 1, "", "ERROR: less than 3 colour aguments!\n", {}},
    {"four colour tokens", {"-z", "1 1 1 1"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"tab and line feed separate", {"-z", "0.1\t0.2\n0.3"}, 0, "image saved to {HOME}/foo.svg\n", "",
     {"foo.svg"}},
    {"words that are no numbers", {"-z", "a b c"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"channel above 1", {"-z", "0 0 1.5"}, 1, "", "Color values are out of range\n", {}},
    {"channel below 0", {"-z", "0 -0.1 0"}, 1, "", "Color values are out of range\n", {}},
    {"channel nan", {"-z", "nan 0 0"}, 1, "", "Color values are out of range\n", {}},
    {"channel inf", {"-z", "0 inf 0"}, 1, "", "Color values are out of range\n", {}},
    {"long first token read whole", {"-z", "0.123456789012345678 0 0"}, 0,
     "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    // font style
    {"font style bold", {"-z", "1 1 1", "-b", "bold"}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    {"empty font style", {"-z", "1 1 1", "-b", ""}, 0, "image saved to {HOME}/foo.svg\n", "", {"foo.svg"}},
    // picture
    {"picture with two tokens", {"-z", "1 1 1", "-e", "{FIX}/pic.png 10"}, 1, "",
     "ERROR: path, x and y positions are required\n", {}},
    {"missing picture", {"-z", "1 1 1", "-e", "{FIX}/none.png 1 2"}, 1, "",
     "Failed to access icon {FIX}/none.png\n", {}},
    {"picture path split at a blank", {"-z", "1 1 1", "-e", "{FIX}/my pic.png 1 2"}, 1, "",
     "Failed to access icon {FIX}/my\n", {}},
    {"picture", {"-z", "1 1 1", "-e", "{FIX}/pic.png 1 2 extra"}, 0, "image saved to {HOME}/foo.svg\n",
     "", {"foo.svg"}},
    // the order of the checks
    {"picture before label", {"-z", "1 1 1", "-e", "x 1", "-l", long37}, 1, "",
     "ERROR: path, x and y positions are required\n", {}},
    {"label before angle", {"-z", "1 1 1", "-l", long37, "-a", "30"}, 1, "",
     "\"" + long37 + "\" is too long!\n", {}},
    {"angle before offset", {"-z", "1 1 1", "-a", "30", "-o", "2"}, 1, "",
     "30 is out of range. Must be 0 - 20 inclusive\n", {}},
    {"offset before colour", {"-z", "1", "-o", "2"}, 1, "",
     "2.000000 is out of range. Must be 0.00 - 1.00 inclusive\n", {}},
    {"colour before directory", {"-z", "2 2 2"}, 1, "", "Color values are out of range\n", {}, false},
    // directory
    {"no HOME and no -d", {"-z", "1 1 1"}, 1, "", "Failed to recognise directory\n", {}, false},
    {"-d without HOME", {"-z", "1 1 1", "-d", "{HOME}"}, 0, "image saved to {HOME}/foo.svg\n", "",
     {"foo.svg"}, false},
    {"directory whose parent is missing", {"-z", "1 1 1", "-d", "{HOME}/a/b"}, 1, "",
     "Failed to access directory {HOME}/a/b\n", {}},
    {"png directory whose parent is missing", {"-z", "1 1 1", "-p", "png", "-d", "{HOME}/a/b"}, 1, "",
     "Failed to access directory {HOME}/a/b\n", {}},
};

// Googletest finds this overload through the type's namespace and prints the title when a case
// fails. Without it the struct would be shown as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.title;
}

// Carries no state; it only ties the suite name to the parameter type.
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Fills the placeholders of one case, runs it in a fresh folder and compares status, both streams
// and the list of files left in the home folder.
TEST_P(CommandLine, Run)
{
    const CommandCase &c = GetParam();
    test_dir tmp;
    // The fixtures live outside the home folder, so that the picture does not show up in the list
    // of files the program has written.
    std::string home = tmp / "home", fix = tmp / "fix";
    fs::create_directory(home);
    fs::create_directory(fix);
    // Made for every case, used or not, so a case needs no setup of its own to refer to
    // {FIX}/pic.png.
    make_png(fix + "/pic.png", 4, 4, true, [](int, int) { return Rgba{255, 0, 0, 255}; });

    // Used for the arguments as well as the expected output, so both name the same folders. The
    // help text contains $HOME but not {HOME}, so the second replacement leaves it alone.
    auto fill = [&](std::string s) {
        s = replace_all(s, "{USAGE}", usage);
        s = replace_all(s, "{HOME}", home);
        return replace_all(s, "{FIX}", fix);
    };
    std::vector<std::string> args;
    for (const std::string &a : c.args)
        args.push_back(fill(a));
    // HOME is either pointed at the test's folder or removed outright, so the result does not
    // depend on the environment of whoever runs the tests.
    RunOptions opt;
    if (c.home_set)
        opt.set_env["HOME"] = home;
    else
        opt.unset_env.push_back("HOME");
    RunResult r = run_in(tmp, ovitra, "ovitra", args, opt);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, fill(c.out));
    EXPECT_EQ(r.err, fill(c.err));
    std::vector<std::string> files = list_dir(home);
    // The order of a directory listing is not relied on; sorting makes the comparison with the
    // case's list depend on names only.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    // The two entries are home and fix. A file written to the working folder instead of the
    // destination would make it three.
    EXPECT_EQ(list_dir(tmp.path()).size(), 2u) << "nothing is written in the working folder";
    // Only a check that something was written; the contents are examined by the pixel and SVG
    // tests further down.
    for (const std::string &f : files)
        EXPECT_GT(fs::file_size(home + "/" + f), 0u) << f;
}

// The last argument turns a case into a test name, which googletest requires to be unique within
// the suite.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_cases),
                         case_name<CommandCase>);

/* ---------- output folder and failures ---------- */

// ovitra in tmp, which is its home too.
RunResult run_ovitra(const test_dir &tmp, std::vector<std::string> args, RunOptions opt = {})
{
    // Set on the local copy after the caller's options, so it replaces a HOME given there. Without
    // -d the output therefore lands in tmp.
    opt.set_env["HOME"] = tmp.path();
    return run_in(tmp, ovitra, "ovitra", args, opt);
}

// The destination folder does not exist beforehand, so this also shows that the program creates it
// when only its last part is missing.
TEST(Output, NewDirectoryAndFileModesFollowUmask)
{
    // Modes are the usual 0777 for folders and 0666 for files less the umask bits. With 022 the
    // folder gets 0755 and the file 0755 & 0666 = 0644; with 077 they get 0700 and 0600.
    for (auto [mask, mode] : {std::pair<int, int>{022, 0755}, {077, 0700}}) {
        test_dir tmp;
        RunOptions opt;
        opt.umask_value = mask;
        RunResult r = run_ovitra(tmp, {"-z", "1 1 1", "-d", tmp / "new"}, opt);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "image saved to " + (tmp / "new") + "/foo.svg\n");
        struct stat st;
        ASSERT_EQ(stat((tmp / "new").c_str(), &st), 0);
        // Masking with 0777 drops the file type bits that st_mode also holds.
        EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode));
        ASSERT_EQ(stat((tmp / "new/foo.svg").c_str(), &st), 0);
        // An output written through a temporary file could easily end up with that file's tighter
        // mode; this pins the mode an ordinary new file would have.
        EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode & 0666));
    }
}

// Failures that come from the output or the picture: one line, status 1,
// never the success line, little memory, and no file or folder left behind.
struct FailureCase {
    const char *title;
    std::vector<std::string> args; // {T} is the test's folder
    // When empty, only the start "Cairo : " is required and the rest of the message is left open.
    std::string err;               // expected standard error
    // Prepares the folder before the run. It may be null for cases that need nothing on disk.
    std::function<void(const test_dir &)> setup;
    // Passed to the run as it is; the cases that cut a write short use 1024 bytes, too little for
    // the pictures they ask for.
    long long file_size_limit = -1;
};

// Several cases share one setup, so the setups are named once here and copied into the rows as
// std::function values.
std::vector<FailureCase> failure_cases()
{
    auto junk = [](const test_dir &t) { write_file(t / "junk.png", "not a png at all\n"); };
    // A regular file where -d expects a folder, so opening an output below it has to fail.
    auto file_dir = [](const test_dir &t) { write_file(t / "plain", "x"); };
    // Makes folders under both default output names, so one setup serves the PNG and the SVG case.
    auto dir_out = [](const test_dir &t) {
        fs::create_directory(t / "foo.png");
        fs::create_directory(t / "foo.svg");
    };
    // 10000 by 10001 is 100,010,000 pixels, just over the limit of 100 million that the case is
    // about.
    auto huge = [](const test_dir &t) { make_declared_png(t / "huge.png", 10000, 10001, 10001); };
    // 32767 by 32767 is more than a thousand million pixels, so a program that reserved room from
    // the declared size alone would exceed the memory bounds of the test.
    auto huge_header = [](const test_dir &t) { make_declared_png(t / "huge.png", 32767, 32767, 2); };
    const std::string write_error = "Cairo : error while writing to output stream\n";
    // The rows with -d {T}/new check that a folder created for the run disappears again when the
    // run fails. The row with a bad picture and the impossible folder {T}/a/b expects the
    // picture's message, so the picture is read before the folder is dealt with. A width of "none"
    // is no number and reads as 0.
    return {
        {"png output is a folder", {"-z", "1 1 1", "-p", "png"}, write_error, dir_out},
        {"svg output is a folder", {"-z", "1 1 1"}, write_error, dir_out},
        {"png directory is a file", {"-z", "1 1 1", "-p", "png", "-d", "{T}/plain"}, write_error, file_dir},
        {"svg directory is a file", {"-z", "1 1 1", "-d", "{T}/plain"}, write_error, file_dir},
        {"png picture not a png", {"-z", "1 1 1", "-p", "png", "-e", "{T}/junk.png 0 0"},
         "Failed to access icon {T}/junk.png\n", junk},
        {"svg picture not a png", {"-z", "1 1 1", "-e", "{T}/junk.png 0 0"},
         "Failed to access icon {T}/junk.png\n", junk},
        {"png too wide for cairo", {"-z", "1 1 1", "-p", "png", "-x", "40000"},
         "Cairo : invalid value (typically too big) for the size of the input (surface, pattern, etc.)\n",
         nullptr},
        {"png of width 0", {"-z", "1 1 1", "-p", "png", "-x", "none"}, "", nullptr},
        {"png write cut short", {"-z", "0.1 0.5 0.9", "-p", "png", "-x", "800", "-y", "600"}, write_error,
         nullptr, 1024},
        {"svg write cut short", {"-z", "0.1 0.5 0.9", "-x", "800", "-y", "600"}, write_error, nullptr, 1024},
        {"png write cut short in a new folder",
         {"-z", "0.1 0.5 0.9", "-p", "png", "-x", "800", "-y", "600", "-d", "{T}/new"}, write_error, nullptr, 1024},
        {"svg write cut short in a new folder", {"-z", "0.1 0.5 0.9", "-x", "800", "-y", "600", "-d", "{T}/new"},
         write_error, nullptr, 1024},
        {"png output is a folder in a new folder", {"-z", "1 1 1", "-p", "png", "-n", "x/", "-d", "{T}/new"},
         write_error, nullptr},
        {"png picture not a png with a new folder",
         {"-z", "1 1 1", "-p", "png", "-e", "{T}/junk.png 0 0", "-d", "{T}/new"},
         "Failed to access icon {T}/junk.png\n", junk},
        {"svg picture not a png with a new folder", {"-z", "1 1 1", "-e", "{T}/junk.png 0 0", "-d", "{T}/new"},
         "Failed to access icon {T}/junk.png\n", junk},
        {"picture not a png before a bad folder", {"-z", "1 1 1", "-e", "{T}/junk.png 0 0", "-d", "{T}/a/b"},
         "Failed to access icon {T}/junk.png\n", junk},
        {"picture over 100 megapixels", {"-z", "1 1 1", "-p", "png", "-e", "{T}/huge.png 0 0", "-d", "{T}/new"},
         "Failed to access icon {T}/huge.png\n", huge},
        {"picture header of 32767 by 32767", {"-z", "1 1 1", "-e", "{T}/huge.png 0 0", "-d", "{T}/new"},
         "Failed to access icon {T}/huge.png\n", huge_header},
    };
}

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.title;
}

class Failure : public ::testing::TestWithParam<FailureCase> {};

// Runs one failing case and checks that the folder looks afterwards exactly as it did before.
TEST_P(Failure, IsReported)
{
    const FailureCase &c = GetParam();
    test_dir tmp;
    // Calling an empty std::function would throw, so cases with a null setup are skipped here.
    if (c.setup)
        c.setup(tmp);
    // Taken after the setup has run, so its own files count as already there and only changes made
    // by the program show up.
    std::vector<std::string> before = list_dir(tmp.path());
    RunOptions opt;
    opt.file_size_limit = c.file_size_limit;
    // Applied to every case together with the check of peak memory below: the expected message has
    // to be reached without large allocations.
    opt.address_space_limit = limited_address_space;
    RunResult r = run_ovitra(tmp, c.args, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (c.err.empty()) {
        // rfind with start 0 can only match at the beginning, so it gives 0 when the message has
        // the prefix and npos otherwise.
        EXPECT_EQ(r.err.rfind("Cairo : ", 0), 0u) << r.err;
    } else {
        EXPECT_EQ(r.err, fill(c.err, tmp));
    }
    // Catches a half-written output, a temporary file and a newly made destination folder alike.
    EXPECT_EQ(list_dir(tmp.path()), before) << "no file or folder is left";
    EXPECT_LT(r.max_rss_kb, small_memory_kb);
}

// A write that fails leaves the older file as it was.
TEST(Output, FailedWriteKeepsTheOlderFile)
{
    for (const char *format : {"png", "svg"}) {
        test_dir tmp;
        std::string out = tmp / (std::string("foo.") + format);
        write_file(out, "older");
        RunOptions opt;
        // 1024 bytes is less than either format needs at this size, so the write starts and then
        // fails part of the way.
        opt.file_size_limit = 1024;
        RunResult r = run_ovitra(tmp, {"-z", "0.1 0.5 0.9", "-x", "800", "-y", "600", "-p", format}, opt);
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_EQ(r.err, "Cairo : error while writing to output stream\n") << format;
        // Writing straight into the old file would have emptied or overwritten it by the time the
        // limit is hit.
        EXPECT_EQ(file_contents(out), "older") << format;
        // Only the older file may remain, so a temporary file used for the write has to be removed
        // as well.
        EXPECT_EQ(list_dir(tmp.path()).size(), 1u) << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Failure, ::testing::ValuesIn(failure_cases()),
                         case_name<FailureCase>);

// A long path is refused whole, never cut to a shorter one that exists.
TEST(Output, OverLongPathsAreNotCut)
{
    test_dir tmp;
    make_png(tmp / "p.png", 4, 4, true, [](int, int) { return Rgba{0, 0, 255, 255}; });
    // The first 4095 bytes name the existing p.png and only the rest makes the path wrong. A
    // program that cut the path at that length would open the picture and succeed.
    std::string picture = padded_path(tmp.path(), "p.png", 4095) + "trailing";
    RunResult r = run_ovitra(tmp, {"-z", "1 1 1", "-e", picture + " 0 0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed to access icon " + picture + "\n");
    EXPECT_EQ(r.out, "");

    // Cut at 4095 bytes this would name tmp/out, which could be created. Taken whole, it asks for
    // a folder below one that does not exist and must be refused.
    std::string dir = padded_path(tmp.path(), "out", 4095) + "/deeper";
    r = run_ovitra(tmp, {"-z", "1 1 1", "-d", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed to access directory " + dir + "\n");
    // Neither the shortened folder nor a file in the home folder may appear in place of the
    // refused one.
    EXPECT_FALSE(exists(tmp / "out"));
    EXPECT_FALSE(exists(tmp / "foo.svg"));

    // A folder of 4090 bytes and a name that makes the output path longer
    // than 4095: cut, it would name the file "abcd" or "abcdefgh.s".
    fs::create_directory(tmp / "sub");
    // With "/abcdefgh.svg" added the path has 4090 + 13 = 4103 bytes. The folder part alone is
    // still short enough to be accepted, so the failure comes from the output file.
    std::string sub = padded_path(tmp.path(), "sub", 4090);
    for (const char *format : {"svg", "png"}) {
        r = run_ovitra(tmp, {"-z", "1 1 1", "-d", sub, "-n", "abcdefgh", "-p", format});
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_EQ(r.err, "Cairo : error while writing to output stream\n") << format;
        EXPECT_EQ(r.out, "");
        // Shows that no file with a shortened name was made, which the error message alone would
        // not prove.
        EXPECT_TRUE(list_dir(tmp / "sub").empty()) << format;
    }
}

/* ---------- pixels ---------- */

struct Colour {
    // Channels run from 0 to 1, but may lie outside that range until clamp is applied: second
    // colours such as -0.1 or 1.2 are kept as computed.
    double r, g, b;
};

// Renders a PNG into the test's folder and decodes it.
Image render_png(const test_dir &tmp, std::vector<std::string> args, const std::string &name = "w")
{
    // Added at the end because the last of a repeated option wins, so the format, name and folder
    // given here override the caller's.
    args.insert(args.end(), {"-p", "png", "-n", name, "-d", tmp.path()});
    RunResult r = run(ovitra, "ovitra", args);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failed run load_png is still called.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "image saved to " + (tmp / name) + ".png\n");
    return load_png(tmp / (name + ".png"));
}

// Limits the value to 0..1, then rounds to the nearest byte: 0.2 gives 51, while 1.2 gives 255 and
// -0.1 gives 0.
int to_byte(double v)
{
    return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, v)) * 255));
}

Rgba to_rgba(const Colour &c)
{
    return {to_byte(c.r), to_byte(c.g), to_byte(c.b), 255};
}

// Lays a colour over an opaque pixel and rounds only once, at the end. Grey 0.9 at alpha 0.55 over
// a channel of 51 gives 126.225 + 22.95 = 149.175, so 149.
Rgba blend(const Colour &top, double alpha, const Rgba &under)
{
    auto mix = [&](double t, int u) {
        return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, t)) * 255 * alpha + u * (1 - alpha)));
    };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

// In these cases c2 is c with 0.3 taken off each channel when the largest channel is 0.701 or
// less, and with 0.3 added when it is 0.702 or more. 0.2 0.3 0.4 thus gives -0.1 0.0 0.1.
struct GradientCase {
    const char *title;
    std::string colour;
    Colour c, c2; // the first colour and the second, before cairo limits it
    // Sets where the gradient's axis starts along the top edge: 0 at the left, 10 in the middle,
    // 20 at the right.
    int angle;
    // Where the second colour sits on the axis. The first colour has fixed stops at 0.1 and 0.9.
    double offset;
};

// A linear gradient as cairo defines it: stops sorted by offset, equal
// offsets in the order added, padded outside.
struct Stop {
    double offset;
    Colour colour;
};

Colour gradient_at(const std::vector<Stop> &stops, double t)
{
    if (t <= stops.front().offset)
        return stops.front().colour;
    if (t >= stops.back().offset)
        return stops.back().colour;
    size_t i = 0;
    // Moves on to the last stop at or before t. When two stops share an offset this passes both,
    // so the later one gives the colour from there on.
    while (i + 1 < stops.size() && stops[i + 1].offset <= t)
        i++;
    // t lies strictly before the last stop here, so i + 1 is a valid index and b.offset is greater
    // than a.offset. The division below can't be by zero, even with shared offsets.
    const Stop &a = stops[i], &b = stops[i + 1];
    double f = (t - a.offset) / (b.offset - a.offset);
    auto lerp = [f](double u, double v) { return u + (v - u) * f; };
    return {lerp(a.colour.r, b.colour.r), lerp(a.colour.g, b.colour.g), lerp(a.colour.b, b.colour.b)};
}

// Applied to the stops before interpolating. Limiting the interpolated result instead would give
// other colours: between -0.3 and 0.7 the midpoint would be 0.2, not 0.35.
Colour clamp(const Colour &c)
{
    auto k = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    return {k(c.r), k(c.g), k(c.b)};
}

void PrintTo(const GradientCase &c, std::ostream *os)
{
    *os << c.title;
}

class Gradient : public ::testing::TestWithParam<GradientCase> {};

// Computes the expected colour on a grid of pixels from the stops and the axis, without using
// cairo, and compares it with the picture.
TEST_P(Gradient, StopsAndGeometry)
{
    const GradientCase &g = GetParam();
    const int w = 400, h = 300;
    test_dir tmp;
    // The empty label leaves nothing but the gradient on the picture. to_string writes six
    // decimals, so an offset of 0.65 is passed as 0.650000.
    Image img = render_png(tmp, {"-z", g.colour, "-a", std::to_string(g.angle), "-o", std::to_string(g.offset),
                                 "-x", std::to_string(w), "-y", std::to_string(h), "-l", ""});
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);

    // Listed in the order they count as added, which decides the order at equal offsets.
    std::vector<Stop> stops = {{0.1, clamp(g.c)}, {g.offset, clamp(g.c2)}, {0.9, clamp(g.c)}};
    // Must be stable. At offset 0.1 the first colour has to stay before the second, and at 0.9 the
    // second before the first; a plain sort could swap them and turn the step around.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop &a, const Stop &b) { return a.offset < b.offset; });
    // The axis runs from (x0, 0) to the middle of the bottom edge. With a width of 400, angle 5
    // gives x0 = 100, and angle 10 gives 200, which makes the axis vertical. The integer division
    // is exact for the angles used.
    double x0 = g.angle * w / 20, x1 = w / 2;
    double dx = x1 - x0, dy = h, len2 = dx * dx + dy * dy;
    int checked = 0, bad = 0;
    for (int y = 0; y < h; y += 5) {
        for (int x = 0; x < w; x += 5) {
            // Projects the pixel's centre onto the axis as a dot product over the squared length,
            // so t is 0 at the start and 1 at the end. For angle 10 and y = 150 this is 150.5 *
            // 300 / 90000, about 0.502.
            double t = ((x + 0.5 - x0) * dx + (y + 0.5) * dy) / len2;
            bool near_stop = false;
            // Skips pixels close to a stop, where the colour bends or, with two stops at one
            // offset, jumps. A tiny difference in position there would look like a wrong colour.
            for (const Stop &s : stops)
                near_stop |= std::fabs(t - s.offset) < 0.01;
            if (near_stop)
                continue;
            Rgba want = to_rgba(gradient_at(stops, t)), got = img.at(x, y);
            checked++;
            // bad++ runs only for a mismatch, so bad counts them all while just the first five are
            // described.
            if (!near(want, got, 3) && bad++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << " t=" << t << " want " << describe(want)
                              << " got " << describe(got);
        }
    }
    // The grid has 80 by 60 = 4800 points. This guards against a run that passes because nearly
    // all were skipped as too close to a stop.
    EXPECT_GT(checked, 3000);
    EXPECT_EQ(bad, 0);
}

// The titles become test names unchanged, so they may hold only letters, digits and underscores.
// The offsets also cover the special orders: 0.05 puts the second colour first, 1.0 puts it last,
// and 0.1 and 0.9 share a stop with the first colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gradient,
    ::testing::Values(
        GradientCase{"default_angle_dark", "0.2 0.3 0.4", {0.2, 0.3, 0.4}, {-0.1, 0.0, 0.1}, 10, 0.65},
        GradientCase{"angle_0_light", "0.8 0.2 0.2", {0.8, 0.2, 0.2}, {1.1, 0.5, 0.5}, 0, 0.5},
        GradientCase{"angle_20", "0.1 0.6 0.3", {0.1, 0.6, 0.3}, {-0.2, 0.3, 0.0}, 20, 0.3},
        GradientCase{"threshold_0_701_is_dark", "0.701 0 0", {0.701, 0, 0}, {0.401, -0.3, -0.3}, 10, 0.5},
        GradientCase{"threshold_0_702_is_light", "0.702 0 0", {0.702, 0, 0}, {1.002, 0.3, 0.3}, 10, 0.5},
        GradientCase{"offset_below_first_stop", "0.3 0.3 0.9", {0.3, 0.3, 0.9}, {0.6, 0.6, 1.2}, 10, 0.05},
        GradientCase{"offset_0_1_shares_a_stop", "0.3 0.3 0.3", {0.3, 0.3, 0.3}, {0.0, 0.0, 0.0}, 5, 0.1},
        GradientCase{"offset_0_9_shares_a_stop", "0.3 0.3 0.3", {0.3, 0.3, 0.3}, {0.0, 0.0, 0.0}, 15, 0.9},
        GradientCase{"offset_1", "0.9 0.5 0.1", {0.9, 0.5, 0.1}, {1.2, 0.8, 0.4}, 10, 1.0}),
    [](const ::testing::TestParamInfo<GradientCase> &info) { return std::string(info.param.title); });

/* ---------- label ---------- */

struct LabelCase {
    std::string position;
    int alignment;
    // The values agree with a sixth or half of the width and a sixth or four sevenths of the
    // height, cut to whole pixels: 600 / 6 = 100, 600 / 2 = 300, 400 / 6 = 66 and 400 * 4 / 7 =
    // 228.
    int ox, oy; // the layout's top-left corner on a 600 by 400 picture
};

class Label : public ::testing::TestWithParam<LabelCase> {};

// The ink of the label, found by comparing with the same picture without a
// label, lies in the layout box at the origin, placed by the alignment.
TEST_P(Label, InkBoxAndColour)
{
    const LabelCase &c = GetParam();
    const int font = 40, layout_width = 270; // 9/20 of 600
    test_dir tmp;
    std::vector<std::string> common = {"-z", "0.2 0.3 0.4", "-x", "600", "-y", "400", "-s", std::to_string(font),
                                       "-b", "b", "-j", c.position, "-i", std::to_string(c.alignment)};
    std::vector<std::string> with_label = common, without = common;
    with_label.insert(with_label.end(), {"-l", "Hello"});
    without.insert(without.end(), {"-l", ""});
    // Both files go into one folder, so they need different names.
    Image label = render_png(tmp, with_label, "label"), plain = render_png(tmp, without, "plain");
    Box box = diff_box(label, plain);
    // Without ink the box has no meaningful edges, so the position checks below would say nothing.
    ASSERT_FALSE(box.empty());

    switch (c.alignment) {
    // The text is as wide as its glyphs, so the test checks the middle of the ink for centring and
    // just one edge for left or right.
    case 1:
        EXPECT_NEAR((box.x0 + box.x1) / 2.0, c.ox + layout_width / 2.0, 6);
        break;
    case 2:
        EXPECT_LE(box.x1, c.ox + layout_width);
        EXPECT_GE(box.x1, c.ox + layout_width - 10);
        break;
    default:
        EXPECT_GE(box.x0, c.ox);
        EXPECT_LE(box.x0, c.ox + 10);
        break;
    }
    // Bounds the size of the ink on both axes. With a size of 40 it must be more than 80 wide,
    // start within 20 of the top of the box and end within 50 of it, which leaves room for a
    // single line only.
    EXPECT_GT(box.x1 - box.x0, 2 * font) << "five letters";
    EXPECT_GE(box.y0, c.oy);
    EXPECT_LE(box.y0, c.oy + font / 2);
    EXPECT_GT(box.y1 - box.y0, font / 2);
    EXPECT_LE(box.y1, c.oy + font * 5 / 4);

    // Inside the strokes the grey 0.9 lies at alpha 0.55 over the gradient.
    int matches = 0;
    for (int y = box.y0; y <= box.y1; y++)
        for (int x = box.x0; x <= box.x1; x++)
            matches += near(label.at(x, y), blend({0.9, 0.9, 0.9}, 0.55, plain.at(x, y)), 2);
    // Edge pixels are only partly covered and don't match, so it is enough that a fair number of
    // pixels inside the strokes do.
    EXPECT_GT(matches, 50);
}

// The position "xx" is unknown and expects the same corner as "br".
INSTANTIATE_TEST_SUITE_P(Cases, Label,
                         ::testing::Values(LabelCase{"tl", 0, 100, 66}, LabelCase{"tl", 1, 100, 66},
                                           LabelCase{"tl", 2, 100, 66}, LabelCase{"bl", 0, 100, 228},
                                           LabelCase{"bl", 2, 100, 228}, LabelCase{"tr", 0, 300, 66},
                                           LabelCase{"tr", 1, 300, 66}, LabelCase{"br", 0, 300, 228},
                                           LabelCase{"br", 1, 300, 228}, LabelCase{"br", 2, 300, 228},
                                           LabelCase{"xx", 1, 300, 228}),
                         [](const ::testing::TestParamInfo<LabelCase> &info) {
                             return info.param.position + "_" + std::to_string(info.param.alignment);
                         });

TEST(LabelLayout, LongLabelWrapsInsideTheBox)
{
    test_dir tmp;
    std::vector<std::string> common = {"-z", "0.8 0.8 0.2", "-x", "600", "-y", "400", "-s", "30", "-j", "tl"};
    std::vector<std::string> with_label = common, without = common;
    with_label.insert(with_label.end(), {"-l", "one two three four five six"});
    without.insert(without.end(), {"-l", ""});
    Image label = render_png(tmp, with_label, "label"), plain = render_png(tmp, without, "plain");
    Box box = diff_box(label, plain);
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.x0, 100);
    // 100 is the left edge of the box and 270 its width; without wrapping, a label this long would
    // run past it.
    EXPECT_LE(box.x1, 100 + 270);
    // One line of size 30 stays below 45 pixels of ink, so a taller box means that the text has
    // wrapped.
    EXPECT_GT(box.y1 - box.y0, 3 * 30 / 2) << "at least two lines";
    // A light first colour gives dark text.
    int matches = 0;
    for (int y = box.y0; y <= box.y1; y++)
        for (int x = box.x0; x <= box.x1; x++)
            matches += near(label.at(x, y), blend({0.1, 0.1, 0.1}, 0.55, plain.at(x, y)), 2);
    EXPECT_GT(matches, 50);
}

// Renders the default label twice with argument sets and tells whether the
// pictures are the same.
bool same_picture(const test_dir &tmp, std::vector<std::string> a, std::vector<std::string> b)
{
    // The files a.png and b.png are replaced on each call. Both are loaded before the function
    // returns, so repeated calls in one folder don't disturb each other.
    Image ia = render_png(tmp, a, "a"), ib = render_png(tmp, b, "b");
    // The sizes are compared first, so diff_box runs only on pictures of equal size. It gets 0 in
    // place of its default tolerance, for a strict comparison.
    return ia.width == ib.width && ia.height == ib.height && diff_box(ia, ib, 0).empty();
}

TEST(LabelLayout, AlignmentOutsideRangeIsLeft)
{
    test_dir tmp;
    std::vector<std::string> base = {"-z", "0.2 0.3 0.4", "-x", "600", "-y", "400", "-s", "30"};
    // Appends to a copy, so base stays unchanged for the next call.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> v = base;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    EXPECT_TRUE(same_picture(tmp, with({"-i", "5"}), with({"-i", "0"})));
    EXPECT_TRUE(same_picture(tmp, with({"-i", "-1"}), with({})));
    // Shows that the option has an effect at all; otherwise the two equalities above would also
    // hold if -i were ignored.
    EXPECT_FALSE(same_picture(tmp, with({"-i", "1"}), with({"-i", "0"})));
}

// A size of 20 and no size at all both select the automatic one, a tenth of the shorter side cut
// to a whole number: 768 / 10 gives 76 and 60 / 10 gives 6.
TEST(LabelLayout, AutomaticFontSize)
{
    test_dir tmp;
    struct {
        int w, h, size;
    } cases[] = {{1024, 768, 76}, {600, 800, 60}, {800, 800, 80}, {200, 60, 6}};
    for (auto c : cases) {
        std::vector<std::string> size = {"-z", "0.2 0.3 0.4", "-x", std::to_string(c.w), "-y", std::to_string(c.h)};
        // Here other gets no -s, so it tests the default, while automatic asks for 20 and given
        // names the expected size outright.
        std::vector<std::string> given = size, automatic = size, other = size;
        given.insert(given.end(), {"-s", std::to_string(c.size)});
        automatic.insert(automatic.end(), {"-s", "20"});
        EXPECT_TRUE(same_picture(tmp, automatic, given)) << c.w << "x" << c.h;
        EXPECT_TRUE(same_picture(tmp, other, given)) << c.w << "x" << c.h << " by default";
    }
    // 19 and 0 are used as they are: 0 draws no label.
    std::vector<std::string> base = {"-z", "0.2 0.3 0.4", "-x", "200", "-y", "60"};
    std::vector<std::string> s19 = base, s0 = base, none = base;
    s19.insert(s19.end(), {"-s", "19"});
    s0.insert(s0.end(), {"-s", "0"});
    none.insert(none.end(), {"-l", ""});
    // The default on a picture of 200 by 60 is size 6, so a 19 used as given must look different.
    EXPECT_FALSE(same_picture(tmp, s19, base));
    EXPECT_TRUE(same_picture(tmp, s0, none));
}

// Only the first character counts and unknown or empty values mean normal. The unequal pairs show
// that the four styles really differ, which the equal ones depend on.
TEST(LabelLayout, FontStyleByFirstCharacter)
{
    test_dir tmp;
    auto style = [](const std::string &s) {
        return std::vector<std::string>{"-z", "0.2 0.3 0.4", "-x", "600", "-y", "400", "-s", "40", "-b", s};
    };
    EXPECT_TRUE(same_picture(tmp, style("x"), style("n")));
    EXPECT_TRUE(same_picture(tmp, style(""), style("n")));
    EXPECT_TRUE(same_picture(tmp, style("bold"), style("b")));
    EXPECT_TRUE(same_picture(tmp, style("italic"), style("i")));
    EXPECT_FALSE(same_picture(tmp, style("b"), style("n")));
    EXPECT_FALSE(same_picture(tmp, style("i"), style("n")));
    EXPECT_FALSE(same_picture(tmp, style("o"), style("b")));
    EXPECT_FALSE(same_picture(tmp, style("o"), style("i")));

    // Bold strokes cover more of the picture.
    std::vector<std::string> none = style("n");
    none.insert(none.end(), {"-l", ""});
    Image plain = render_png(tmp, none, "plain");
    // Counts the pixels changed by the label, measured against the picture without one.
    long normal = diff_box(render_png(tmp, style("n"), "n"), plain).count;
    long bold = diff_box(render_png(tmp, style("b"), "b"), plain).count;
    // At least a tenth more ink, so that slight differences in anti-aliasing can't pass for bold.
    EXPECT_GT(bold, normal * 11 / 10);
}

// First settles which values of -k switch the effect on, then where the copy lies, then its colour
// and opacity.
TEST(LabelLayout, Emboss)
{
    test_dir tmp;
    auto emboss = [](const std::string &k) {
        return std::vector<std::string>{"-z", "0.2 0.3 0.4", "-x", "600", "-y", "400", "-s", "40",
                                        "-b", "b", "-j", "tl", "-k", k};
    };
    // The value must begin with a lower-case "yes": "YES" and "ye" leave the effect off, while
    // "yesterday" turns it on.
    EXPECT_TRUE(same_picture(tmp, emboss("YES"), emboss("no")));
    EXPECT_TRUE(same_picture(tmp, emboss("ye"), emboss("no")));
    EXPECT_TRUE(same_picture(tmp, emboss("yesterday"), emboss("yes")));
    EXPECT_FALSE(same_picture(tmp, emboss("yes"), emboss("no")));

    std::vector<std::string> none = emboss("no");
    none.insert(none.end(), {"-l", ""});
    Image bg = render_png(tmp, none, "bg");
    Image flat = render_png(tmp, emboss("no"), "flat");
    Image raised = render_png(tmp, emboss("yes"), "raised");
    // The copy, where the embossed picture differs from the flat one, lies
    // 1.5 left and 1.2 up (exactly so in the SVG test; here the centres of
    // the two inks, give or take the anti-aliasing).
    Box f = diff_box(flat, bg), e = diff_box(raised, flat);
    // A copy moved up and left can't reach past the label's right or bottom edge. The other two
    // edges are left out, as the copy sticks out there.
    EXPECT_LE(e.x1, f.x1);
    EXPECT_LE(e.y1, f.y1);
    // Averages the positions of the pixels that differ by more than 8. If there were none, the
    // result would be not a number and the comparisons below would fail.
    auto centre = [](const Image &a, const Image &b) {
        double sx = 0, sy = 0;
        long n = 0;
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++)
                if (channel_diff(a.at(x, y), b.at(x, y)) > 8) {
                    sx += x;
                    sy += y;
                    n++;
                }
        return std::pair<double, double>{sx / n, sy / n};
    };
    auto [fx, fy] = centre(flat, bg);
    auto [ex, ey] = centre(raised, flat);
    EXPECT_GE(ex - fx, -3.0);
    EXPECT_LE(ex - fx, -1.0);
    EXPECT_GE(ey - fy, -3.0);
    EXPECT_LE(ey - fy, -0.5);
    // The emboss colour (c + c2) / 2 = (0.05, 0.15, 0.25) at alpha 0.65,
    // over the grey label and, at its top-left edges, over the gradient.
    const Colour emboss_colour{0.05, 0.15, 0.25};
    int over_label = 0, over_gradient = 0;
    for (int y = e.y0; y <= e.y1; y++)
        for (int x = e.x0; x <= e.x1; x++) {
            // Separates pixels where the copy covers the label from those where it covers bare
            // background, since the expected blend starts from a different colour in each.
            bool labelled = channel_diff(flat.at(x, y), bg.at(x, y)) > 8;
            over_label += labelled && near(raised.at(x, y), blend(emboss_colour, 0.65, flat.at(x, y)), 2);
            over_gradient += !labelled && near(raised.at(x, y), blend(emboss_colour, 0.65, bg.at(x, y)), 2);
        }
    // Both counts must be reached: the first shows that the copy is drawn on top of the label, the
    // second that it extends beyond it.
    EXPECT_GT(over_label, 50);
    EXPECT_GT(over_gradient, 10);
}

/* ---------- picture ---------- */

// A 20 by 10 picture: left half opaque green, right half transparent, and
// its last column half-transparent red.
void make_picture(const std::string &path)
{
    make_png(path, 20, 10, true, [](int x, int) {
        // Tested first, because the last column would otherwise count as part of the transparent
        // half.
        if (x == 19)
            return Rgba{255, 0, 0, 128};
        return x < 10 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 0};
    });
}

// Expects the wallpaper with its label wherever the picture is transparent or absent, and the
// picture's own pixels elsewhere.
TEST(Picture, PlacedOverEverythingAndCut)
{
    test_dir tmp;
    make_picture(tmp / "pic.png");
    // The default label is kept and starts near (33, 16), so the picture placed at (30, 15) lies
    // across it and has to cover it.
    std::vector<std::string> base = {"-z", "0.2 0.3 0.4", "-x", "200", "-y", "100", "-s", "30", "-j", "tl"};
    Image plain = render_png(tmp, base, "plain");
    const Rgba green{0, 255, 0, 255};

    // The second place cuts the picture at the left and bottom edges, the third at the right and
    // top. At (195, -3) only columns 0 to 4 and rows 3 to 9 remain visible.
    struct {
        int px, py;
    } places[] = {{30, 15}, {-5, 95}, {195, -3}};
    for (auto p : places) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-e", tmp / "pic.png" + " " + std::to_string(p.px) + " " + std::to_string(p.py)});
        Image img = render_png(tmp, args, "pic_out");
        ASSERT_EQ(img.width, 200);
        ASSERT_EQ(img.height, 100);
        int bad = 0;
        for (int y = 0; y < 100; y++) {
            for (int x = 0; x < 200; x++) {
                // The position inside the picture. Columns 10 to 18 are transparent and match
                // neither branch, so the wallpaper must show through unchanged.
                int u = x - p.px, v = y - p.py;
                Rgba want = plain.at(x, y);
                if (u >= 0 && u < 10 && v >= 0 && v < 10)
                    want = green;
                else if (u == 19 && v >= 0 && v < 10)
                    want = blend({1, 0, 0}, 128 / 255.0, plain.at(x, y));
                // The tolerance of 2 allows for rounding when the half-transparent column is
                // blended.
                bad += !near(img.at(x, y), want, 2);
            }
        }
        EXPECT_EQ(bad, 0) << "picture at " << p.px << "," << p.py;
    }

    // Larger than the wallpaper: cut at its edges.
    make_png(tmp / "big.png", 300, 200, true, [](int, int) { return Rgba{0, 0, 255, 255}; });
    std::vector<std::string> args = base;
    args.insert(args.end(), {"-e", tmp / "big.png" + " -10 -10"});
    Image img = render_png(tmp, args, "big_out");
    ASSERT_EQ(img.width, 200);
    // An opaque pixel replaces what lies under it, so the colour has to be exact.
    EXPECT_TRUE(near(img.at(0, 0), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(img.at(199, 99), {0, 0, 255, 255}, 0));
}

/* ---------- SVG ---------- */

// The elements of an SVG document in order, with their attributes; enough
// for what cairo writes.
struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
};

struct SvgDoc {
    std::string text;
    // Scans the text afresh on each call and flattens the nesting, so an element directly follows
    // its parent in the list. glyph_runs relies on that order.
    std::vector<Element> elements() const
    {
        std::vector<Element> out;
        for (size_t p = text.find('<'); p != std::string::npos; p = text.find('<', p + 1)) {
            // Leaves out closing tags, declarations and comments. A '<' at the very end is skipped
            // too, because strchr also matches the terminating zero.
            if (strchr("/?!", text[p + 1]))
                continue;
            std::string tag = text.substr(p + 1, text.find('>', p) - p - 1);
            Element e;
            // The end of the tag's name, or npos for a tag without attributes, in which case the
            // whole tag is the name and the loop below does not run.
            size_t i = tag.find_first_of(" \t\n/");
            e.name = tag.substr(0, i);
            for (size_t eq; i != std::string::npos && (eq = tag.find("=\"", i)) != std::string::npos;) {
                // The key reaches back from '=' to the last blank, and the value runs to the next
                // quote. In use x="5" the key is x and the value 5.
                size_t key = tag.find_last_of(" \t\n", eq) + 1, end = tag.find('"', eq + 2);
                e.attrs[tag.substr(key, eq - key)] = tag.substr(eq + 2, end - eq - 2);
                // Continues after the closing quote, so blanks inside a value such as a viewBox
                // are not taken for the start of a key.
                i = end + 1;
            }
            out.push_back(e);
        }
        return out;
    }
    // An attribute of the first element of that name.
    std::string attr(const std::string &element, const std::string &name) const
    {
        // Stops at the first element with that name even if it lacks the attribute. A missing
        // element and a missing attribute both give an empty string.
        for (const Element &e : elements())
            if (e.name == element)
                return e.attrs.count(name) ? e.attrs.at(name) : "";
        return "";
    }
};

struct SvgStop {
    double offset;
    Colour colour;
};

// Collects the stops in document order. One whose style is not written as rgb percentages is left
// out, so the tests check the count before they use the entries.
std::vector<SvgStop> svg_stops(const SvgDoc &svg)
{
    std::vector<SvgStop> stops;
    for (const Element &e : svg.elements()) {
        SvgStop s{};
        if (e.name == "stop" && e.attrs.count("offset") && e.attrs.count("style") &&
            sscanf(e.attrs.at("style").c_str(), "stop-color:rgb(%lf%%,%lf%%,%lf%%)", &s.colour.r, &s.colour.g,
                   &s.colour.b) == 3) {
            s.offset = std::stod(e.attrs.at("offset"));
            // Percentages become fractions, so that they can be compared with the colours passed
            // to -z.
            s.colour = {s.colour.r / 100, s.colour.g / 100, s.colour.b / 100};
            stops.push_back(s);
        }
    }
    return stops;
}

// A group of glyphs: its fill, its opacity and where its first glyph lies.
struct GlyphRun {
    Colour fill;
    double opacity;
    // Kept as text so that a position can be compared exactly as written, such as "168.5".
    std::string x, y;
};

// Finds groups whose next element is a glyph reference, in drawing order. The fill and opacity
// come from the group and the position from its first glyph.
std::vector<GlyphRun> glyph_runs(const SvgDoc &svg)
{
    std::vector<GlyphRun> runs;
    std::vector<Element> el = svg.elements();
    // Written as i + 1 < size so that an empty list can't make the unsigned subtraction wrap
    // around.
    for (size_t i = 0; i + 1 < el.size(); i++) {
        GlyphRun g{};
        if (el[i].name == "g" && el[i + 1].name == "use" && el[i].attrs.count("style") &&
            sscanf(el[i].attrs.at("style").c_str(), "fill:rgb(%lf%%,%lf%%,%lf%%);fill-opacity:%lf;", &g.fill.r,
                   &g.fill.g, &g.fill.b, &g.opacity) == 4) {
            g.fill = {g.fill.r / 100, g.fill.g / 100, g.fill.b / 100};
            // The operator adds an empty string when the attribute is absent, which changes only
            // the local list.
            g.x = el[i + 1].attrs["x"];
            g.y = el[i + 1].attrs["y"];
            runs.push_back(g);
        }
    }
    return runs;
}

SvgDoc render_svg(const test_dir &tmp, std::vector<std::string> args, const std::string &name = "w")
{
    // No -p is added, so the result relies on SVG being the default format. The name and folder
    // come last and therefore win over earlier ones.
    args.insert(args.end(), {"-n", name, "-d", tmp.path()});
    RunResult r = run(ovitra, "ovitra", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "image saved to " + (tmp / name) + ".svg\n");
    return {file_contents(tmp / (name + ".svg"))};
}

// The allowance covers the rounding of the decimal percentages in the document.
void expect_colour(const Colour &got, const Colour &want)
{
    EXPECT_NEAR(got.r, want.r, 1e-4);
    EXPECT_NEAR(got.g, want.g, 1e-4);
    EXPECT_NEAR(got.b, want.b, 1e-4);
}

// Gives nothing but the colour, so the numbers below are the program's defaults: 200 by 60, angle
// 10, offset 0.65 and the lower right position.
TEST(Svg, DefaultDocumentInHome)
{
    test_dir tmp;
    RunOptions opt;
    opt.set_env["HOME"] = tmp.path();
    RunResult r = run(ovitra, "ovitra", {"-z", "0.2 0.3 0.4"}, opt);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "image saved to " + (tmp / "foo.svg") + "\n");
    SvgDoc svg{file_contents(tmp / "foo.svg")};
    EXPECT_EQ(svg.attr("svg", "width"), "200pt");
    EXPECT_EQ(svg.attr("svg", "height"), "60pt");
    EXPECT_EQ(svg.attr("svg", "viewBox"), "0 0 200 60");
    // 10 * 200 / 20 = 100 is also the middle of the width, so the default axis is vertical.
    EXPECT_EQ(svg.attr("linearGradient", "x1"), "100");
    EXPECT_EQ(svg.attr("linearGradient", "y1"), "0");
    EXPECT_EQ(svg.attr("linearGradient", "x2"), "100");
    EXPECT_EQ(svg.attr("linearGradient", "y2"), "60");
    std::vector<SvgStop> stops = svg_stops(svg);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_DOUBLE_EQ(stops[0].offset, 0.1);
    EXPECT_DOUBLE_EQ(stops[1].offset, 0.65);
    EXPECT_DOUBLE_EQ(stops[2].offset, 0.9);
    expect_colour(stops[0].colour, {0.2, 0.3, 0.4});
    expect_colour(stops[1].colour, {0.0, 0.0, 0.1}); // -0.1 limited to 0
    expect_colour(stops[2].colour, {0.2, 0.3, 0.4});
    // The grey label at 0.55 with its first glyph at the origin (100, 34).
    std::vector<GlyphRun> runs = glyph_runs(svg);
    ASSERT_EQ(runs.size(), 1u) << "one line, no emboss copy";
    expect_colour(runs[0].fill, {0.9, 0.9, 0.9});
    EXPECT_DOUBLE_EQ(runs[0].opacity, 0.55);
    EXPECT_EQ(runs[0].x, "100");
    // A glyph's y is its baseline, which lies below the top of the box at 34 but, at size 6,
    // within one and a half lines of it.
    EXPECT_GT(std::stod(runs[0].y), 34);
    EXPECT_LT(std::stod(runs[0].y), 34 + 6 * 1.5);
}

TEST(Svg, GradientAxisAndEmboss)
{
    test_dir tmp;
    SvgDoc a0 = render_svg(tmp, {"-z", "0.8 0.2 0.2", "-x", "1024", "-y", "768", "-a", "0", "-j", "tl", "-k", "yes",
                                  "-l", "hi"});
    EXPECT_EQ(a0.attr("svg", "viewBox"), "0 0 1024 768");
    EXPECT_EQ(a0.attr("linearGradient", "x1"), "0");
    EXPECT_EQ(a0.attr("linearGradient", "x2"), "512");
    EXPECT_EQ(a0.attr("linearGradient", "y2"), "768");
    std::vector<SvgStop> stops = svg_stops(a0);
    ASSERT_EQ(stops.size(), 3u);
    // The second stop is limited to 1, yet the emboss colour below is mixed from the unlimited
    // 1.1: (0.8 + 1.1) / 2 = 0.95, where 1.0 would give 0.9.
    expect_colour(stops[1].colour, {1.0, 0.5, 0.5}); // 1.1 limited to 1
    // Dark text on a light colour, and the emboss copy (c + c2) / 2 =
    // (0.95, 0.35, 0.35) at 0.65, 1.5 left and 1.2 up of the label at (170, 128).
    std::vector<GlyphRun> runs = glyph_runs(a0);
    // Order matters: the label comes first and the copy second, so the copy is painted over the
    // label.
    ASSERT_EQ(runs.size(), 2u);
    expect_colour(runs[0].fill, {0.1, 0.1, 0.1});
    EXPECT_DOUBLE_EQ(runs[0].opacity, 0.55);
    EXPECT_EQ(runs[0].x, "170");
    expect_colour(runs[1].fill, {0.95, 0.35, 0.35});
    EXPECT_DOUBLE_EQ(runs[1].opacity, 0.65);
    EXPECT_EQ(runs[1].x, "168.5");
    // The offset is compared with a small allowance because both positions are rounded decimals in
    // the document.
    EXPECT_NEAR(std::stod(runs[1].y), std::stod(runs[0].y) - 1.2, 2e-3);

    SvgDoc a20 = render_svg(tmp, {"-z", "0.5 0.5 0.5", "-x", "1024", "-y", "768", "-a", "20"});
    // At angle 20 the start is at the right edge, 20 * 1024 / 20, while the end stays in the
    // middle.
    EXPECT_EQ(a20.attr("linearGradient", "x1"), "1024");
    EXPECT_EQ(a20.attr("linearGradient", "x2"), "512");
}

// 20 x 1e9 does not fit in 32 bits; the gradient must still start at the
// right-hand edge.
TEST(Svg, LargeSizesDoNotOverflow)
{
    test_dir tmp;
    // An SVG can have such a size because it stores no pixels. The end point is checked too, as
    // half of the width.
    SvgDoc big = render_svg(tmp, {"-z", "0.5 0.5 0.5", "-x", "1000000000", "-y", "60", "-a", "20"});
    EXPECT_EQ(big.attr("svg", "viewBox"), "0 0 1000000000 60");
    EXPECT_EQ(big.attr("linearGradient", "x1"), "1000000000");
    EXPECT_EQ(big.attr("linearGradient", "x2"), "500000000");
    // 2,000,000,000 itself still fits in a signed 32-bit integer, but small multiples of it do
    // not. The empty label keeps the text layout out of this check.
    SvgDoc tall = render_svg(tmp, {"-z", "0.5 0.5 0.5", "-x", "60", "-y", "2000000000", "-l", ""}, "tall");
    EXPECT_EQ(tall.attr("linearGradient", "y2"), "2000000000");
}

// librsvg draws the SVG document like the PNG written from the same options.
TEST(Svg, RasterisedMatchesPng)
{
    test_dir tmp;
    make_picture(tmp / "pic.png");
    std::vector<std::string> args = {"-z", "0.1 0.6 0.3", "-x", "400", "-y", "300", "-a", "4", "-o", "0.4",
                                     "-l", "Hi there", "-s", "36", "-b", "b", "-k", "yes",
                                     "-e", tmp / "pic.png" + " 12 20"};
    Image png = render_png(tmp, args, "w");
    // Shares the name w with the PNG but not the extension, so both files exist side by side.
    render_svg(tmp, args, "w");
    // The document gives its size in points, so the pixel size is named to make the two pictures
    // comparable pixel for pixel.
    RunResult r = run(RSVG_CONVERT, "rsvg-convert",
                      {"-w", "400", "-h", "300", "-o", tmp / "raster.png", tmp / "w.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    Image raster = load_png(tmp / "raster.png");
    ASSERT_EQ(raster.width, 400);
    ASSERT_EQ(raster.height, 300);

    std::vector<std::string> none = args;
    // The later empty -l overrides the one already in args, leaving gradient and picture
    // unchanged.
    none.insert(none.end(), {"-l", ""});
    Box label = diff_box(png, render_png(tmp, none, "nolabel"));
    ASSERT_FALSE(label.empty());
    long outside_bad = 0, inside_sum = 0, inside_n = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 400; x++) {
            // Three pixels are added on each side, because outlines drawn by another renderer may
            // spread slightly past the ink found in the PNG.
            bool in_label = x >= label.x0 - 3 && x <= label.x1 + 3 && y >= label.y0 - 3 && y <= label.y1 + 3;
            int d = channel_diff(png.at(x, y), raster.at(x, y));
            if (in_label) {
                inside_sum += d;
                inside_n++;
            } else {
                // Outside the label each pixel has to agree within 3. Inside, only the average
                // difference is limited, since the edges of the glyphs are smoothed differently.
                outside_bad += d > 3;
            }
        }
    EXPECT_EQ(outside_bad, 0) << "gradient and picture";
    EXPECT_LT(static_cast<double>(inside_sum) / inside_n, 12.0) << "the label, drawn as paths";
    // A higher threshold than the default, so that small differences between the renderers don't
    // widen the box. It is the label's position that is compared here, not its shading.
    Box raster_label = diff_box(raster, render_png(tmp, none, "nolabel"), 24);
    EXPECT_NEAR(raster_label.x0, label.x0, 3);
    EXPECT_NEAR(raster_label.y0, label.y0, 3);
    EXPECT_NEAR(raster_label.x1, label.x1, 3);
    EXPECT_NEAR(raster_label.y1, label.y1, 3);
}

} // namespace
