// pjsua call information: state, remote, media, user data, and the dump.
#include "call.h"
#include "call_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Answers questions about a call looked up by id, along two routes. Plain record fields are read
// or set directly under the table lock. Stream statistics belong to the libre thread, so the
// received digits and the dump run a lambda there that fills a local string by reference, and the
// string is used once the lambda has returned. An unknown id gives a neutral value such as false,
// an empty string or a null pointer, or else PJ_EINVAL.
void append(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void append(std::string &out, const char *fmt, ...)
{
	// One call adds at most 511 characters; vsnprintf cuts the rest.
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	out += buf;
}

// Hours are not wrapped into days. For example 3725042 ms gives "01h:02m:05.042s".
std::string duration_text(uint64_t ms)
{
	char buf[32];
	snprintf(buf, sizeof buf, "%02lluh:%02llum:%02llu.%03llus", (unsigned long long)(ms / 3600000),
		 (unsigned long long)(ms / 60000 % 60), (unsigned long long)(ms / 1000 % 60),
		 (unsigned long long)(ms % 1000));
	return buf;
}

} // namespace

std::string call_received_dtmf(int call_id)
{
	std::string out;
	// The status is not looked at: for an unknown or ended call the lambda does not run and out
	// stays empty.
	call_with(call_id, [&](call_rec *c) -> pj_status_t {
		if (c->strm) {
			stream_stats st;
			stream_get_stats(c->strm.get(), st);
			out = st.dtmf_received;
		}
		return PJ_SUCCESS;
	});
	return out;
}

pj_bool_t pjsua_call_is_active(pjsua_call_id call_id)
{
	std::lock_guard<std::mutex> g(call_table_lock());
	call_rec *c = call_find_locked(call_id);
	// A record can still be in the table after its call has ended, so finding it is not enough;
	// the state decides.
	return c && c->state != PJSIP_INV_STATE_DISCONNECTED;
}

unsigned pjsua_call_get_count(void)
{
	std::lock_guard<std::mutex> g(call_table_lock());
	return call_live_count_locked();
}

pjsua_conf_port_id pjsua_call_get_conf_port(pjsua_call_id call_id)
{
	std::lock_guard<std::mutex> g(call_table_lock());
	call_rec *c = call_find_locked(call_id);
	return c ? c->conf_slot : PJSUA_INVALID_ID;
}

pj_status_t pjsua_call_get_info(pjsua_call_id call_id, pjsua_call_info *info)
{
	if (!info)
		return PJ_EINVAL;
	std::lock_guard<std::mutex> g(call_table_lock());
	call_rec *c = call_find_locked(call_id);
	if (!c)
		return PJ_EINVAL;
	// Cleared only after the lookup, so a failed call leaves the caller's struct untouched.
	memset(info, 0, sizeof *info);
	info->id = c->id;
	info->acc_id = c->acc_id;
	// inside on_call_state: the state that callback reports
	const call_state_view *v = call_reported_state;
	// A callback may ask about a different call than the one it reports; that one gets its live
	// state.
	if (v && v->id != call_id)
		v = nullptr;
	info->state = v ? v->state : c->state;
	info->last_status = v ? v->last_status : c->last_status;
	info->media_status = c->media_status;
	info->conf_slot = c->conf_slot;
	// end_ms is 0 until the call ends, and from then on it freezes both durations. With start
	// 1000, connect 4000 and end 9500, connect_duration is 5.500 s and total_duration 8.500 s; a
	// call that never connected shows 0.
	uint64_t now = c->end_ms ? c->end_ms : tmr_jiffies();
	uint64_t conn = c->connect_ms ? now - c->connect_ms : 0;
	info->connect_duration.sec = (long)(conn / 1000);
	info->connect_duration.msec = (long)(conn % 1000);
	info->total_duration.sec = (long)((now - c->start_ms) / 1000);
	info->total_duration.msec = (long)((now - c->start_ms) % 1000);
	// texts go into buf_, each NUL-terminated, cut to fit
	size_t used = 0;
	// The texts share one buffer, so the order of the put calls is their priority: when a long one
	// uses up the room, those after it get a null pointer and length 0. The extra 1 in used steps
	// over the NUL.
	auto put = [&](pj_str_t &dst, const std::string &src) {
		size_t room = sizeof info->buf_ - used;
		if (room == 0) {
			dst.ptr = nullptr;
			dst.slen = 0;
			return;
		}
		dst = core_copy_out(info->buf_ + used, room, src);
		used += (size_t)dst.slen + 1;
	};
	// Indexed by the state just stored in info, so the text agrees with the number even when the
	// callback's view supplied it.
	put(info->state_text, call_state_texts[info->state]);
	put(info->remote_info, c->remote_info);
	put(info->local_info, c->local_info);
	put(info->last_status_text, v ? v->last_reason : c->last_reason);
	put(info->call_id, c->sip_call_id);
	return PJ_SUCCESS;
}

pj_status_t pjsua_call_set_user_data(pjsua_call_id call_id, void *user_data)
{
	std::lock_guard<std::mutex> g(call_table_lock());
	call_rec *c = call_find_locked(call_id);
	if (!c)
		return PJ_EINVAL;
	c->user_data = user_data;
	return PJ_SUCCESS;
}

void *pjsua_call_get_user_data(pjsua_call_id call_id)
{
	std::lock_guard<std::mutex> g(call_table_lock());
	call_rec *c = call_find_locked(call_id);
	return c ? c->user_data : nullptr;
}

pj_status_t pjsua_call_dump(pjsua_call_id call_id, pj_bool_t with_media, char *buffer,
			    unsigned maxlen, const char *indent)
{
	if (!buffer || maxlen < 2)
		return PJ_EINVAL;
	std::string ind = indent ? indent : "";
	std::string out;
	// The stream may be touched on the libre thread only, hence the whole text is built there and
	// copied to the caller's buffer afterwards.
	pj_status_t st = core_exec_status([&]() -> pj_status_t {
		call_rec *c;
		{
			// The lock covers just the lookup here. It is free while the stream is asked for its
			// statistics and is taken again below for the record's fields.
			std::lock_guard<std::mutex> g(call_table_lock());
			c = call_find_locked(call_id);
		}
		if (!c)
			return PJ_EINVAL;
		stream_stats ss;
		if (c->strm)
			stream_get_stats(c->strm.get(), ss);
		std::lock_guard<std::mutex> g(call_table_lock());
		uint64_t now = c->end_ms ? c->end_ms : tmr_jiffies();
		// This is the live state, unlike pjsua_call_get_info, which prefers the one being reported
		// to a callback.
		append(out, "%sCall %d %s %s %s\n", ind.c_str(), c->id, call_state_texts[c->state],
		       c->outgoing ? "to" : "from", c->remote_info.c_str());
		append(out, "%s  Call time: %s, connected: %s", ind.c_str(),
		       duration_text(now - c->start_ms).c_str(),
		       duration_text(c->connect_ms ? now - c->connect_ms : 0).c_str());
		if (c->first_resp_ms)
			append(out, ", 1st response in %llu ms",
			       (unsigned long long)(c->first_resp_ms - c->start_ms));
		out += "\n";
		if (!with_media)
			return PJ_SUCCESS;
		if (!c->strm || c->media_status == PJSUA_CALL_MEDIA_NONE) {
			append(out, "%s  No media\n", ind.c_str());
			return PJ_SUCCESS;
		}
		const char *ice = c->nat ? media_nat_selected_type(c->nat.get()) : "";
		append(out, "%s  Stream #0 audio %s, %s, peer %s%s%s%s\n", ind.c_str(),
		       ss.codec.c_str(), c->dir_text.c_str(), c->peer_text.c_str(),
		       c->srtp_on ? ", SRTP" : "", *ice ? ", ICE " : "", ice);
		// Loss is a share of the packets expected, received plus lost: 95 received and 5 lost give
		// 5.0 %. The test avoids 0/0 before the first packet.
		double loss_pct = ss.rx_packets + ss.rx_lost
					  ? 100.0 * (double)ss.rx_lost / (double)(ss.rx_packets + ss.rx_lost)
					  : 0.0;
		append(out, "%s     RX pt=%d, packets=%llu, bytes=%llu, loss=%llu (%.1f%%), dup=%llu, late=%llu, jitter=%.1f ms\n",
		       ind.c_str(), c->pt, (unsigned long long)ss.rx_packets,
		       (unsigned long long)ss.rx_bytes, (unsigned long long)ss.rx_lost, loss_pct,
		       (unsigned long long)ss.rx_dup, (unsigned long long)ss.rx_late, ss.rx_jitter_ms);
		append(out, "%s     TX pt=%d, packets=%llu, bytes=%llu\n", ind.c_str(), c->pt,
		       (unsigned long long)ss.tx_packets, (unsigned long long)ss.tx_bytes);
		if (ss.have_rtcp)
			append(out, "%s     RTCP: peer loss=%d, peer jitter=%.1f ms, RTT=%.1f ms\n",
			       ind.c_str(), ss.remote_lost, ss.remote_jitter_ms, ss.rtt_ms);
		else
			append(out, "%s     RTCP: no report yet\n", ind.c_str());
		return PJ_SUCCESS;
	});
	// On failure the caller's buffer is left as it was.
	if (st)
		return st;
	core_copy_out(buffer, maxlen, out);
	return PJ_SUCCESS;
}
