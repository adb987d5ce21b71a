// tolvo's engine kept for a whole test program while each test builds and
// destroys its own UI: started by backend_start from a UI built for the
// purpose, on reserved loopback ports. Between tests no UI exists and the
// engine's reports are held off by its quitting flag. The program runs in
// a network of loopback only (TEST_LOOPBACK_ONLY), so the engine's local
// account is on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "backend_context.h"
#include "backend_stop.h"
#include "gtk_pump.h"
#include "ports.h"
#include "real_ui.h"
#include "start_engine.h"

class test_engine {
public:
    // Starts the engine; false (with the reason in *why) when it cannot.
    bool start(std::string *why)
    {
        int port = free_port(2);
        if (port < 0) {
            *why = "no free port";
            return false;
        }
        if (!build_real_ui()) {
            *why = "the UI";
            return false;
        }
        set_loopback_engine_settings(port);
        bool started = start_engine() == 1;
        if (started) {
            backend_state->quitting = 1; // until a test has its UI
            pjsua_acc_info info;
            pjsua_acc_get_info(backend_state->local_acc, &info);
            uri_.assign(info.acc_uri.ptr, size_t(info.acc_uri.slen));
        }
        destroy_real_ui();
        if (!started)
            *why = "backend_start";
        return started;
    }

    // Stops the engine as tolvo does, with a UI for the dialogs it answers.
    void stop()
    {
        if (!backend_state)
            return;
        backend_state->quitting = 1;
        if (!build_real_ui()) {
            ADD_FAILURE() << "no UI to stop the engine with";
            return;
        }
        backend_stop();
        destroy_real_ui();
    }

    // The local account's address, "<sip:127.0.0.1:PORT>".
    const std::string &uri() const { return uri_; }

private:
    std::string uri_;
};

// Starts the engine before a program's first test and stops it after its last.
class test_engine_environment : public ::testing::Environment {
public:
    explicit test_engine_environment(test_engine &engine) : engine_(engine) {}
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(engine_.start(&why)) << why;
    }
    void TearDown() override { engine_.stop(); }

private:
    test_engine &engine_;
};

// A test's UI exists from engine_resume to engine_pause: reports are let
// through only then, and those under way finish before the UI goes.
inline void engine_resume(void)
{
    backend_state->quitting = 0;
}
inline void engine_pause(void)
{
    backend_state->quitting = 1;
    pump_for(200);
}
