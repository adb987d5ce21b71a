// Codec table and the simple codecs (G.711, L16).
#include "codec.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "re_wrap.h"
extern "C" {
#include <rem.h>
}

namespace {

// Holds the list of codecs and turns an entry into a working coder. SDP code takes pointers into
// this table from codec_find or codec_preferred, and they stay valid because the table is never
// changed after start-up. codec_create then picks the coder class by the entry's name. G.711 and
// L16 are coded here and keep no state between frames.
const std::vector<codec_info> table = {
	{"PCMU", 8000, 8000, 0, nullptr},
	{"PCMA", 8000, 8000, 8, nullptr},
	{"G722", 8000, 16000, 9, nullptr},
	{"speex", 8000, 8000, -1, nullptr},
	{"speex", 16000, 16000, -1, nullptr},
	{"speex", 32000, 32000, -1, nullptr},
	{"GSM", 8000, 8000, 3, nullptr},
	{"AMR", 8000, 8000, -1, "octet-align=1"},
	{"L16", 8000, 8000, -1, nullptr},
	{"L16", 16000, 16000, -1, nullptr},
};

class g711 : public codec {
public:
	explicit g711(bool alaw) : alaw_(alaw) {}
	int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) override
	{
		// G.711 is one byte per sample, so 160 samples (20 ms) make 160 bytes.
		if (room < n)
			return -1;
		for (size_t i = 0; i < n; ++i)
			out[i] = alaw_ ? g711_pcm2alaw(pcm[i]) : g711_pcm2ulaw(pcm[i]);
		return (int)n;
	}
	int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) override
	{
		if (room < len)
			return -1;
		for (size_t i = 0; i < len; ++i)
			pcm[i] = alaw_ ? g711_alaw2pcm(in[i]) : g711_ulaw2pcm(in[i]);
		return (int)len;
	}

private:
	bool alaw_;
};

// Linear 16-bit, network byte order.
class l16 : public codec {
public:
	int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) override
	{
		// room counts bytes here, two per sample; in decode it counts samples.
		if (room < 2 * n)
			return -1;
		for (size_t i = 0; i < n; ++i) {
			// High byte first: -2 is 0xFFFE and goes out as FF, FE.
			out[2 * i] = (uint8_t)((uint16_t)pcm[i] >> 8);
			out[2 * i + 1] = (uint8_t)(pcm[i] & 0xff);
		}
		return (int)(2 * n);
	}
	int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) override
	{
		// An odd last byte is ignored.
		size_t n = len / 2;
		if (room < n)
			return -1;
		for (size_t i = 0; i < n; ++i)
			pcm[i] = (int16_t)((in[2 * i] << 8) | in[2 * i + 1]);
		return (int)n;
	}
};

} // namespace

std::unique_ptr<codec> codec_g711_create(bool alaw)
{
	return std::make_unique<g711>(alaw);
}

std::unique_ptr<codec> codec_l16_create()
{
	return std::make_unique<l16>();
}

const std::vector<codec_info> &codec_all()
{
	return table;
}

std::vector<const codec_info *> codec_preferred(unsigned clock_rate)
{
	// Wideband first when the bridge runs wideband; L16 last (bandwidth).
	static const char *const narrow[] = {"PCMU/8000", "PCMA/8000", "speex/8000", "GSM/8000",
					     "AMR/8000", "G722/8000", "speex/16000", "speex/32000",
					     "L16/8000", "L16/16000"};
	static const char *const wide[] = {"G722/8000", "speex/16000", "PCMU/8000", "PCMA/8000",
					   "speex/32000", "speex/8000", "GSM/8000", "AMR/8000",
					   "L16/16000", "L16/8000"};
	std::vector<const codec_info *> out;
	// Each key is a name and an RTP clock rate, so G722 stands as 8000 even in the wideband list.
	// A key without a table entry is skipped; a new table entry is offered only once it is also
	// named in these lists.
	for (const char *key : clock_rate >= 16000 ? wide : narrow) {
		const char *slash = strchr(key, '/');
		std::string name(key, slash - key);
		const codec_info *ci = codec_find(name.c_str(), (unsigned)atoi(slash + 1));
		if (ci)
			out.push_back(ci);
	}
	return out;
}

const codec_info *codec_find(const char *name, unsigned rtp_rate)
{
	// Name and rate are both needed, since speex and L16 have several entries.
	for (const codec_info &ci : table)
		if (!strcasecmp(ci.name, name) && ci.rtp_rate == rtp_rate)
			return &ci;
	return nullptr;
}

std::unique_ptr<codec> codec_create(const codec_info &ci, int quality)
{
	if (!strcmp(ci.name, "PCMU"))
		return codec_g711_create(false);
	if (!strcmp(ci.name, "PCMA"))
		return codec_g711_create(true);
	if (!strcmp(ci.name, "L16"))
		return codec_l16_create();
	if (!strcmp(ci.name, "GSM"))
		return codec_gsm_create();
	if (!strcmp(ci.name, "G722"))
		return codec_g722_create();
	// The speex mode follows the PCM rate, and speex is the one codec here that takes quality.
	if (!strcmp(ci.name, "speex"))
		return codec_speex_create(ci.pcm_rate, quality);
	if (!strcmp(ci.name, "AMR"))
		return codec_amr_create();
	return nullptr;
}
