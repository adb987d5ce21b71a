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
#include "start_engine.h"

std::string engine_environment::home;
int engine_environment::port;

std::string write_wav(const char *name, double freq, unsigned rate, double seconds)
{
    std::string path = engine_environment::home + "/" + name;
    write_wav_file(path, freq, rate, seconds);
    return path;
}

void engine_environment::SetUp()
{
    gchar *dir = g_dir_make_tmp("tolvo-calls-XXXXXX", nullptr);
    ASSERT_TRUE(dir);
    home = dir;
    g_free(dir);
    write_file_devices(home, device_layout::default_device, 1000, 16000, 60);
    setenv("HOME", home.c_str(), 1);

    ASSERT_TRUE(build_real_ui());
    create_file_filters();
    tolvo_state->im_windows = g_hash_table_new(g_str_hash, g_str_equal);
    tolvo_state->active_calls = g_hash_table_new(g_str_hash, g_str_equal);
    port = free_port(2);
    ASSERT_GT(port, 0);
    gchar *port_text = g_strdup_printf("%d", port);
    gtk_entry_set_text(tolvo_state->sip_port, port_text);
    g_free(port_text);
    gtk_toggle_button_set_active(tolvo_state->disable_tcp, TRUE);
    gtk_entry_set_text(tolvo_state->call_timeout, "15");
    gtk_entry_set_text(tolvo_state->ring_command, "");
    gtk_entry_set_text(tolvo_state->max_calls, "8");
    gtk_range_set_value(GTK_RANGE(tolvo_state->loglevel_scaler), 1);
    gtk_combo_box_set_active(tolvo_state->sampling_rate, 1);
    ASSERT_EQ(start_engine(), 1);
}

void engine_environment::TearDown()
{
    {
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
    gdk_threads_enter();
    int status = RUN_ALL_TESTS();
    gdk_threads_leave();
    return status;
}
