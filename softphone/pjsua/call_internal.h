// The call table shared by the call module's sources (call.cpp: sessions
// and the actions; call_info.cpp: information and the dump).
#pragma once
#include "account.h"
#include "call_sdp.h"
#include "core.h"
#include "media_nat.h"
#include "media_stream.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern const char *const call_state_texts[7];

struct stream_deleter {
	void operator()(struct stream *s) const { stream_free(s); }
};

struct nat_deleter {
	void operator()(struct media_nat *n) const { media_nat_free(n); }
};

struct call_rec {
	int id = -1;
	int acc_id = -1;
	bool outgoing = false;
	// read by pjsua_call_get_info (under the table lock)
	pjsip_inv_state state = PJSIP_INV_STATE_NULL;
	int last_status = 0;
	std::string last_reason;
	std::string remote_info, local_info, sip_call_id;
	void *user_data = nullptr;
	pjsua_call_media_status media_status = PJSUA_CALL_MEDIA_NONE;
	int conf_slot = -1;
	uint64_t start_ms = 0, connect_ms = 0, end_ms = 0, first_resp_ms = 0;
	std::string dir_text = "inactive";
	std::string peer_text;
	// libre thread only
	re_ptr<struct sipsess> sess;
	re_ptr<struct sdp_session> sdp;
	struct sdp_media *sdpm = nullptr;
	std::unique_ptr<struct stream, stream_deleter> strm;
	int use_srtp = 0;
	uint8_t key[STREAM_SRTP_KEY_LEN] = {};
	re_ptr<acc_auth> auth;  // libre's too: the BYE may be challenged after the call
	bool answered = false;   // a final response went out (incoming)
	bool have_offer = false; // the INVITE carried SDP
	bool srtp_on = false;
	int pt = -1;
	// STUN/TURN/ICE for the RTP socket: the INVITE or the answer waits
	// for the gathering (or its time-out)
	std::unique_ptr<struct media_nat, nat_deleter> nat;
	bool media_ready = true;
	bool have_ice_remote = false;
	struct sa ice_remote;
	stream_params last;  // as negotiated
	bool invite_pending = false;
	std::string to_uri, from_name, from_uri, cuser;
	std::vector<std::string> routes;
	unsigned answer_code = 0;
	std::string answer_reason;
};

// The state a call had when the on_call_state callback now running on this
// thread was reported: pjsua_call_get_info shows it for that call, so each
// callback sees its own transition even when the call has moved on since.
struct call_state_view {
	int id = -1;
	pjsip_inv_state state = PJSIP_INV_STATE_NULL;
	int last_status = 0;
	std::string last_reason;
};
extern thread_local const call_state_view *call_reported_state;

// The table lock guards the table and the fields that information reads.
std::mutex &call_table_lock();
// With the table lock held: the record of an id or NULL.
call_rec *call_find_locked(int id);
unsigned call_live_count_locked();
// Runs fn on the libre thread with a call that has not ended; PJ_EINVAL
// for an unknown or ended call.
pj_status_t call_with(int id, const std::function<pj_status_t(call_rec *)> &fn);
