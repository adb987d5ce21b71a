// Jitter buffer: RTP payloads ordered by sequence number, played out after a
// short prefetch; counts what was lost, late, duplicated or dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct jitter_stats {
	uint64_t put = 0, got = 0, lost = 0, late = 0, dup = 0, overflow = 0, underflow = 0;
};

class jitter_buf {
public:
	explicit jitter_buf(unsigned prefetch = 2, unsigned max_packets = 25)
		: prefetch_(prefetch), max_(max_packets) {}

	void put(uint16_t seq, uint32_t ts, const uint8_t *payload, size_t len);
	// Next packet in order. Returns 1 with a packet, 0 when a packet is missing
	// (conceal one frame), -1 when empty or still prefetching.
	int get(std::vector<uint8_t> &payload);
	void reset();
	size_t size() const { return pkts_.size(); }
	const jitter_stats &stats() const { return st_; }

private:
	uint32_t extend(uint16_t seq);

	struct pkt {
		uint32_t ts;
		std::vector<uint8_t> data;
	};
	std::map<uint32_t, pkt> pkts_;  // by extended sequence number
	unsigned prefetch_, max_;
	bool have_seq_ = false;  // a packet was ever put
	uint32_t last_ext_ = 0;  // highest extended sequence number put
	bool playing_ = false;
	uint32_t next_ = 0;      // next extended sequence number to play
	jitter_stats st_;
};
