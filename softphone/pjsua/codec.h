// Audio codecs: the table of what the layer offers in SDP and a coder object
// per direction. Every coder works on frames of frame_ms at pcm_rate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct codec_info {
	const char *name;   // SDP encoding name
	unsigned rtp_rate;  // RTP clock rate (rtpmap)
	unsigned pcm_rate;  // sample rate of the PCM it codes
	int static_pt;      // static payload type, -1 for a dynamic one
	const char *fmtp;   // offered format parameters or NULL
};

class codec {
public:
	virtual ~codec() = default;
	// Codes one frame (20 ms at pcm_rate); bytes written or -1.
	virtual int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) = 0;
	// Decodes one RTP payload; samples written or -1.
	virtual int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) = 0;
};

// Every codec this build has, in no particular order.
const std::vector<codec_info> &codec_all();
// The codecs in the order of preference for a bridge clock rate.
std::vector<const codec_info *> codec_preferred(unsigned clock_rate);
// Finds a codec by SDP name and RTP rate (name without regard to case).
const codec_info *codec_find(const char *name, unsigned rtp_rate);
// A new coder for one direction; quality 0 to 10 where the codec has one.
std::unique_ptr<codec> codec_create(const codec_info &ci, int quality);

// Defined by each codec's source.
std::unique_ptr<codec> codec_g711_create(bool alaw);
std::unique_ptr<codec> codec_l16_create();
std::unique_ptr<codec> codec_gsm_create();
std::unique_ptr<codec> codec_g722_create();
std::unique_ptr<codec> codec_speex_create(unsigned rate, int quality);
std::unique_ptr<codec> codec_amr_create();
