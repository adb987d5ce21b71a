// Shared by the image generators' tests: running a program with its output
// captured, and PNG decoding and writing through cairo (never through the
// program under test). Folders and whole files come from the harness.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "test_files.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace imagegen_test {

namespace fs = std::filesystem;

// Every occurrence of from in s replaced by to.
inline std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// A test name from a case's title: letters and digits kept, '_' for the rest.
inline std::string title_name(const char *title)
{
    std::string name;
    for (const char *p = title; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A test name for each case of a table, from the case's title.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    return title_name(info.param.title);
}

// "{T}" in a case's text replaced by the test's folder.
inline std::string fill(const std::string &s, const test_dir &t)
{
    return replace_all(s, "{T}", t.path());
}

inline std::vector<std::string> fill(const std::vector<std::string> &args, const test_dir &t)
{
    std::vector<std::string> out;
    for (const std::string &a : args)
        out.push_back(fill(a, t));
    return out;
}

struct RunOptions {
    std::map<std::string, std::string> set_env;
    std::vector<std::string> unset_env;
    std::string cwd;
    int umask_value = -1;
    long long file_size_limit = -1; // bytes; SIGXFSZ is ignored so writes fail
    long long address_space_limit = -1; // bytes; not under AddressSanitizer
};

struct RunResult {
    std::string out, err;
    int status = -1; // exit status, or 128 + signal
    long max_rss_kb = 0;
    double cpu_seconds = 0;
};

inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs program with argv[0] set to name; output goes through files in a
// private folder; the child is killed after 60 s.
inline RunResult run(const std::string &program, const std::string &name,
                     const std::vector<std::string> &args, const RunOptions &opt = {})
{
    test_dir io;
    std::string out_path = io / "out", err_path = io / "err";
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        std::string key = entry.substr(0, entry.find('='));
        bool drop = opt.set_env.count(key) > 0;
        for (const std::string &u : opt.unset_env)
            drop |= u == key;
        if (!drop)
            env.push_back(entry);
    }
    for (const auto &kv : opt.set_env)
        env.push_back(kv.first + "=" + kv.second);
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> words{name};
    words.insert(words.end(), args.begin(), args.end());
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(125);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
            _exit(125);
        if (opt.umask_value >= 0)
            umask(static_cast<mode_t>(opt.umask_value));
        if (opt.file_size_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl;
            rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(opt.file_size_limit);
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(125);
        }
#if !defined(__SANITIZE_ADDRESS__)
        if (opt.address_space_limit >= 0) {
            struct rlimit rl;
            rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(opt.address_space_limit);
            if (setrlimit(RLIMIT_AS, &rl) != 0)
                _exit(125);
        }
#endif
        alarm(60);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(126);
    }
    int st = 0;
    struct rusage ru {};
    while (wait4(pid, &st, 0, &ru) < 0) {
    }
    RunResult r;
    r.max_rss_kb = ru.ru_maxrss;
    r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = file_contents(out_path);
    r.err = file_contents(err_path);
    return r;
}

// Runs program in folder t, its working folder, on args with "{T}" filled in.
inline RunResult run_in(const test_dir &t, const std::string &program, const std::string &name,
                        const std::vector<std::string> &args, RunOptions opt = {})
{
    opt.cwd = t.path();
    return run(program, name, fill(args, t), opt);
}

// Runs that must not hold a whole huge picture get this much address
// space, and hold less than small_memory_kb in it.
const long long limited_address_space = 2LL << 30;
const long small_memory_kb = 100 * 1024;

// A huge picture refused from its header: little memory, under a second.
inline void expect_refused_cheaply(const RunResult &r)
{
    EXPECT_LT(r.max_rss_kb, small_memory_kb);
    EXPECT_LT(r.cpu_seconds, 1.0);
}

struct Rgba {
    int r, g, b, a;
};

// A decoded picture, unpremultiplied, 0..255 per channel.
struct Image {
    int width = 0, height = 0;
    bool has_alpha = false;
    std::vector<Rgba> pixels;
    Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Image from_surface(cairo_surface_t *s)
{
    Image img;
    cairo_surface_flush(s);
    img.width = cairo_image_surface_get_width(s);
    img.height = cairo_image_surface_get_height(s);
    cairo_format_t format = cairo_image_surface_get_format(s);
    img.has_alpha = format == CAIRO_FORMAT_ARGB32;
    const unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; y++) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(data + y * stride);
        for (int x = 0; x < img.width; x++) {
            uint32_t p = row[x];
            int a = img.has_alpha ? static_cast<int>(p >> 24) : 255;
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (a > 0 && a < 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            img.pixels.push_back({r, g, b, a});
        }
    }
    return img;
}

// Decodes a PNG file; throws when it is not one.
inline Image load_png(const std::string &path)
{
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        std::string why = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        throw std::runtime_error("cannot decode " + path + ": " + why);
    }
    Image img = from_surface(s);
    cairo_surface_destroy(s);
    return img;
}

// Writes a fixture PNG; with alpha false the file is RGB without alpha.
inline void make_png(const std::string &path, int w, int h, bool alpha,
                     const std::function<Rgba(int, int)> &colour)
{
    cairo_surface_t *s =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(data + y * stride);
        for (int x = 0; x < w; x++) {
            Rgba c = colour(x, y);
            int a = alpha ? c.a : 255;
            auto pm = [a](int v) { return static_cast<uint32_t>((v * a + 127) / 255); };
            row[x] = static_cast<uint32_t>(a) << 24 | pm(c.r) << 16 | pm(c.g) << 8 | pm(c.b);
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write fixture " + path);
}

// A 48x48 opaque picture of noise: it compresses badly, so an icon made
// from it is larger than a small file-size limit.
inline void make_noise_png(const std::string &path)
{
    make_png(path, 48, 48, true, [](int x, int y) {
        unsigned h = (x * 73856093u) ^ (y * 19349663u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        return Rgba{int(h & 255), int(h >> 8 & 255), int(h >> 16 & 255), 255};
    });
}

// An 8-bit grey PNG, black, that declares width by height pixels but holds
// only its first rows (all of them when rows is height): small on disk,
// large once decoded.
inline void make_declared_png(const std::string &path, uint32_t width, uint32_t height, uint32_t rows)
{
    auto be32 = [](std::string &s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s += static_cast<char>(v >> shift & 0xff);
    };
    auto chunk = [&](std::string &file, const char *type, const std::string &data) {
        be32(file, static_cast<uint32_t>(data.size()));
        std::string body = type + data;
        file += body;
        be32(file, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    be32(header, width);
    be32(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);

    std::string idat, row(width + 1, '\0'); // filter byte, then the pixels
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        throw std::runtime_error("deflateInit");
    std::vector<unsigned char> buf(1 << 16);
    for (uint32_t y = 0; y <= rows; y++) {
        bool last = y == rows;
        z.next_in = reinterpret_cast<Bytef *>(&row[0]);
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int ret;
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            ret = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char *>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0 || (last && ret != Z_STREAM_END));
    }
    deflateEnd(&z);

    std::string file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", idat);
    chunk(file, "IEND", "");
    write_file(path, file);
}

inline int channel_diff(const Rgba &a, const Rgba &b)
{
    int d = std::abs(a.r - b.r);
    d = std::max(d, std::abs(a.g - b.g));
    d = std::max(d, std::abs(a.b - b.b));
    return std::max(d, std::abs(a.a - b.a));
}

inline bool near(const Rgba &a, const Rgba &b, int tolerance)
{
    return channel_diff(a, b) <= tolerance;
}

inline std::string describe(const Rgba &c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           "," + std::to_string(c.a) + ")";
}

// Checks the pixels from (x0, y0) up to, not including, (x1, y1) against
// want(x, y), give or take tolerance per channel; the first five that
// differ are reported.
inline void expect_region(const Image &img, int x0, int y0, int x1, int y1,
                          const std::function<Rgba(int, int)> &want, int tolerance = 2)
{
    int bad = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (!near(img.at(x, y), want(x, y), tolerance) && bad++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << " want " << describe(want(x, y)) << " got "
                              << describe(img.at(x, y));
    EXPECT_EQ(bad, 0);
}

// The bounding box of the pixels where two pictures of one size differ.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; // inclusive
    long count = 0;
    bool empty() const { return count == 0; }
};

inline Box diff_box(const Image &a, const Image &b, int threshold = 8)
{
    Box box;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (channel_diff(a.at(x, y), b.at(x, y)) > threshold) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
                box.count++;
            }
    return box;
}

// Every file name in a folder.
inline std::vector<std::string> list_dir(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A path of exactly length bytes that names target: target's folder, then
// "./" repeated, then its file name. Used to show a long path is not cut.
inline std::string padded_path(const std::string &dir, const std::string &file, size_t length)
{
    std::string p = dir + "/";
    while (p.size() + 2 + file.size() <= length)
        p += "./";
    if (p.size() + file.size() < length)
        p += "/";
    p += file;
    if (p.size() != length)
        throw std::runtime_error("padded_path length");
    return p;
}

} // namespace imagegen_test
