// SDP offer/answer for audio.
#include "call_sdp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Builds the local audio description, writes it out as text and, once the peer's description has
// been decoded into the same media object, turns the two into stream parameters. call_sdp_alloc
// comes first and lists the formats and, if wanted, a crypto line; call_sdp_encode produces the
// body to send. call_sdp_negotiate settles SRTP, then the codec, then telephone-event, whose
// choice depends on the codec's rate, and last the directions. The SRTP key made at allocation
// must be passed in again at negotiation, since it becomes the sending key.
const char crypto_attr[] = "crypto";

struct suite_name {
	const char *name;
	enum srtp_suite suite;
};
// The first entry is the one we put in our own offer; any entry is accepted from the peer.
// Reordering therefore changes what is offered.
const suite_name suites[] = {
	{"AES_CM_128_HMAC_SHA1_80", SRTP_AES_CM_128_HMAC_SHA1_80},
	{"AES_CM_128_HMAC_SHA1_32", SRTP_AES_CM_128_HMAC_SHA1_32},
};

// AMR is offered and accepted in octet-aligned mode only.
bool amr_fmtp_cmp_handler(const char *lparams, const char *rparams, void *)
{
	(void)lparams;
	// A peer that sends no fmtp, or one without octet-align=1, does not match, because the AMR
	// coder here reads and writes only the octet-aligned layout.
	return rparams && strstr(rparams, "octet-align=1");
}

std::string key_base64(const uint8_t *key)
{
	// Base64 needs 4 characters per 3 bytes, so 64 hold a key of up to 48 bytes. len goes in as
	// the capacity and comes back as the length.
	char b64[64];
	size_t len = sizeof b64;
	if (base64_encode(key, STREAM_SRTP_KEY_LEN, b64, &len))
		return std::string();
	return std::string(b64, len);
}

// key is left unset until found is true, so test found before reading it.
struct crypto_offer {
	bool found = false;
	std::string tag;
	const suite_name *suite = nullptr;
	uint8_t key[STREAM_SRTP_KEY_LEN];
};

// One "a=crypto:<tag> <suite> inline:<key>[|...]" line; keeps the first we
// support.
bool crypto_attr_handler(const char *, const char *value, void *arg)
{
	// Returning false lets the search go on to the next crypto line, so an unsupported or
	// malformed one is passed over rather than ending the negotiation.
	crypto_offer *co = (crypto_offer *)arg;
	if (co->found || !value)
		return false;
	char tag[16], suite[64], keyparam[256];
	// Each width is one less than its buffer, leaving room for the NUL.
	if (sscanf(value, "%15s %63s %255s", tag, suite, keyparam) != 3)
		return false;
	const suite_name *sn = nullptr;
	for (const suite_name &s : suites)
		if (!strcmp(s.name, suite))
			sn = &s;
	if (!sn || strncmp(keyparam, "inline:", 7))
		return false;
	std::string b64(keyparam + 7);
	// Cuts off the optional lifetime and MKI: "KEY|2^20|1:4" becomes "KEY". Without a '|' the
	// whole string stays.
	b64 = b64.substr(0, b64.find('|'));
	uint8_t key[64];
	size_t klen = sizeof key;
	// The length must match exactly, since the copy below takes STREAM_SRTP_KEY_LEN bytes.
	if (base64_decode(b64.c_str(), b64.size(), key, &klen) || klen != STREAM_SRTP_KEY_LEN)
		return false;
	co->found = true;
	co->tag = tag;
	co->suite = sn;
	memcpy(co->key, key, STREAM_SRTP_KEY_LEN);
	return true;  // stop
}

// name is null for a format that came without an rtpmap.
bool is_telev(const struct sdp_format *f)
{
	return f->name && !strcasecmp(f->name, telev_rtpfmt);
}

// A format without rtpmap is known by its static payload type.
const codec_info *format_codec(const struct sdp_format *f)
{
	if (f->name)
		return codec_find(f->name, f->srate);
	// Dynamic codecs carry -1 in the table and are kept out of this match. Payload type 8 without
	// an rtpmap finds PCMA.
	for (const codec_info &ci : codec_all())
		if (ci.static_pt >= 0 && ci.static_pt == f->pt)
			return &ci;
	return nullptr;
}

// Our SRTP policy against the peer's description: the keys and our
// crypto line, or EPROTO when they do not agree.
int negotiate_srtp(struct sdp_media *m, int use_srtp, const uint8_t key[STREAM_SRTP_KEY_LEN],
		   stream_params &p)
{
	const bool savp = !strcmp(sdp_media_proto(m), sdp_proto_rtpsavp);
	crypto_offer co;
	sdp_media_rattr_apply(m, crypto_attr, crypto_attr_handler, &co);

	// Mode 0 refuses RTP/SAVP, mode 2 refuses a peer without a usable crypto line, and RTP/SAVP
	// without such a line is refused in any mode. What remains is SRTP if mode 1 or 2 found a key,
	// else plain RTP; so mode 1 against RTP/AVP without crypto goes on unencrypted.
	if (savp && use_srtp == 0)
		return EPROTO;
	if (use_srtp == 2 && !co.found)
		return EPROTO;
	if (savp && !co.found)
		return EPROTO;
	if (use_srtp && co.found) {
		p.srtp.enabled = true;
		p.srtp.suite = co.suite->suite;
		// Each side encrypts with the key it announced itself: ours for sending, the peer's for
		// receiving.
		memcpy(p.srtp.tx_key, key, STREAM_SRTP_KEY_LEN);
		memcpy(p.srtp.rx_key, co.key, STREAM_SRTP_KEY_LEN);
		// our line answers with the peer's tag and suite
		sdp_media_set_lattr(m, true, crypto_attr, "%s %s inline:%s", co.tag.c_str(),
				    co.suite->name, key_base64(key).c_str());
	} else {
		// Removes the line that call_sdp_alloc may have added, so a plain RTP answer does not
		// announce a key.
		sdp_media_del_lattr(m, crypto_attr);
	}
	return 0;
}

// The first of the peer's formats that we support.
void pick_codec(struct sdp_media *m, const struct list *rl, stream_params &p)
{
	// The peer's order decides, not ours. If nothing fits, codec stays null and the caller gives
	// up with EPROTO.
	for (struct le *le = list_head(rl); le; le = le->next) {
		const struct sdp_format *rf = (const struct sdp_format *)le->data;
		if (!rf->sup || is_telev(rf))
			continue;
		const codec_info *ci = format_codec(rf);
		if (!ci)
			continue;
		p.codec = ci;
		// We send with the number the peer listed and receive on the number in our own
		// description; the two can differ.
		p.pt = rf->pt;
		const struct sdp_format *lf = sdp_media_format(m, true, nullptr, -1, ci->name,
							       (int32_t)ci->rtp_rate, -1);
		p.rx_pt = lf ? lf->pt : -1;
		break;
	}
}

// telephone-event at the codec's rate, else the first one offered.
void pick_telev(struct sdp_media *m, const struct list *rl, stream_params &p)
{
	for (struct le *le = list_head(rl); le; le = le->next) {
		const struct sdp_format *rf = (const struct sdp_format *)le->data;
		if (!is_telev(rf))
			continue;
		// Needs p.codec to be set. With speex/16000 chosen and the peer listing 101 at 8000 and
		// then 102 at 16000, 101 is taken first and 102 replaces it; with PCMU, 101 stays.
		if (p.te_pt < 0 || rf->srate == p.codec->rtp_rate) {
			p.te_pt = rf->pt;
			const struct sdp_format *lf = sdp_media_format(m, true, nullptr, -1, telev_rtpfmt,
								       (int32_t)rf->srate, -1);
			p.te_rx_pt = lf ? lf->pt : -1;
		}
	}
}

// The peer's addresses, the directions and who holds.
void read_direction(struct sdp_media *m, call_sdp_result &res)
{
	stream_params &p = res.params;
	sa_cpy(&p.remote, sdp_media_raddr(m));
	sdp_media_raddr_rtcp(m, &p.remote_rtcp);
	// The direction is a bit mask, so sendrecv passes both tests and inactive neither.
	enum sdp_dir dir = sdp_media_dir(m);
	p.send = (dir & SDP_SENDONLY) != 0;
	p.recv = (dir & SDP_RECVONLY) != 0;
	res.local_hold = !(sdp_media_ldir(m) & SDP_RECVONLY);
	// libre keeps the peer's direction as seen from our side: the peer
	// holding us (sendonly) reads as recvonly here
	res.remote_hold = !(sdp_media_rdir(m) & SDP_SENDONLY);
	// Must follow the assignments above, as it overrides them. Receiving is left as negotiated.
	if (!sa_isset(&p.remote, SA_ADDR) || sa_port(&p.remote) == 0) {
		p.send = false;  // a peer with c=0.0.0.0 or port 0 gets nothing
		res.remote_hold = true;
	}
}

} // namespace

int call_sdp_alloc(struct sdp_session **sessp, struct sdp_media **mp, const struct sa *laddr,
		   uint16_t rtp_port, unsigned clock_rate, int use_srtp, uint8_t key[STREAM_SRTP_KEY_LEN])
{
	struct sdp_session *sess = nullptr;
	int err = sdp_session_alloc(&sess, laddr);
	if (err)
		return err;
	// Frees the session on each early return below. The media belongs to the session, so the
	// caller gets m as a borrowed pointer, and both outputs are written only on success.
	re_ptr<struct sdp_session> owner(sess);
	struct sdp_media *m = nullptr;
	err = sdp_media_add(&m, sess, sdp_media_audio, rtp_port,
			    use_srtp == 2 ? sdp_proto_rtpsavp : sdp_proto_rtpavp);
	if (err)
		return err;
	// answer an offer in either profile; the policy is checked afterwards
	sdp_media_set_alt_protos(m, 2, sdp_proto_rtpavp, sdp_proto_rtpsavp);
	int dyn = 96;
	bool have16k = false;
	for (const codec_info *ci : codec_preferred(clock_rate)) {
		char id[16];
		int pt = ci->static_pt;
		if (pt < 0) {
			// With the narrowband order speex/8000 gets 96, AMR 97, speex/16000 98, speex/32000
			// 99, L16/8000 100, and L16/16000 jumps to 103.
			while (dyn == 101 || dyn == 102)  // telephone-event's
				++dyn;
			pt = dyn++;
		}
		snprintf(id, sizeof id, "%d", pt);
		bool amr = !strcmp(ci->name, "AMR");
		err = sdp_format_add(nullptr, m, false, id, ci->name, ci->rtp_rate, 1, nullptr,
				     amr ? amr_fmtp_cmp_handler : nullptr, nullptr, false,
				     ci->fmtp ? "%s" : nullptr, ci->fmtp);
		if (err)
			return err;
		// This is the RTP clock, not the PCM rate: G722 runs at 16 kHz but counts as 8000.
		have16k = have16k || ci->rtp_rate == 16000;
	}
	err = sdp_format_add(nullptr, m, false, "101", telev_rtpfmt, 8000, 1, nullptr, nullptr,
			     nullptr, false, "0-15");
	if (!err && have16k)
		err = sdp_format_add(nullptr, m, false, "102", telev_rtpfmt, 16000, 1, nullptr,
				     nullptr, nullptr, false, "0-15");
	if (!err)
		err = sdp_media_set_lattr(m, true, sdp_attr_ptime, "20");
	if (err)
		return err;
	if (use_srtp) {
		rand_bytes(key, STREAM_SRTP_KEY_LEN);
		err = sdp_media_set_lattr(m, true, crypto_attr, "1 %s inline:%s", suites[0].name,
					  key_base64(key).c_str());
		if (err)
			return err;
	}
	*sessp = owner.release();
	*mp = m;
	return 0;
}

int call_sdp_negotiate(struct sdp_media *m, int use_srtp, const uint8_t key[STREAM_SRTP_KEY_LEN],
		       call_sdp_result &res)
{
	// Clears what an earlier negotiation left in a reused result.
	res = call_sdp_result();
	int err = negotiate_srtp(m, use_srtp, key, res.params);
	if (err)
		return err;
	const struct list *rl = sdp_media_format_lst(m, false);
	pick_codec(m, rl, res.params);
	if (!res.params.codec)
		return EPROTO;
	pick_telev(m, rl, res.params);
	read_direction(m, res);
	return 0;
}

int call_sdp_encode(struct mbuf **mbp, struct sdp_session *sess, bool offer, bool rtpmap_static)
{
	struct mbuf *mb = nullptr;
	int err = sdp_encode(&mb, sess, offer);
	if (err)
		return err;
	re_ptr<struct mbuf> owner(mb);
	if (!rtpmap_static) {
		std::string in((const char *)mb->buf, mb->end), out;
		size_t pos = 0;
		while (pos < in.size()) {
			size_t eol = in.find("\r\n", pos);
			size_t end = eol == std::string::npos ? in.size() : eol + 2;
			std::string line = in.substr(pos, end - pos);
			int pt = -1;
			// "a=rtpmap:0 PCMU/8000" is dropped and "a=rtpmap:97 AMR/8000" kept. Types below 96
			// are fixed by number, so a peer can do without the line.
			bool drop = sscanf(line.c_str(), "a=rtpmap:%d ", &pt) == 1 && pt >= 0 && pt < 96;
			if (!drop)
				out += line;
			pos = end;
		}
		re_ptr<struct mbuf> fresh(mbuf_alloc(out.size() + 1));
		if (!fresh)
			return ENOMEM;
		mbuf_write_mem(fresh.get(), (const uint8_t *)out.data(), out.size());
		// Writing left the position at the end; readers start from pos.
		fresh->pos = 0;
		owner = std::move(fresh);
	} else {
		mb->pos = 0;
	}
	*mbp = owner.release();
	return 0;
}
