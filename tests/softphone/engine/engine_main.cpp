// GoogleTest's main for the in-process engine tests: GTK with thread
// support on the display, and a home of its own whose .asoundrc offers
// sound devices that play into and record from files.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdlib.h>

#include <string>

#include "../settings_store/test_dir.h"

namespace {

// A capture-only, a playback-only and a two-way device; the default device
// never opens.
const char *const ASOUNDRC = R"(pcm.!default {
	type hw
	card 99
}
pcm.test_tofile {
	type file
	slave.pcm "null"
	file "@HOME@/play.raw"
	format "raw"
}
pcm.test_fromfile {
	type file
	slave.pcm "null"
	file "/dev/null"
	infile "@HOME@/capture.raw"
	format "raw"
}
pcm.test_mic {
	type asym
	capture.pcm "test_fromfile"
	hint.description "Test microphone"
}
pcm.test_speaker {
	type asym
	playback.pcm "test_tofile"
	hint.description "Test speaker"
}
pcm.test_headset {
	type asym
	playback.pcm "test_tofile"
	capture.pcm "test_fromfile"
	hint.description "Test headset"
}
)";

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    test_dir home;
    std::string rc = ASOUNDRC;
    for (size_t at; (at = rc.find("@HOME@")) != std::string::npos;)
        rc.replace(at, 6, home.path());
    write_file(home.file(".asoundrc"), rc);
    write_file(home.file("capture.raw"), std::string(64000, '\0'));
    setenv("HOME", home.path().c_str(), 1);

    gdk_threads_init();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    // Criticals and warnings of GTK point at wrong calls: fail on them.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    return RUN_ALL_TESTS();
}
