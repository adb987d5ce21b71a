// Unit tests of the SIP half: documents, strings, ids, defaults, life cycle
// and the errors of transports, accounts and buddies.
#include "core.h"
#include "pidf.h"
#include "pjsua.h"

#include <gtest/gtest.h>

// Both macros must stand before re_dbg.h, whose debug macros expand them. The test below calls
// dbg_printf directly, so level 0 does not silence it.
#define DEBUG_MODULE "test"
#define DEBUG_LEVEL 0
#include <re_dbg.h>

#include <fstream>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(Pidf, BasicNoteAndActivity)
{
	const char doc[] =
		"<?xml version=\"1.0\"?>"
		"<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" xmlns:dm=\"urn:ietf:params:xml:ns:pidf:data-model\""
		" xmlns:rpid=\"urn:ietf:params:xml:ns:pidf:rpid\" entity=\"sip:a@b\">"
		"<tuple id=\"t\"><status><basic>closed</basic></status></tuple>"
		"<dm:person id=\"p\"><rpid:activities><rpid:busy/></rpid:activities>"
		"<dm:note>  In a meeting &amp; busy </dm:note></dm:person></presence>";
	pidf_status st;
	// The - 1 leaves out the array's terminating zero, which is not part of the document.
	ASSERT_TRUE(pidf_parse(doc, sizeof doc - 1, &st));
	// has_basic tells that a basic element was found, open tells its value. Both are checked
	// because open alone could not tell "closed" from "absent".
	EXPECT_TRUE(st.has_basic);
	EXPECT_FALSE(st.open);
	// The note comes from the person element, with outer blanks trimmed and &amp; decoded; the
	// busy activity reads as 2.
	EXPECT_EQ(st.note, "In a meeting & busy");
	EXPECT_EQ(st.activity, 2);
}

TEST(Pidf, RejectsBadDocuments)
{
	// In order: empty input, elements left open, a foreign root element, bytes that are not UTF-8,
	// and plain text.
	struct { const char *doc; } cases[] = {
		{""},
		{"<presence><tuple>"},
		{"<html><body/></html>"},
		{"<presence>\xff\xfe</presence>"},
		{"not xml at all"},
	};
	for (auto &c : cases) {
		pidf_status st;
		EXPECT_FALSE(pidf_parse(c.doc, strlen(c.doc), &st)) << c.doc;
	}
	// Well-formed XML of 16 + 70000 + 18 = 70034 bytes, so its size is the reason for the refusal.
	std::string big = "<presence><note>" + std::string(70000, 'x') + "</note></presence>";
	pidf_status st;
	EXPECT_FALSE(pidf_parse(big.data(), big.size(), &st));
}

TEST(Pidf, WriteRoundTripEscapes)
{
	// The markup characters must come back unchanged from the round trip. The trailing \x01 is not
	// allowed in XML 1.0 at all, so the expected note lacks it.
	std::string doc = pidf_write("sip:a@b", true, "Tom & \"Jerry\" <x>\x01", 1);
	pidf_status st;
	ASSERT_TRUE(pidf_parse(doc.data(), doc.size(), &st)) << doc;
	EXPECT_TRUE(st.open);
	EXPECT_EQ(st.note, "Tom & \"Jerry\" <x>");
	EXPECT_EQ(st.activity, 1);
}

TEST(IsComposing, States)
{
	bool active = false;
	std::string on = iscomposing_write(true), off = iscomposing_write(false);
	ASSERT_TRUE(iscomposing_parse(on.data(), on.size(), &active));
	EXPECT_TRUE(active);
	ASSERT_TRUE(iscomposing_parse(off.data(), off.size(), &active));
	EXPECT_FALSE(active);
	// 14 is the length of the text. An element without a state is an error and is not taken as
	// idle.
	EXPECT_FALSE(iscomposing_parse("<isComposing/>", 14, &active));
}

TEST(Strings, Utf8Repair)
{
	EXPECT_EQ(core_utf8("abc", 3), "abc");
	EXPECT_EQ(core_utf8("gr\xc3\xbc\xc3\x9f", 6), "gr\xc3\xbc\xc3\x9f");
	// The literal is split because a hex escape takes as many hex digits as follow: "\xffb" would
	// be one escape. The bad byte becomes U+FFFD, which is ef bf bd in UTF-8, and its neighbours
	// stay.
	EXPECT_EQ(core_utf8("a\xff" "b", 3), "a\xef\xbf\xbd" "b");
	EXPECT_EQ(core_utf8("\xc3", 1), "\xef\xbf\xbd");              // cut short
	// Two bad bytes give two replacement characters, not one for the sequence.
	EXPECT_EQ(core_utf8("\xc0\xaf", 2), "\xef\xbf\xbd\xef\xbf\xbd"); // overlong
	// Requires only that the lead byte is gone, without fixing how many replacements appear.
	EXPECT_EQ(core_utf8("\xed\xa0\x80", 3).find("\xed"), std::string::npos); // surrogate
	// A zero byte inside the text is replaced too, so the result can pass through C strings
	// without being cut. The explicit length 3 is needed, as a plain literal conversion would stop
	// at the zero.
	EXPECT_EQ(core_utf8(std::string("a\0b", 3).data(), 3), "a\xef\xbf\xbd" "b");
}

TEST(Strings, RedactsSecrets)
{
	std::string msg =
		"REGISTER sip:x SIP/2.0\r\n"
		"Authorization: Digest username=\"a\", response=\"0123\"\r\n"
		"proxy-authorization: Digest response=\"4567\"\r\n"
		"a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:SECRETKEY123|2^20\r\n";
	// Header names match without regard to case, as the second header is in lower case. The name
	// and the rest of the message stay readable; the values and the inline key go.
	std::string out = core_redact(msg);
	EXPECT_EQ(out.find("0123"), std::string::npos);
	EXPECT_EQ(out.find("4567"), std::string::npos);
	EXPECT_EQ(out.find("SECRETKEY"), std::string::npos);
	EXPECT_NE(out.find("Authorization: <hidden>"), std::string::npos);
	EXPECT_NE(out.find("inline:<hidden>"), std::string::npos);
	EXPECT_NE(out.find("REGISTER sip:x"), std::string::npos);
}

/* What core_log writes on standard output for text: the line after its
 * time and sender. */
static std::string console_line(const std::string &text)
{
	// Empties the buffer while descriptor 1 is still the real output; earlier text would otherwise
	// land in the capture.
	fflush(stdout);
	FILE *capture = tmpfile();
	// The swap is made on the descriptor, so it catches what is written through stdout without
	// touching the FILE object. saved keeps the real output alive for the way back.
	int saved = dup(STDOUT_FILENO);
	dup2(fileno(capture), STDOUT_FILENO);
	core_log(1, "test", "%s", text.c_str());
	// Must come before descriptor 1 is put back, or the buffered line would go to the real output.
	fflush(stdout);
	dup2(saved, STDOUT_FILENO);
	close(saved);
	// The duplicated descriptor shares its file offset with capture, which therefore stands at the
	// end after the write.
	rewind(capture);
	std::string out;
	// c is an int so that EOF stays distinct from the byte 0xff.
	for (int c; (c = fgetc(capture)) != EOF;)
		out += (char)c;
	fclose(capture);
	size_t at = out.find("test ");
	// Skips the five characters of "test ". If the sender is not found the whole output is kept,
	// and the failed comparison then shows it.
	out = at == std::string::npos ? out : out.substr(at + 5);
	size_t start = out.find_first_not_of(' ');
	// With nothing but blanks left, the start is the size and the result is empty.
	return out.substr(start == std::string::npos ? out.size() : start);
}

TEST(Strings, ConsoleShowsNoControlSequences)
{
	// Control bytes are shown as \xNN, while tab, newline and CR before LF pass. A lone CR is
	// escaped because it would let later text overwrite the line. The C1 control U+009B is escaped
	// both as UTF-8 and as a raw byte; whole multi-byte characters stay, and one cut short is
	// shown byte by byte.
	struct {
		std::string text, shown;
	} cases[] = {
		{"From: \"\x1b]0;owned\x07\x1b[2J\" <sip:a@b>", "From: \"\\x1b]0;owned\\x07\\x1b[2J\" <sip:a@b>"},
		{"INVITE sip:x SIP/2.0\r\nVia: a\tb\r\n", "INVITE sip:x SIP/2.0\r\nVia: a\tb\r\n"},
		{"over\rwrite\x7f\x08", "over\\x0dwrite\\x7f\\x08"},
		{"csi \xc2\x9b" "31m, raw \x9b" "31m", "csi \\xc2\\x9b" "31m, raw \\x9b" "31m"},
		{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e"},
		{"cut \xe2\x82", "cut \\xe2\\x82"},
	};
	// core_log ends the line itself, so the INVITE case, which already ends in CR LF, comes out
	// with one more LF.
	for (const auto &c : cases)
		EXPECT_EQ(console_line(c.text), c.shown + "\n") << c.text;
}

/* True when /etc/hosts maps localhost to 127.0.0.1 (it usually does). */
static bool hosts_maps_localhost()
{
	std::ifstream in("/etc/hosts");
	std::string line;
	while (std::getline(in, line)) {
		// Drops a trailing comment. Without a '#', find gives npos and substr keeps the whole
		// line.
		std::istringstream words(line.substr(0, line.find('#')));
		std::string ip, name;
		words >> ip;
		// The first word is the address and the rest are its names, so localhost is found in any
		// place among them.
		while (words >> name)
			if (ip == "127.0.0.1" && name == "localhost")
				return true;
	}
	return false;
}

TEST(Strings, NameAddr)
{
	struct { const char *in; bool ok; const char *uri, *name; } cases[] = {
		{"sip:bob@example.com", true, "sip:bob@example.com", ""},
		{"<sip:bob@example.com;transport=tcp>", true, "sip:bob@example.com;transport=tcp", ""},
		{"\"Bob B\" <sips:bob@example.com>", true, "sips:bob@example.com", "Bob B"},
		{"<>", false, "", ""},
		{"", false, "", ""},
		{"tel:+123", false, "", ""},
		{"http://example.com", false, "", ""},
	};
	for (auto &c : cases) {
		std::string uri, name;
		EXPECT_EQ(core_parse_nameaddr(c.in, &uri, &name), c.ok) << c.in;
		// uri and name are compared after a success only; a refused input makes no promise about
		// them.
		if (c.ok) {
			EXPECT_EQ(uri, c.uri);
			EXPECT_EQ(name, c.name);
		}
	}
	// A sips URI is rewritten as sip with transport=tls, and the parameter is not added twice when
	// already there.
	EXPECT_EQ(core_sendable_uri("sips:bob@example.com"), "sip:bob@example.com;transport=tls");
	EXPECT_EQ(core_sendable_uri("sips:b@h;transport=tls"), "sip:b@h;transport=tls");
	EXPECT_EQ(core_sendable_uri("sip:b@h"), "sip:b@h");
	// These results depend on the machine's hosts file, so they are checked only where it has the
	// entry. The route keeps port and parameters but drops the user part.
	if (hosts_maps_localhost()) {
		EXPECT_EQ(core_hosts_route("sip:bob@localhost:5070"), "sip:127.0.0.1:5070");
		EXPECT_EQ(core_hosts_route("<sip:localhost;transport=tcp>"),
			  "sip:127.0.0.1;transport=tcp");
	}
	// libre writes ";lr" itself: routes are handed over without it
	struct { const char *in, *out; } routes[] = {
		{"sip:proxy.example.com;lr", "sip:proxy.example.com"},
		{"sip:1.2.3.4:5060;transport=tcp;lr", "sip:1.2.3.4:5060;transport=tcp"},
		{"sip:p.example;LR;transport=udp", "sip:p.example;transport=udp"},
		{"sip:p.example;lr=on", "sip:p.example"},
		{"sips:p.example:5061;lr", "sip:p.example:5061;transport=tls"},
		{"sip:p.example;maddr=lrx", "sip:p.example;maddr=lrx"},
		{"sip:user;lr@p.example", "sip:user;lr@p.example"},
		{"sip:p.example", "sip:p.example"},
	};
	// The parameter goes whatever its case, place or value, but only as a whole parameter:
	// maddr=lrx stays, and so does ";lr" before the @, where it belongs to the user part.
	for (auto &r : routes)
		EXPECT_EQ(core_route_uri(r.in), r.out) << r.in;
	// An empty result means no route is needed or known: the host is already an address, or it has
	// no entry. The .invalid domain is reserved and never names a real host.
	EXPECT_EQ(core_hosts_route("sip:bob@127.0.0.1:5070"), "");
	EXPECT_EQ(core_hosts_route("sip:bob@no-such-host.invalid"), "");
	struct { int code; const char *text; } phrases[] = {
		{200, "OK"}, {403, "Forbidden"}, {408, "Request Timeout"},
		{423, "Interval Too Brief"}, {439, "First Hop Lacks Outbound Support"},
		{494, "Security Agreement Required"}, {500, "Server Internal Error"},
		{503, "Service Unavailable"}, {504, "Server Time-out"}, {607, "Unwanted"},
	};
	for (auto &p : phrases)
		EXPECT_STREQ(core_reason_phrase(p.code), p.text) << p.code;
}

TEST(Ids, NotReusedBeforeLastCallback)
{
	// Room for two ids, so after two allocs the next one gives -1.
	core_ids ids(2);
	int a = ids.alloc(), b = ids.alloc();
	EXPECT_EQ(ids.alloc(), -1);
	// A held id that is released stays unavailable until unhold, so a late callback cannot be
	// mistaken for one about a new object.
	ids.hold(a);
	ids.release(a);
	EXPECT_EQ(ids.alloc(), -1) << "a still has a callback pending";
	ids.unhold(a);
	EXPECT_EQ(ids.alloc(), a);
	// Both ids are in use again here, so the free queue is empty and its order comes from these
	// two releases alone.
	ids.release(b);
	ids.release(a);
	EXPECT_EQ(ids.alloc(), b) << "the id released first is taken first";
}

TEST(Defaults, Records)
{
	pjsua_config ua;
	pjsua_config_default(&ua);
	EXPECT_EQ(ua.max_calls, 4u);
	EXPECT_EQ(ua.thread_cnt, 1u);
	EXPECT_EQ(ua.use_srtp, PJMEDIA_SRTP_DISABLED);
	EXPECT_EQ(ua.srtp_secure_signaling, 1);
	pjsua_logging_config log;
	pjsua_logging_config_default(&log);
	EXPECT_EQ(log.console_level, 4u);
	pjsua_media_config media;
	pjsua_media_config_default(&media);
	EXPECT_EQ(media.clock_rate, 16000u);
	EXPECT_EQ(media.snd_clock_rate, 0u);
	EXPECT_EQ(media.audio_frame_ptime, 20u);
	EXPECT_EQ(media.ec_tail_len, 200u);
	EXPECT_EQ(media.turn_conn_type, PJ_TURN_TP_UDP);
	pjsua_acc_config acc;
	pjsua_acc_config_default(&acc);
	EXPECT_EQ(acc.reg_timeout, 300u);
	EXPECT_EQ(acc.use_srtp, PJMEDIA_SRTP_DISABLED);
	pj_str_t s = pj_str((char *)"abc");
	EXPECT_EQ(s.slen, 3);
	// A null pointer gives an empty string; its length must not be measured.
	EXPECT_EQ(pj_str(nullptr).slen, 0);
}

namespace {
/* A port bound on loopback (UDP), closed on destruction. */
struct busy_port {
	int fd;
	unsigned port;
	busy_port()
	{
		fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in sin{};
		sin.sin_family = AF_INET;
		sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// sin was zeroed, so the port is 0 and the system picks a free one; getsockname below
		// reads it back, in network byte order.
		bind(fd, (sockaddr *)&sin, sizeof sin);
		socklen_t l = sizeof sin;
		getsockname(fd, (sockaddr *)&sin, &l);
		port = ntohs(sin.sin_port);
	}
	~busy_port() { close(fd); }
};

// Gives every test a freshly started layer and destroys it afterwards. Ids therefore do not carry
// over, and a test may count on its first transport being 0.
struct layer : ::testing::Test {
	pj_pool_t *pool = nullptr;
	void SetUp() override
	{
		// Has to come first: without a created layer pjsua_pool_create returns null. A failed
		// ASSERT here keeps the test body from running.
		ASSERT_EQ(pjsua_create(), PJ_SUCCESS);
		pool = pjsua_pool_create("test", 1000, 1000);
		ASSERT_NE(pool, nullptr);
		pjsua_config cfg;
		pjsua_config_default(&cfg);
		pjsua_logging_config log;
		pjsua_logging_config_default(&log);
		log.console_level = 2;
		ASSERT_EQ(pjsua_init(&cfg, &log, nullptr), PJ_SUCCESS);
		ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
	}
	void TearDown() override { EXPECT_EQ(pjsua_destroy(), PJ_SUCCESS); }
	pjsua_transport_config loopback(unsigned port)
	{
		pjsua_transport_config c;
		pjsua_transport_config_default(&c);
		c.port = port;
		c.bound_addr = pj_strdup3(pool, "127.0.0.1");
		return c;
	}
};
} // namespace

TEST_F(layer, PoolStrings)
{
	pj_str_t a = pj_strdup3(pool, "hello");
	// Built from pointer and length, as a pj_str_t does not promise a terminating zero.
	EXPECT_EQ(std::string(a.ptr, a.slen), "hello");
	pj_str_t e = pj_strdup3(pool, "");
	EXPECT_EQ(e.ptr, nullptr);
	EXPECT_EQ(e.slen, 0);
	pj_str_t n = pj_strdup3(pool, nullptr);
	EXPECT_EQ(n.slen, 0);
}

/* libre's own warnings follow the console level and go to standard output. */
TEST_F(layer, LibreWarningsOnTheConsole)
{
	pjsua_logging_config log;
	pjsua_logging_config_default(&log);
	struct { unsigned level; bool shown; } cases[] = {{0, false}, {1, false}, {2, true}};
	for (auto &c : cases) {
		log.console_level = c.level;
		ASSERT_EQ(pjsua_reconfigure_logging(&log), PJ_SUCCESS);
		testing::internal::CaptureStdout();
		// stderr is captured as well, to show that nothing is written there at any of the levels.
		testing::internal::CaptureStderr();
		dbg_printf(DBG_WARNING, "sip: msg decode err: %s\n", "Bad message");
		std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err, "") << "console " << c.level;
		EXPECT_EQ(out.find("libre") != std::string::npos &&
			  out.find("sip: msg decode err: Bad message\n") != std::string::npos,
			  c.shown) << "console " << c.level << ": " << out;
	}
}

TEST_F(layer, TransportErrors)
{
	busy_port busy;
	pjsua_transport_config c = loopback(busy.port);
	// A marker value: if it is still there after a failure, the call did not write the id.
	pjsua_transport_id id = 77;
	pj_status_t st = pjsua_transport_create(PJSIP_TRANSPORT_UDP, &c, &id);
	EXPECT_EQ(st, PJ_STATUS_FROM_OS(EADDRINUSE));
	EXPECT_EQ(id, 77) << "id written only on success";
	pjsua_transport_config any;
	pjsua_transport_config_default(&any);
	any.port = busy.port;  /* the default address, and loopback beside it */
	EXPECT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_UDP, &any, &id),
		  PJ_STATUS_FROM_OS(EADDRINUSE));
	EXPECT_EQ(id, 77);
	// The port is now left to the system, so the create succeeds. Getting id 0 shows that the two
	// failed attempts used none up.
	c.port = 0;
	ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_UDP, &c, &id), PJ_SUCCESS);
	EXPECT_EQ(id, 0);
	EXPECT_EQ(pjsua_transport_create((pjsip_transport_type_e)9, &c, &id), PJ_EINVAL);
	pjsua_acc_id acc = -1;
	// Only transport 0 exists here, so 5 is refused.
	EXPECT_EQ(pjsua_acc_add_local(5, 1, &acc), PJ_EINVAL);
	ASSERT_EQ(pjsua_acc_add_local(0, 1, &acc), PJ_SUCCESS);
	pjsua_acc_info info;
	ASSERT_EQ(pjsua_acc_get_info(acc, &info), PJ_SUCCESS);
	// Compares the first 15 characters, up to the colon, because the port after it differs from
	// run to run.
	EXPECT_EQ(std::string(info.acc_uri.ptr, 15), "<sip:127.0.0.1:");
	EXPECT_EQ(pjsua_acc_get_info(acc + 1, &info), PJ_EINVAL);
}

TEST_F(layer, TlsListenerWithoutCertificate)
{
	// Starts before the create, which prints the message. A missing certificate is reported there
	// but does not make the call fail.
	testing::internal::CaptureStdout();
	pjsua_transport_config c = loopback(0);
	pjsua_transport_id id = -1;
	EXPECT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_TLS, &c, &id), PJ_SUCCESS);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("no certificate"), std::string::npos) << out;
	pjsua_acc_id acc = -1;
	ASSERT_EQ(pjsua_acc_add_local(id, 0, &acc), PJ_SUCCESS);
	pjsua_acc_info info;
	ASSERT_EQ(pjsua_acc_get_info(acc, &info), PJ_SUCCESS);
	EXPECT_NE(std::string(info.acc_uri.ptr, info.acc_uri.slen).find(";transport=tls>"),
		  std::string::npos);
}

TEST_F(layer, BuddyLimitsAndUserData)
{
	pjsua_transport_config c = loopback(0);
	pjsua_transport_id tid;
	ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_UDP, &c, &tid), PJ_SUCCESS);
	pjsua_acc_id acc;
	ASSERT_EQ(pjsua_acc_add_local(tid, 1, &acc), PJ_SUCCESS);
	pjsua_buddy_config bc;
	pjsua_buddy_config_default(&bc);
	bc.uri = pj_str((char *)"tel:+1234");
	pjsua_buddy_id id = 55;
	EXPECT_EQ(pjsua_buddy_add(&bc, &id), PJ_EINVAL);
	EXPECT_EQ(id, 55);
	int dummy;
	// Fills the table to its limit so that the next add must fail. The buddies share one user_data
	// address, which is stored and compared but not read through.
	for (int i = 0; i < PJSUA_MAX_BUDDIES; ++i) {
		std::string uri = "<sip:friend" + std::to_string(i) + "@127.0.0.1:9>";
		bc.uri = pj_strdup3(pool, uri.c_str());
		bc.user_data = &dummy;
		ASSERT_EQ(pjsua_buddy_add(&bc, &id), PJ_SUCCESS) << i;
	}
	EXPECT_EQ(pjsua_buddy_add(&bc, &id), PJ_ETOOMANY);
	EXPECT_EQ(pjsua_buddy_get_user_data(3), &dummy);
	EXPECT_EQ(pjsua_buddy_set_user_data(3, nullptr), PJ_SUCCESS);
	EXPECT_EQ(pjsua_buddy_get_user_data(3), nullptr);
	pjsua_buddy_info info;
	ASSERT_EQ(pjsua_buddy_get_info(3, &info), PJ_SUCCESS);
	// The state before any presence has arrived: unknown, with "?" as its text.
	EXPECT_EQ(std::string(info.status_text.ptr, info.status_text.slen), "?");
	EXPECT_EQ(info.status, PJSUA_BUDDY_STATUS_UNKNOWN);
	// After the delete the id is invalid everywhere: user data reads as null, and a second delete
	// is refused.
	EXPECT_EQ(pjsua_buddy_del(3), PJ_SUCCESS);
	EXPECT_FALSE(pjsua_buddy_is_valid(3));
	EXPECT_EQ(pjsua_buddy_get_user_data(3), nullptr);
	EXPECT_EQ(pjsua_buddy_del(3), PJ_EINVAL);
	ASSERT_EQ(pjsua_buddy_add(&bc, &id), PJ_SUCCESS);
	EXPECT_EQ(id, 3) << "the only free id";
}

TEST_F(layer, LifeCycleErrors)
{
	// SetUp has already created the layer, and a second one is not allowed beside it.
	EXPECT_EQ(pjsua_create(), PJ_EINVALIDOP);
	pjsua_acc_config cfg;
	pjsua_acc_config_default(&cfg);
	cfg.id = pj_str((char *)"not a uri");
	pjsua_acc_id acc = 9;
	EXPECT_EQ(pjsua_acc_add(&cfg, 0, &acc), PJ_EINVAL);
	EXPECT_EQ(acc, 9);
	// SetUp adds no account and the add above failed, so id 0 is invalid in the calls from here
	// on. to also serves as the message text, since nothing is sent.
	EXPECT_EQ(pjsua_acc_del(0), PJ_EINVAL);
	pj_str_t to = pj_str((char *)"sip:x@127.0.0.1");
	EXPECT_EQ(pjsua_im_send(0, &to, nullptr, &to, nullptr, nullptr), PJ_EINVAL);
	EXPECT_EQ(pjsua_im_typing(0, &to, 1, nullptr), PJ_EINVAL);
}

// Uses no fixture, so no layer is running: queries fail, while destroy succeeds with nothing to
// destroy.
TEST(LifeCycle, CallsBeforeInitAndAfterDestroy)
{
	pjsua_buddy_info info;
	EXPECT_EQ(pjsua_buddy_get_info(0, &info), PJ_EINVALIDOP);
	EXPECT_EQ(pjsua_destroy(), PJ_SUCCESS);
	EXPECT_EQ(pjsua_pool_create("x", 1, 1), nullptr);
}

TEST(Logging, LevelAppliesAtOnce)
{
	pjsua_logging_config log;
	pjsua_logging_config_default(&log);
	// A message is shown when its level is not above the console level: 6 passes at 6 but not at
	// 5, and 0 hides even level 1.
	struct { unsigned level; int msg; bool shown; } cases[] = {
		{0, 1, false}, {1, 1, true}, {3, 4, false}, {4, 4, true},
		{6, 6, true}, {5, 6, false},
	};
	for (auto &c : cases) {
		log.console_level = c.level;
		ASSERT_EQ(pjsua_reconfigure_logging(&log), PJ_SUCCESS);
		testing::internal::CaptureStdout();
		core_log(c.msg, "test", "message at %d", c.msg);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(out.find("message at") != std::string::npos, c.shown)
			<< "console " << c.level << ", message " << c.msg;
	}
	// The level outlives this test, as no layer is torn down here, so the default of 4 is put back
	// for whatever runs next in the process.
	log.console_level = 4;
	pjsua_reconfigure_logging(&log);
}
