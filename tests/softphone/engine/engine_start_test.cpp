// Engine start-up from the preference widgets, its transports and local
// accounts, the failure path, re-configuration and stop.
#include "engine_fixture.h"

#include "backend_buddies.h"
#include "backend_calls.h"
#include "backend_incoming_call.h"
#include "backend_messages.h"
#include "backend_start.h"

namespace {

using Engine = EngineUi;

// The leading number counts and text after it is dropped, so "5070x" gives 5070; blanks before it
// are skipped. Values out of range fall back to 5060 rather than to the nearest limit: 65533 is
// the highest port accepted and 65534 already gives 5060, as does a number too long for an
// integer.
TEST(EngineSettings, BasePortFromItsEntry)
{
    struct {
        const char *text;
        int port;
    } cases[] = {{"", 5060},      {"0", 5060},      {"abc", 5060},  {"-5", 5060},
                 {"65534", 5060}, {"65533", 65533}, {"5070x", 5070}, {"1", 1},
                 {"99999999999999999999", 5060},    {" 5080", 5080}};
    for (const auto &c : cases)
        EXPECT_EQ(backend_sip_port(c.text), c.port) << "'" << c.text << "'";
}

// Unlike the port, a limit that is too high is cut to the maximum: "40" gives 32. Zero, negative
// or missing numbers give the default of 4.
TEST(EngineSettings, CallLimitFromItsEntry)
{
    struct {
        const char *text;
        int calls;
    } cases[] = {{"", 4}, {"0", 4}, {"-3", 4}, {"40", 32}, {"1", 1}, {"32", 32}, {"7 calls", 7}};
    for (const auto &c : cases)
        EXPECT_EQ(backend_max_calls(c.text), c.calls) << "'" << c.text << "'";
}

// Follows one engine through its whole life with the fixture's settings: console lines, accounts
// and ports, the configuration kept in the context, then the stop.
TEST_F(Engine, StartsTransportsAndLocalAccountsAndStops)
{
    ASSERT_EQ(start_engine(), 1);
    std::string expected = "Sampling rate is 16000 Hz\n"
                           "WARNING: Optional SRTP is disabled\n"
                           "max calls: 4\n";
    std::string text = console.text();
    // These lines must open the output in this order; the ones in the loop below may stand
    // anywhere after or between others.
    EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
    for (std::string line : {"Using port " + std::to_string(port) + "\n",
                             std::string("Local account set to UDP\n"),
                             std::string("Local account is now set to TCP\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // Transport failures are printed but do not make start_engine return 0, so the text has to be
    // searched for them.
    EXPECT_EQ(text.find("failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING: ICE"), std::string::npos);
    EXPECT_EQ(text.find("Using STUN"), std::string::npos);

    backend_context *e = backend_state;
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->pool, nullptr);
    // -1 stands for no account or player; real pjsua ids start at 0.
    EXPECT_EQ(e->registered_acc, -1);
    EXPECT_EQ(e->player_id, -1);
    EXPECT_EQ(e->quitting, 0);
    EXPECT_NE(e->udp_acc, -1);
    EXPECT_NE(e->tcp_acc, -1);
    EXPECT_NE(e->tls_acc, -1);
    // Both UDP and TCP set the local account in turn, and TCP comes later, so it wins when both
    // work.
    EXPECT_EQ(e->local_acc, e->tcp_acc);
    EXPECT_EQ(e->udp_config.port, unsigned(port));
    EXPECT_EQ(e->tcp_config.port, unsigned(port));
    EXPECT_EQ(e->tls_config.port, unsigned(port + 1));
    // Asks the system and not the context, which shows that the sockets are really bound.
    EXPECT_TRUE(port_taken(SOCK_DGRAM, port));
    EXPECT_TRUE(port_taken(SOCK_STREAM, port));
    EXPECT_TRUE(port_taken(SOCK_STREAM, port + 1));

    const pjsua_config &ua = e->ua_config;
    EXPECT_EQ(ua.max_calls, 4u);
    EXPECT_EQ(ua.thread_cnt, 1u);
    EXPECT_EQ(ua.use_srtp, PJMEDIA_SRTP_DISABLED);
    EXPECT_EQ(ua.srtp_secure_signaling, 0);
    EXPECT_EQ(ua.stun_srv_cnt, 0u);
    // The callbacks are compared by address, so a handler wired to the wrong event is caught even
    // though no event occurs here.
    EXPECT_EQ(ua.cb.on_reg_state, backend_on_registration_state_change);
    EXPECT_EQ(ua.cb.on_call_media_state, backend_on_call_media_state_change);
    EXPECT_EQ(ua.cb.on_incoming_call, backend_on_incoming_call);
    EXPECT_EQ(ua.cb.on_call_state, backend_on_call_state_change);
    EXPECT_EQ(ua.cb.on_buddy_state, backend_on_buddy_state_change);
    EXPECT_EQ(ua.cb.on_pager, backend_on_pager);
    EXPECT_EQ(ua.cb.on_typing, backend_on_typing);
    EXPECT_EQ(e->media_config.clock_rate, 16000u);
    EXPECT_EQ(e->media_config.snd_clock_rate, 16000u);
    EXPECT_EQ(e->media_config.quality, 5u);
    EXPECT_EQ(e->media_config.enable_turn, 0);
    EXPECT_EQ(e->log_config.console_level, 4u);
    // A pj_str_t need not end in a null character, so the string is built from its length.
    EXPECT_EQ(std::string(e->presence.note.ptr, size_t(e->presence.note.slen)), "Online");
    // These three are global variables of the pjsip libraries, not part of the context, so they
    // hold for the whole process.
    EXPECT_EQ(pjsip_use_compact_form, 1);
    EXPECT_EQ(pjsip_include_allow_hdr_in_dlg, 0);
    EXPECT_EQ(pjmedia_add_rtpmap_for_static_pt, 0);

    // Stopping here and not in TearDown lets the test see that the context is gone and that the
    // ports are free again.
    backend_stop();
    EXPECT_EQ(backend_state, nullptr);
    EXPECT_FALSE(port_taken(SOCK_DGRAM, port));
    EXPECT_FALSE(port_taken(SOCK_STREAM, port));
}

// Turns on together what the plain start leaves off. All widgets are set before start_engine,
// because the configuration is built from them there.
TEST_F(Engine, WidgetsTurnOnTheOptionalFeatures)
{
    app_state *s = tolvo_state;
    gtk_combo_box_set_active(s->sampling_rate, 5);
    gtk_range_set_value(GTK_RANGE(s->quality_scaler), 9);
    gtk_range_set_value(GTK_RANGE(s->loglevel_scaler), 2);
    gtk_toggle_button_set_active(s->disable_optional_srtp, FALSE);
    gtk_toggle_button_set_active(s->enable_ice, TRUE);
    gtk_toggle_button_set_active(s->disable_vad, TRUE);
    gtk_toggle_button_set_active(s->turn_use_tcp, TRUE);
    gtk_entry_set_text(s->turn_server, "127.0.0.1:3478");
    gtk_entry_set_text(s->stun_server, "127.0.0.1:3479");
    gtk_entry_set_text(s->public_ip, "198.51.100.7");
    gtk_entry_set_text(s->max_calls, "40");
    ASSERT_EQ(start_engine(), 1);

    // The order matters here as well: TURN is reported before the call limit and STUN after it.
    // The entry's "40" shows up as 32.
    std::string expected = "Sampling rate is 48000 Hz\n"
                           "WARNING: ICE is enabled\n"
                           "WARNING --- Using TURN server: 127.0.0.1:3478\n"
                           "WARNING: no_vad is turned on\n"
                           "max calls: 32\n"
                           "WARNING --- Using STUN server: 127.0.0.1:3479\n";
    std::string text = console.text();
    EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
    // The two lines are searched as one string, so the address must be printed directly before the
    // port.
    EXPECT_TRUE(console.has("WARNING --- Using public IP / hostname: 198.51.100.7\nUsing port " +
                            std::to_string(port) + "\n"))
        << text;

    backend_context *e = backend_state;
    EXPECT_EQ(e->ua_config.use_srtp, PJMEDIA_SRTP_OPTIONAL);
    EXPECT_EQ(e->ua_config.max_calls, 32u);
    EXPECT_EQ(e->ua_config.stun_srv_cnt, 1u);
    EXPECT_EQ(e->media_config.clock_rate, 48000u);
    EXPECT_EQ(e->media_config.quality, 9u);
    EXPECT_EQ(e->media_config.enable_ice, 1);
    EXPECT_EQ(e->media_config.no_vad, 1);
    EXPECT_EQ(e->media_config.enable_turn, 1);
    EXPECT_EQ(e->media_config.turn_conn_type, PJ_TURN_TP_TCP);
    const auto &cred = e->media_config.turn_auth_cred;
    EXPECT_EQ(cred.type, PJ_STUN_AUTH_CRED_STATIC);
    EXPECT_EQ(cred.data.static_cred.data_type, PJ_STUN_PASSWD_PLAIN);
    // No user, password or realm: a static credential with empty texts.
    EXPECT_EQ(cred.data.static_cred.username.slen, 0);
    EXPECT_EQ(cred.data.static_cred.data.slen, 0);
    EXPECT_EQ(cred.data.static_cred.realm.slen, 0);
    EXPECT_EQ(e->log_config.console_level, 2u);
    // One public address entry serves all three transports, so each configuration must carry it.
    for (const pjsua_transport_config *t : {&e->udp_config, &e->tcp_config, &e->tls_config})
        EXPECT_EQ(std::string(t->public_addr.ptr, size_t(t->public_addr.slen)), "198.51.100.7");
}

TEST_F(Engine, TurnAndStunAddressesAndTheTurnCredentialComeFromTheirEntries)
{
    app_state *s = tolvo_state;
    gtk_entry_set_text(s->turn_server, "127.0.0.1:3478");
    gtk_entry_set_text(s->turn_user, "turn-user");
    gtk_entry_set_text(s->turn_password, "turn-password");
    gtk_entry_set_text(s->turn_realm, "turn-realm");
    gtk_entry_set_text(s->stun_server, "127.0.0.1:3479");
    ASSERT_EQ(start_engine(), 1);
    // Goes by the stored length, as the texts need not be null-terminated.
    auto text = [](const pj_str_t &t) { return std::string(t.ptr, size_t(t.slen)); };
    const pjsua_media_config &media = backend_state->media_config;
    EXPECT_EQ(text(media.turn_server), "127.0.0.1:3478");
    EXPECT_EQ(media.turn_conn_type, PJ_TURN_TP_UDP) << "pjsua's default without TCP";
    const auto &cred = media.turn_auth_cred.data.static_cred;
    EXPECT_EQ(text(cred.username), "turn-user");
    EXPECT_EQ(text(cred.data), "turn-password");
    EXPECT_EQ(text(cred.realm), "turn-realm");
    EXPECT_EQ(media.enable_ice, 0) << "TURN is set whether or not ICE is on";
    EXPECT_EQ(text(backend_state->ua_config.stun_srv[0]), "127.0.0.1:3479");
}

TEST_F(Engine, DisabledTcpLeavesTheUdpLocalAccount)
{
    gtk_toggle_button_set_active(tolvo_state->disable_tcp, TRUE);
    // -1 leaves no row active in the combo box, which stands for a user who chose no rate.
    gtk_combo_box_set_active(tolvo_state->sampling_rate, -1);
    ASSERT_EQ(start_engine(), 1);
    EXPECT_FALSE(console.has("Sampling rate")) << "no rate chosen: pjsua's default";
    EXPECT_EQ(backend_state->media_config.clock_rate, 16000u);
    // 0 is pjsua's value for a sound device rate that follows clock_rate, so the engine must leave
    // it alone when no rate is chosen.
    EXPECT_EQ(backend_state->media_config.snd_clock_rate, 0u);
    EXPECT_TRUE(console.has("Local account set to UDP\nTCP transport is disabled\n"))
        << console.text();
    EXPECT_EQ(backend_state->tcp_acc, -1);
    // With TCP off nothing replaces the UDP account as the local one.
    EXPECT_EQ(backend_state->local_acc, backend_state->udp_acc);
    EXPECT_NE(backend_state->udp_acc, -1);
    EXPECT_FALSE(port_taken(SOCK_STREAM, port));
}

TEST_F(Engine, BusyUdpPortLeavesTcpAsLocalAccount)
{
    // UDP and TCP have separate port spaces, so this socket blocks the UDP transport only and TCP
    // can still use the same number.
    int blocker = bind_any(SOCK_DGRAM, port);
    ASSERT_GE(blocker, 0);
    ASSERT_EQ(start_engine(), 1);
    // The socket has to stay open until start_engine returns, or the bind would succeed.
    close(blocker);
    EXPECT_TRUE(console.has("pjsua_transport_create UDP failed.\nLocal account is now set to TCP\n"))
        << console.text();
    EXPECT_FALSE(console.has("Local account set to UDP"));
    EXPECT_EQ(backend_state->udp_acc, -1);
    EXPECT_EQ(backend_state->local_acc, backend_state->tcp_acc);
}

// Occupies each address the engine wants: the base port for UDP and TCP, and the next one for TLS.
// Start-up still returns 1, and local_acc keeps -1 because no account was made.
TEST_F(Engine, NoTransportAtAllStillRuns)
{
    int blockers[] = {bind_any(SOCK_DGRAM, port), bind_any(SOCK_STREAM, port),
                      bind_any(SOCK_STREAM, port + 1)};
    for (int fd : blockers)
        ASSERT_GE(fd, 0);
    ASSERT_EQ(start_engine(), 1);
    for (int fd : blockers)
        close(fd);
    for (const char *line : {"pjsua_transport_create UDP failed.\n",
                             "pjsua_transport_create TCP failed.\n",
                             "pjsua_transport_create TLS failed.\n"})
        EXPECT_TRUE(console.has(line)) << line;
    EXPECT_EQ(backend_state->local_acc, -1);
}

TEST_F(Engine, FailedCreateStopsStartUp)
{
    // pjsua exists already, so the engine's own pjsua_create fails.
    ASSERT_EQ(pjsua_create(), PJ_SUCCESS);
    // A failed start returns 0 but leaves the context in place, so backend_stop still has to be
    // called.
    EXPECT_EQ(start_engine(), 0);
    // The whole text is compared, which shows that start-up went no further and printed nothing
    // else.
    EXPECT_EQ(console.text(), "pjsua_create failed.");
    ASSERT_NE(backend_state, nullptr);
    gdk_threads_leave(); // main stops a failed engine without the lock
    backend_stop();
    // Taken again because TearDown calls GTK under the lock and then releases it.
    gdk_threads_enter();
    EXPECT_EQ(backend_state, nullptr);
    // A second create succeeds only if backend_stop destroyed the first instance. The new one is
    // destroyed at once so that later tests can start their own engine.
    EXPECT_EQ(pjsua_create(), PJ_SUCCESS) << "pjsua was not destroyed";
    pjsua_destroy();
}

// The level is read from its widget again while the engine runs, without a stop and a new start.
TEST_F(Engine, ReconfigureAppliesTheLogLevel)
{
    ASSERT_EQ(start_engine(), 1);
    gtk_range_set_value(GTK_RANGE(tolvo_state->loglevel_scaler), 1);
    backend_reconfigure();
    EXPECT_EQ(backend_state->log_config.console_level, 1u);
}

// Nothing is copied: the result points at the caller's characters, so the text must outlive it.
// The length leaves out the final null character, 23 for this text. A null text gives a null
// pointer with length 0, not a crash in strlen.
TEST(EngineSettings, ToPjStrPointsIntoTheText)
{
    const char *text = "sip:someone@example.org";
    pj_str_t s;
    EXPECT_EQ(to_pj_str(&s, text), &s);
    EXPECT_EQ(s.ptr, text);
    EXPECT_EQ(s.slen, pj_ssize_t(strlen(text)));
    to_pj_str(&s, nullptr);
    EXPECT_EQ(s.ptr, nullptr);
    EXPECT_EQ(s.slen, 0);
}

} // namespace
