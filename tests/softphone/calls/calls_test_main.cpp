// GoogleTest's main for the call tests: GTK on the display, the engine up
// for the whole run.
#include <math.h>
#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include <fstream>
#include <sstream>

#include "calls_fixture.h"
#include "../support/tone.h"

std::string engine_environment::home;
int engine_environment::port;

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_raw_tone(const std::string &path, double freq, unsigned rate, double seconds)
{
    std::vector<int16_t> samples = tone_make(freq, rate, size_t(rate * seconds), freq ? 6000 : 0);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(samples.data()),
              std::streamsize(samples.size() * sizeof(int16_t)));
}

std::string write_wav(const char *name, double freq, unsigned rate, double seconds)
{
    std::string path = engine_environment::home + "/" + name;
    std::vector<int16_t> samples = tone_make(freq, rate, size_t(rate * seconds));
    uint32_t bytes = uint32_t(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char *>(samples.data()), bytes);
    return path;
}

void write_file_devices(const std::string &home, double freq, unsigned rate)
{
    write_raw_tone(home + "/cap.raw", freq, rate, 60);
    std::ofstream out(home + "/.asoundrc");
    out << "pcm.tofile {\n type file\n slave.pcm \"null\"\n file \"" << home
        << "/play.raw\"\n format \"raw\"\n}\n"
        << "pcm.fromfile {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \""
        << home << "/cap.raw\"\n format \"raw\"\n}\n"
        << "pcm.!default {\n type asym\n playback.pcm \"tofile\"\n capture.pcm \"fromfile\"\n}\n";
}

double tone_seconds(const std::string &path, double freq, unsigned rate)
{
    std::string data = read_file(path);
    const auto *samples = reinterpret_cast<const int16_t *>(data.data());
    size_t count = data.size() / 2, window = rate / 10;
    int present_windows = 0;
    for (size_t at = 0; at + window <= count; at += window) {
        double energy = 0;
        for (size_t k = 0; k < window; k++)
            energy += double(samples[at + k]) * samples[at + k];
        if (sqrt(energy / window) > 100 && tone_ratio(samples + at, window, freq, rate) > 0.1)
            present_windows++;
    }
    return present_windows / 10.0;
}

void engine_environment::SetUp()
{
    gchar *dir = g_dir_make_tmp("tolvo-calls-XXXXXX", nullptr);
    ASSERT_TRUE(dir);
    home = dir;
    g_free(dir);
    write_file_devices(home, 1000, 16000);
    setenv("HOME", home.c_str(), 1);

    ASSERT_TRUE(build_real_ui());
    create_file_filters();
    tolvo_state->im_windows = g_hash_table_new(g_str_hash, g_str_equal);
    tolvo_state->active_calls = g_hash_table_new(g_str_hash, g_str_equal);
    port = free_port();
    ASSERT_NE(port, 0);
    gchar *port_text = g_strdup_printf("%d", port);
    gtk_entry_set_text(tolvo_state->sip_port, port_text);
    g_free(port_text);
    gtk_toggle_button_set_active(tolvo_state->disable_tcp, TRUE);
    gtk_entry_set_text(tolvo_state->call_timeout, "15");
    gtk_entry_set_text(tolvo_state->ring_command, "");
    gtk_entry_set_text(tolvo_state->max_calls, "8");
    gtk_range_set_value(GTK_RANGE(tolvo_state->loglevel_scaler), 1);
    gtk_combo_box_set_active(tolvo_state->sampling_rate, 1);
    ASSERT_EQ(backend_start(), 1);
}

void engine_environment::TearDown()
{
    {
        gdk_lock hold;
        backend_stop();
    }
    g_hash_table_destroy(tolvo_state->im_windows);
    g_hash_table_destroy(tolvo_state->active_calls);
    g_free(tolvo_state->last_played_file);
    tolvo_state->last_played_file = nullptr;
    destroy_real_ui();
    gchar *argv[] = {const_cast<gchar *>("rm"), const_cast<gchar *>("-rf"),
                     const_cast<gchar *>(home.c_str()), nullptr};
    g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
}

// A network of our own with only loopback: the engine binds to the
// default source address, which is then 127.0.0.1, and nothing of the
// test reaches another host. The X server is still reached by its socket
// file. Children (sipp, the second tolvo, xdotool) share it.
static bool isolate_network(void)
{
    if (unshare(CLONE_NEWNET) != 0) {
        perror("unshare(CLONE_NEWNET)");
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct ifreq request = {};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        close(fd);
    if (!up)
        perror("loopback up");
    return up;
}

int main(int argc, char **argv)
{
    if (!isolate_network())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    gdk_threads_init();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    // Criticals of GTK point at wrong calls: fail on them.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL));
    ::testing::AddGlobalTestEnvironment(new engine_environment);
    return RUN_ALL_TESTS();
}
