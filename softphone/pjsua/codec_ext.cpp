// Codecs from Debian's libraries: GSM 06.10 (libgsm), G.722 (spandsp),
// speex (libspeex) and AMR-NB in octet-aligned mode (opencore-amrnb).
#include "codec.h"

#include <cstring>
#include <gsm.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <speex/speex.h>
#include <spandsp/telephony.h>
#include <spandsp/g722.h>

namespace {

// Wraps four codec libraries behind the common coder interface. Each object keeps an encoder and a
// decoder state that carry over from frame to frame, so it should serve a single stream and see
// its frames in order. The libraries work on bare pointers, so the methods check lengths and room
// first and return -1 when these do not fit; otherwise they return the bytes or samples produced.
// The create functions at the end pass ownership to the caller.
class gsm_codec : public codec {
public:
	gsm_codec() : enc_(gsm_create()), dec_(gsm_create()) {}
	~gsm_codec() override
	{
		gsm_destroy(enc_);
		gsm_destroy(dec_);
	}
	int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) override
	{
		// A frame is 160 samples in and 33 bytes out, so 320 samples need room for 66 bytes. A
		// partial frame is refused.
		if (!enc_ || n % 160 || room < n / 160 * 33)
			return -1;
		for (size_t f = 0; f < n / 160; ++f) {
			// gsm_encode takes a non-const pointer, so it is given a copy.
			gsm_signal buf[160];
			memcpy(buf, pcm + f * 160, sizeof buf);
			gsm_encode(enc_, buf, out + f * 33);
		}
		return (int)(n / 160 * 33);
	}
	int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) override
	{
		// Bytes after the last full frame are ignored: 70 bytes decode as two frames, 320 samples.
		size_t frames = len / 33;
		if (!dec_ || room < frames * 160)
			return -1;
		for (size_t f = 0; f < frames; ++f) {
			gsm_byte b[33];
			memcpy(b, in + f * 33, 33);
			if (gsm_decode(dec_, b, pcm + f * 160) < 0)
				return -1;
		}
		return (int)(frames * 160);
	}

private:
	gsm enc_, dec_;
};

class g722_codec : public codec {
public:
	// A null state makes spandsp allocate one; 64000 is the bit rate.
	g722_codec() : enc_(g722_encode_init(nullptr, 64000, 0)), dec_(g722_decode_init(nullptr, 64000, 0)) {}
	~g722_codec() override
	{
		g722_encode_free(enc_);
		g722_decode_free(dec_);
	}
	int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) override
	{
		// Two 16 kHz samples share a byte: 20 ms is 320 samples and 160 bytes.
		if (!enc_ || room < n / 2)
			return -1;
		return g722_encode(enc_, out, pcm, (int)n);
	}
	int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) override
	{
		if (!dec_ || room < len * 2)
			return -1;
		return g722_decode(dec_, pcm, in, (int)len);
	}

private:
	g722_encode_state_t *enc_;
	g722_decode_state_t *dec_;
};

class speex_codec : public codec {
public:
	speex_codec(unsigned rate, int quality)
	{
		const SpeexMode *mode = rate >= 32000 ? &speex_uwb_mode
				      : rate >= 16000 ? &speex_wb_mode
						      : &speex_nb_mode;
		enc_ = speex_encoder_init(mode);
		dec_ = speex_decoder_init(mode);
		// Set up even if the encoder or decoder could not be created, because the destructor
		// destroys both bit buffers unconditionally.
		speex_bits_init(&ebits_);
		speex_bits_init(&dbits_);
		if (enc_) {
			// Complexity follows quality: 8 gives 4, and 3 or less gives 1.
			int q = quality, c = quality > 2 ? quality / 2 : 1;
			speex_encoder_ctl(enc_, SPEEX_SET_QUALITY, &q);
			speex_encoder_ctl(enc_, SPEEX_SET_COMPLEXITY, &c);
			speex_encoder_ctl(enc_, SPEEX_GET_FRAME_SIZE, &frame_);
		}
	}
	~speex_codec() override
	{
		if (enc_)
			speex_encoder_destroy(enc_);
		if (dec_)
			speex_decoder_destroy(dec_);
		speex_bits_destroy(&ebits_);
		speex_bits_destroy(&dbits_);
	}
	int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) override
	{
		// frame_ stays 0 when there is no encoder; testing it first also keeps the modulo from
		// dividing by zero.
		if (!enc_ || frame_ <= 0 || n % (size_t)frame_)
			return -1;
		// All frames of this call are gathered in one bit buffer and leave as one payload.
		speex_bits_reset(&ebits_);
		for (size_t off = 0; off < n; off += (size_t)frame_)
			speex_encode_int(enc_, const_cast<int16_t *>(pcm + off), &ebits_);
		return speex_bits_write(&ebits_, (char *)out, (int)room);
	}
	int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) override
	{
		if (!dec_ || frame_ <= 0)
			return -1;
		speex_bits_read_from(&dbits_, (const char *)in, (int)len);
		size_t n = 0;
		// A payload may hold several frames. Fewer than 5 bits cannot hold a frame header and are
		// padding.
		while (n + (size_t)frame_ <= room && speex_bits_remaining(&dbits_) >= 5) {
			// End of stream or a damaged frame stops here, and the samples decoded so far are
			// kept.
			if (speex_decode_int(dec_, &dbits_, pcm + n) != 0)
				break;
			n += (size_t)frame_;
		}
		return (int)n;
	}

private:
	void *enc_ = nullptr, *dec_ = nullptr;
	SpeexBits ebits_, dbits_;
	int frame_ = 0;
};

// Speech bytes of an octet-aligned AMR-NB frame by frame type.
const int amr_frame_bytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

class amr_codec : public codec {
public:
	amr_codec() : enc_(Encoder_Interface_init(0)), dec_(Decoder_Interface_init()) {}
	~amr_codec() override
	{
		if (enc_)
			Encoder_Interface_exit(enc_);
		if (dec_)
			Decoder_Interface_exit(dec_);
	}
	int encode(const int16_t *pcm, size_t n, uint8_t *out, size_t room) override
	{
		// At 12.2 kbit/s the payload is 33 bytes: CMR, TOC and 31 of speech.
		if (!enc_ || n != 160 || room < 34)
			return -1;
		// opencore writes the storage format: a TOC-like byte, then speech.
		int len = Encoder_Interface_Encode(enc_, MR122, pcm, out + 1, 0);
		if (len <= 0)
			return -1;
		out[0] = 0xF0;          // CMR: no mode request
		out[1] &= 0x7C;         // TOC: F=0 (last frame), FT, Q
		return len + 1;
	}
	int decode(const uint8_t *in, size_t len, int16_t *pcm, size_t room) override
	{
		if (!dec_ || len < 2)
			return -1;
		size_t ntoc = 0;
		// The high bit of a TOC byte says that another follows. For 0xBC, 0x3C the loop counts one
		// and the increment adds the last, giving two.
		while (1 + ntoc < len && (in[1 + ntoc] & 0x80))
			++ntoc;
		++ntoc;
		// Speech starts after the CMR and the TOC bytes. If every remaining byte claims a
		// follower, pos lies beyond len and the size check below returns -1.
		size_t pos = 1 + ntoc, n = 0;
		for (size_t i = 0; i < ntoc && n + 160 <= room; ++i) {
			uint8_t toc = in[1 + i];
			// TOC 0x3C holds frame type 7, which is 31 bytes. Types with 0 bytes still yield 160
			// samples from the decoder.
			int bytes = amr_frame_bytes[(toc >> 3) & 0x0F];
			if (pos + bytes > len)
				return n ? (int)n : -1;
			// One header byte plus the longest frame, 31 bytes. The decoder expects the two back
			// to back, whereas the payload keeps its TOC bytes apart from the speech.
			uint8_t buf[32];
			buf[0] = toc & 0x7C;
			memcpy(buf + 1, in + pos, bytes);
			Decoder_Interface_Decode(dec_, buf, pcm + n, 0);
			pos += bytes;
			n += 160;
		}
		return (int)n;
	}

private:
	void *enc_, *dec_;
};

} // namespace

std::unique_ptr<codec> codec_gsm_create()
{
	return std::make_unique<gsm_codec>();
}

std::unique_ptr<codec> codec_g722_create()
{
	return std::make_unique<g722_codec>();
}

std::unique_ptr<codec> codec_speex_create(unsigned rate, int quality)
{
	return std::make_unique<speex_codec>(rate, quality);
}

std::unique_ptr<codec> codec_amr_create()
{
	return std::make_unique<amr_codec>();
}
