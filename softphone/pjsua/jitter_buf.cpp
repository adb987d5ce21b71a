/*
 * Orders packets by a 32-bit extension of their 16-bit sequence number, so map order is playing
 * order even across a wrap. put() files packets and discards late, duplicate and surplus ones.
 * get() waits for the prefetch, then hands out one packet or reports one missing packet per call;
 * running empty sends it back to prefetching.
 */
#include "jitter_buf.h"

uint32_t jitter_buf::extend(uint16_t seq)
{
	if (!have_seq_)
		return 0x10000u + seq;
	// With last_ext_ 0x1FFFE, seq 1 first gives 0x10001, more than half a cycle behind, so it
	// becomes 0x20001.
	uint32_t cand = (last_ext_ & 0xFFFF0000u) | seq;
	// choose the candidate nearest to the highest seen
	if (cand + 0x8000u < last_ext_)
		cand += 0x10000u;
	else if (cand > last_ext_ + 0x8000u && cand >= 0x10000u)
		cand -= 0x10000u;
	return cand;
}

void jitter_buf::put(uint16_t seq, uint32_t ts, const uint8_t *payload, size_t len)
{
	uint32_t ext = extend(seq);
	if (!have_seq_ || ext > last_ext_)
		last_ext_ = ext;
	have_seq_ = true;
	if (playing_ && ext < next_) {
		++st_.late;
		return;
	}
	if (pkts_.count(ext)) {
		++st_.dup;
		return;
	}
	pkts_[ext] = pkt{ts, std::vector<uint8_t>(payload, payload + len)};
	++st_.put;
	while (pkts_.size() > max_) {
		if (playing_ && pkts_.begin()->first >= next_)
			next_ = pkts_.begin()->first + 1;
		pkts_.erase(pkts_.begin());
		++st_.overflow;
	}
}

int jitter_buf::get(std::vector<uint8_t> &payload)
{
	if (!playing_) {
		if (pkts_.size() < prefetch_)
			return -1;
		playing_ = true;
		next_ = pkts_.begin()->first;
	}
	if (pkts_.empty()) {
		++st_.underflow;
		playing_ = false;  // prefetch again
		return -1;
	}
	auto it = pkts_.begin();
	if (it->first > next_) {
		++next_;
		++st_.lost;
		return 0;
	}
	payload.swap(it->second.data);
	next_ = it->first + 1;
	pkts_.erase(it);
	++st_.got;
	return 1;
}

void jitter_buf::reset()
{
	pkts_.clear();
	playing_ = false;
}
