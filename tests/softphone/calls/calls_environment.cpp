// The call tests' environment: the real UI and the engine up for the
// whole run, in a home with ALSA file devices.
#include "calls_fixture.h"
#include "start_engine.h"
#include "test_files.h"

// Empty until SetUp has run, so write_wav and sipp_caller can only be used from inside a test.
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
    // Set before the UI and engine start, because ALSA looks for the user's configuration under
    // HOME.
    setenv("HOME", home.c_str(), 1);

    ASSERT_TRUE(build_real_ui());
    create_file_filters();
    // Keys are compared by text. The tables have no destroy functions, so they free neither keys
    // nor values.
    tolvo_state->im_windows = g_hash_table_new(g_str_hash, g_str_equal);
    tolvo_state->active_calls = g_hash_table_new(g_str_hash, g_str_equal);
    port = free_port(2);
    ASSERT_GT(port, 0);
    set_loopback_engine_settings(port);
    gtk_entry_set_text(tolvo_state->call_timeout, "15");
    gtk_entry_set_text(tolvo_state->ring_command, "");
    gtk_entry_set_text(tolvo_state->max_calls, "8");
    ASSERT_EQ(start_engine(), 1);
}

void engine_environment::TearDown()
{
    // The engine stops first, while the tables and widgets its calls work with still exist.
    backend_stop();
    g_hash_table_destroy(tolvo_state->im_windows);
    g_hash_table_destroy(tolvo_state->active_calls);
    g_free(tolvo_state->last_played_file);
    tolvo_state->last_played_file = nullptr;
    destroy_real_ui();
    test_dir::remove_tree(home);
}

namespace {
// The variable exists only to register the environment before main runs. GoogleTest owns the
// object and deletes it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new engine_environment);
}
