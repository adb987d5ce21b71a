// SDP offer/answer between two local descriptions.
#include "call_sdp.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

// One end of a negotiation. sess owns the session, and m is a plain pointer to the audio line
// inside it, valid only as long as sess lives. key is handed to call_sdp_alloc and later to
// call_sdp_negotiate.
struct side {
	re_ptr<struct sdp_session> sess;
	struct sdp_media *m = nullptr;
	uint8_t key[STREAM_SRTP_KEY_LEN];
	side(unsigned rate, int srtp, uint16_t port)
	{
		struct sa la;
		sa_set_str(&la, "127.0.0.1", 0);
		struct sdp_session *s = nullptr;
		EXPECT_EQ(0, call_sdp_alloc(&s, &m, &la, port, rate, srtp, key));
		// sess takes over the reference from call_sdp_alloc, so the session is released with the
		// side.
		sess.reset(s);
	}
};

// Copies the buffer from its start to its end whatever the position, and leaves the position
// alone, so an offer can still be decoded afterwards.
std::string text(struct mbuf *mb)
{
	return std::string((const char *)mb->buf, mb->end);
}

// An offer's text decoded into s's session; sdp_decode's result.
int decode_offer(side &s, const std::string &offer)
{
	re_ptr<struct mbuf> mb(mbuf_alloc(offer.size()));
	mbuf_write_str(mb.get(), offer.c_str());
	// Back to the start, since decoding reads from the position and writing left it at the end.
	mb->pos = 0;
	return sdp_decode(s.sess.get(), mb.get(), true);
}

// offerer -> answerer -> offerer; results of both sides.
int exchange(side &o, int o_srtp, side &a, int a_srtp, call_sdp_result &ro, call_sdp_result &ra,
	     std::string *offer_text = nullptr, std::string *answer_text = nullptr)
{
	struct mbuf *offer = nullptr, *answer = nullptr;
	EXPECT_EQ(0, sdp_encode(&offer, o.sess.get(), true));
	// Takes ownership at once, so the early return below frees the offer too.
	re_ptr<struct mbuf> ofree(offer);
	if (offer_text)
		*offer_text = text(offer);
	EXPECT_EQ(0, sdp_decode(a.sess.get(), offer, true));
	// The answerer negotiates before it encodes, so that its answer carries the outcome. On
	// failure there is no answer and ro stays untouched.
	int err = call_sdp_negotiate(a.m, a_srtp, a.key, ra);
	if (err)
		return err;
	EXPECT_EQ(0, sdp_encode(&answer, a.sess.get(), false));
	re_ptr<struct mbuf> afree(answer);
	if (answer_text)
		*answer_text = text(answer);
	EXPECT_EQ(0, sdp_decode(o.sess.get(), answer, false));
	return call_sdp_negotiate(o.m, o_srtp, o.key, ro);
}

TEST(Sdp, OfferAnswerPicksCodecTelephoneEventAndAddresses)
{
	side a(16000, 0, 4000), b(8000, 0, 5000);
	call_sdp_result ra, rb;
	std::string offer;
	ASSERT_EQ(0, exchange(a, 0, b, 0, ra, rb, &offer));
	// 9 is the static number of G722, listed first for a 16000 Hz side; the space after it shows
	// that more types follow.
	EXPECT_NE(std::string::npos, offer.find("m=audio 4000 RTP/AVP 9 "));
	EXPECT_NE(std::string::npos, offer.find("telephone-event/8000"));
	for (unsigned rate : {8000u, 16000u}) {  // no payload type twice
		side x(rate, 0, 4000);
		struct mbuf *mb = nullptr;
		ASSERT_EQ(0, sdp_encode(&mb, x.sess.get(), true));
		std::string t = text(mb);
		mem_deref(mb);
		std::string mline = t.substr(t.find("m=audio"), t.find("\r\n", t.find("m=audio")) - t.find("m=audio"));
		std::istringstream in(mline);
		std::string tok;
		std::set<std::string> pts;
		int n = 0;
		for (int i = 0; in >> tok; ++i)
			if (i >= 3) {
				pts.insert(tok);
				++n;
			}
		EXPECT_EQ((size_t)n, pts.size()) << mline;
	}
	EXPECT_EQ(std::string::npos, offer.find("crypto"));
	// the answer follows the offerer's order
	EXPECT_STREQ("G722", ra.params.codec->name);
	EXPECT_STREQ("G722", rb.params.codec->name);
	EXPECT_EQ(101, ra.params.te_pt);
	// Each side's remote port is the one the other was created with.
	EXPECT_EQ(5000, sa_port(&ra.params.remote));
	EXPECT_EQ(4000, sa_port(&rb.params.remote));
	EXPECT_TRUE(ra.params.send && ra.params.recv);
	EXPECT_FALSE(ra.local_hold || ra.remote_hold || rb.local_hold || rb.remote_hold);

	// hold: a offers sendonly
	sdp_media_set_ldir(a.m, SDP_SENDONLY);
	// The same two sessions go through a second exchange, like a new offer within a call. What a
	// may only send b may only receive, so their flags mirror each other.
	ASSERT_EQ(0, exchange(a, 0, b, 0, ra, rb));
	EXPECT_TRUE(ra.local_hold);
	EXPECT_TRUE(ra.params.send);
	EXPECT_FALSE(ra.params.recv);
	EXPECT_TRUE(rb.remote_hold) << sdp_dir_name(sdp_media_rdir(b.m)) << " l=" << sdp_dir_name(sdp_media_ldir(b.m)) << " d=" << sdp_dir_name(sdp_media_dir(b.m));
	EXPECT_FALSE(rb.params.send);
	EXPECT_TRUE(rb.params.recv);
	sdp_media_set_ldir(a.m, SDP_SENDRECV);
	ASSERT_EQ(0, exchange(a, 0, b, 0, ra, rb));
	EXPECT_FALSE(ra.local_hold || rb.remote_hold);
}

TEST(Sdp, SrtpPolicies)
{
	// Policy 0 is off, 1 takes SRTP if the peer does, 2 insists on it. Two non-zero sides give a
	// secure call, 0 with 1 gives a plain one, and 0 with 2 fails whichever side insists.
	struct {
		int offer, answer;
		bool ok, secure;
	} cases[] = {
		{0, 0, true, false}, {1, 1, true, true},  {1, 0, true, false}, {0, 1, true, false},
		{2, 2, true, true},  {2, 1, true, true},  {1, 2, true, true},  {0, 2, false, false},
		{2, 0, false, false},
	};
	for (auto c : cases) {
		SCOPED_TRACE(std::to_string(c.offer) + " -> " + std::to_string(c.answer));
		side a(8000, c.offer, 4000), b(8000, c.answer, 5000);
		call_sdp_result ra, rb;
		std::string answer;
		int err = exchange(a, c.offer, b, c.answer, ra, rb, nullptr, &answer);
		EXPECT_EQ(c.ok, err == 0);
		// A failed exchange leaves no results worth comparing.
		if (!c.ok)
			continue;
		EXPECT_EQ(c.secure, ra.params.srtp.enabled);
		EXPECT_EQ(c.secure, rb.params.srtp.enabled);
		if (c.secure) {
			// The keys must match crosswise: each side receives with the key the other sends with.
			EXPECT_EQ(0, memcmp(ra.params.srtp.rx_key, rb.params.srtp.tx_key, STREAM_SRTP_KEY_LEN));
			EXPECT_EQ(0, memcmp(rb.params.srtp.rx_key, ra.params.srtp.tx_key, STREAM_SRTP_KEY_LEN));
			EXPECT_NE(std::string::npos, answer.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"));
		} else {
			EXPECT_EQ(std::string::npos, answer.find("crypto"));
		}
	}
}

TEST(Sdp, NoCommonCodecFails)
{
	side b(8000, 0, 5000);
	const char *offer = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
			    "m=audio 6000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
	// Decoding succeeds, as the offer itself is valid. The failure must come from negotiation,
	// which finds nothing in common with G729.
	ASSERT_EQ(0, decode_offer(b, offer));
	call_sdp_result r;
	EXPECT_EQ(EPROTO, call_sdp_negotiate(b.m, 0, b.key, r));
}


TEST(Sdp, StaticPayloadTypesWithoutRtpmap)
{
	side b(8000, 0, 5000);
	// Types 8 and 0 have no rtpmap and are known by their static numbers alone. A side at 8000 Hz
	// lists 0 before 8 itself, so getting PCMA shows that the offer's order decides.
	const char *offer = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
			    "m=audio 6000 RTP/AVP 8 0 101\r\na=rtpmap:101 telephone-event/8000\r\n";
	ASSERT_EQ(0, decode_offer(b, offer));
	call_sdp_result r;
	ASSERT_EQ(0, call_sdp_negotiate(b.m, 0, b.key, r));
	EXPECT_STREQ("PCMA", r.params.codec->name);
	EXPECT_EQ(8, r.params.pt);
	EXPECT_EQ(101, r.params.te_pt);
}


TEST(Sdp, RtpmapOfStaticPayloadTypesOnlyWhenAsked)
{
	side a(8000, 0, 4000);
	struct mbuf *mb = nullptr;
	// The last argument asks for rtpmap lines for static types as well.
	ASSERT_EQ(0, call_sdp_encode(&mb, a.sess.get(), true, false));
	std::string without = text(mb);
	mem_deref(mb);
	ASSERT_EQ(0, call_sdp_encode(&mb, a.sess.get(), true, true));
	std::string with = text(mb);
	mem_deref(mb);
	EXPECT_EQ(std::string::npos, without.find("a=rtpmap:0 "));
	// 101 is a dynamic number with no fixed meaning, so its rtpmap must stay even in the short
	// form.
	EXPECT_NE(std::string::npos, without.find("a=rtpmap:101 telephone-event/8000"));
	EXPECT_NE(std::string::npos, without.find("m=audio 4000 RTP/AVP 0 8 "));
	EXPECT_NE(std::string::npos, with.find("a=rtpmap:0 PCMU/8000"));
	// a peer of ours still understands the shorter offer
	side b(8000, 0, 5000);
	// Decodes the shorter text in a fresh session, to show that dropping the lines loses nothing:
	// type 0 is still taken as PCMU.
	ASSERT_EQ(0, decode_offer(b, without));
	call_sdp_result r;
	ASSERT_EQ(0, call_sdp_negotiate(b.m, 0, b.key, r));
	EXPECT_STREQ("PCMU", r.params.codec->name);
}

} // namespace
