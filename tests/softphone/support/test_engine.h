// pjsua running in the test process on a loopback UDP port, with the
// softphone's engine record and the friend and message callbacks, so the
// code under test reaches a real engine. One per process.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "backend_buddies.h"
#include "backend_context.h"
#include "backend_messages.h"
#include "buddylist.h"
#include "gtk_pump.h"
#include "real_ui.h"

class test_engine {
public:
    // Starts pjsua; false (with the reason in *why) when it cannot.
    bool start(std::string *why)
    {
        auto fail = [why](const char *what) {
            *why = what;
            return false;
        };
        if (pjsua_create() != PJ_SUCCESS)
            return fail("pjsua_create");
        pjsua_config ua;
        pjsua_config_default(&ua);
        ua.cb.on_buddy_state = backend_on_buddy_state_change;
        ua.cb.on_pager = backend_on_pager;
        ua.cb.on_typing = backend_on_typing;
        pjsua_logging_config log;
        pjsua_logging_config_default(&log);
        log.console_level = 1;
        pjsua_media_config media;
        pjsua_media_config_default(&media);
        if (pjsua_init(&ua, &log, &media) != PJ_SUCCESS)
            return fail("pjsua_init");
        pjsua_transport_config udp;
        pjsua_transport_config_default(&udp);
        udp.bound_addr = pj_str(const_cast<char *>("127.0.0.1"));
        pjsua_transport_id transport;
        if (pjsua_transport_create(PJSIP_TRANSPORT_UDP, &udp, &transport) != PJ_SUCCESS)
            return fail("pjsua_transport_create");
        pjsua_acc_id account;
        if (pjsua_acc_add_local(transport, 1, &account) != PJ_SUCCESS)
            return fail("pjsua_acc_add_local");
        pjsua_acc_set_online_status(account, 1);
        if (pjsua_start() != PJ_SUCCESS)
            return fail("pjsua_start");
        pjsua_acc_info info;
        pjsua_acc_get_info(account, &info);
        uri_.assign(info.acc_uri.ptr, size_t(info.acc_uri.slen));
        backend_state = new backend_context();
        backend_state->pool = pjsua_pool_create("test", 1000, 1000);
        backend_state->registered_acc = -1;
        backend_state->local_acc = account;
        backend_state->player_id = -1;
        backend_state->quitting = 1; // until a test has its UI
        return true;
    }

    void stop()
    {
        if (!backend_state)
            return;
        backend_state->quitting = 1;
        // Reports waiting for the GDK lock must get it to end.
        without_gdk_lock([] { pjsua_destroy(); });
        delete backend_state;
        backend_state = nullptr;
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

// Between tests no UI exists: reports are held off by the quitting flag,
// and those under way are let finish before the UI goes.
inline void engine_resume(void)
{
    backend_state->quitting = 0;
}
inline void engine_pause(void)
{
    backend_state->quitting = 1;
    pump_for(200);
}

