// pjsua's conference bridge, player and sound-device functions, and the
// start and end of the media half with the layer.
#include "media_module.h"
#include "conf_bridge.h"
#include "core.h"
#include "media_nat.h"
#include "modules.h"
#include "snd_alsa.h"
#include "wav_player.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>

namespace {

// Quality and VAD are single values that can be read without a lock; g_nat holds strings and
// addresses that must change together, hence the mutex.
std::atomic<int> g_quality{8};
std::atomic<bool> g_vad{true};
std::mutex g_nat_lock;
media_nat_conf g_nat;

// "host[:port]" (port 3478 by default) through getaddrinfo, which also
// reads /etc/hosts.
bool resolve_server(const std::string &text, struct sa *out)
{
	std::string host = text, port = "3478";
	size_t colon = text.rfind(':');
	// Only a lone colon separates a port: "host:5000" splits, while text with several colons stays
	// whole as the host name.
	if (colon != std::string::npos && text.find(':') == colon) {
		host = text.substr(0, colon);
		port = text.substr(colon + 1);
	}
	struct addrinfo hints, *res = nullptr;
	memset(&hints, 0, sizeof hints);
	// IPv4 results only, so a name with nothing but IPv6 addresses counts as unresolved.
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_DGRAM;
	if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) || !res)
		return false;
	// sa_set_sa returns 0 on success; it has to copy the address before freeaddrinfo releases the
	// list.
	bool ok = !sa_set_sa(out, res->ai_addr);
	freeaddrinfo(res);
	return ok;
}

} // namespace

void media_module_init()
{
	const pjsua_media_config &mc = core_media_config();
	// Zero in the configuration selects the default, here 16000 Hz and below 20 ms.
	unsigned rate = mc.clock_rate ? mc.clock_rate : 16000;
	unsigned ptime = mc.audio_frame_ptime ? mc.audio_frame_ptime : 20;
	g_quality = mc.quality > 10 ? 10 : (int)mc.quality;
	g_vad = !mc.no_vad;
	std::vector<std::string> stun = core_stun_servers();
	{
		// The name lookups run under this lock, so media_nat_config() waits for them and sees the
		// settings complete.
		std::lock_guard<std::mutex> g(g_nat_lock);
		// Starting from a fresh struct keeps nothing of an earlier init, such as an old TURN
		// login.
		g_nat = media_nat_conf();
		// Only the first server is tried; if it does not resolve, STUN stays off and init goes on.
		g_nat.have_stun = !stun.empty() && resolve_server(stun[0], &g_nat.stun);
		if (!stun.empty() && !g_nat.have_stun)
			core_log(2, "pjsua_media", "STUN server %s does not resolve", stun[0].c_str());
		g_nat.ice = mc.enable_ice != 0;
		std::string turn = core_str(&mc.turn_server);
		// TURN is taken up only together with ICE; without ICE the turn settings are ignored.
		if (g_nat.ice && mc.enable_turn && !turn.empty()) {
			g_nat.turn_tcp = mc.turn_conn_type == PJ_TURN_TP_TCP;
			// Any type other than TCP leaves turn_tcp false, which means UDP.
			if (mc.turn_conn_type != PJ_TURN_TP_UDP && !g_nat.turn_tcp)
				core_log(2, "pjsua_media", "TURN over TLS is not supported; using UDP");
			g_nat.have_turn = resolve_server(turn, &g_nat.turn);
			if (!g_nat.have_turn)
				core_log(2, "pjsua_media", "TURN server %s does not resolve", turn.c_str());
			g_nat.turn_user = core_str(&mc.turn_auth_cred.data.static_cred.username);
			g_nat.turn_pass = core_str(&mc.turn_auth_cred.data.static_cred.data);
		}
	}
	// A failure here returns before snd_init(), but the quality, VAD and NAT settings above are
	// already in force.
	int err = conf_init(rate, ptime);
	if (err) {
		core_log(1, "pjsua_media", "conference bridge did not start: %s", strerror(err));
		return;
	}
	// Seconds become milliseconds: 5 gives 5000, 0 stays 0, and any negative value becomes -1,
	// which keeps the device open.
	int idle_ms = mc.snd_auto_close_time < 0 ? -1 : mc.snd_auto_close_time * 1000;
	snd_init(mc.snd_clock_rate, g_quality, idle_ms);
	if (idle_ms < 0)
		core_log(4, "pjsua_media", "bridge at %u Hz, %u ms; sound device kept open", rate, ptime);
	else
		core_log(4, "pjsua_media", "bridge at %u Hz, %u ms; sound device closed after %d ms idle",
			 rate, ptime, idle_ms);
}

void media_module_shutdown()
{
	// Players occupy bridge slots, so they go first; the bridge is closed last, after the sound
	// device.
	player_destroy_all();
	snd_close();
	conf_close();
}

int media_quality()
{
	return g_quality;
}

bool media_vad()
{
	return g_vad;
}

bool media_nat_config(media_nat_conf *out)
{
	// The copy is made under the lock, so the caller gets one consistent set that it can use
	// without locking.
	std::lock_guard<std::mutex> g(g_nat_lock);
	if (out)
		*out = g_nat;
	// have_turn needs no test of its own, since it is set only when ice is. out is filled even
	// when the result is false.
	return g_nat.have_stun || g_nat.ice;
}

bool media_running()
{
	// False already once quitting begins, while the bridge may still be running.
	return conf_running() && !core_quitting();
}

pj_status_t pjsua_conf_connect(pjsua_conf_port_id source, pjsua_conf_port_id sink)
{
	return core_status(conf_connect(source, sink));
}

pj_status_t pjsua_conf_disconnect(pjsua_conf_port_id source, pjsua_conf_port_id sink)
{
	return core_status(conf_disconnect(source, sink));
}

pj_status_t pjsua_conf_adjust_rx_level(pjsua_conf_port_id slot, float level)
{
	return core_status(conf_adjust_rx_level(slot, level));
}

pj_status_t pjsua_conf_adjust_tx_level(pjsua_conf_port_id slot, float level)
{
	return core_status(conf_adjust_tx_level(slot, level));
}

unsigned pjsua_conf_get_active_ports(void)
{
	return conf_running() ? conf_port_count() : 0;
}

pj_status_t pjsua_enum_conf_ports(pjsua_conf_port_id id[], unsigned *count)
{
	if (!id || !count)
		return PJ_EINVAL;
	// The count is zeroed as well, so a caller that ignores the status does not read stale
	// entries.
	if (!conf_running()) {
		*count = 0;
		return PJ_EINVALIDOP;
	}
	return core_status(conf_enum_ports(id, count));
}

pj_status_t pjsua_player_create(const pj_str_t *filename, unsigned options, pjsua_player_id *p_id)
{
	if (!filename || !p_id)
		return PJ_EINVAL;
	if (!media_running())
		return PJ_EINVALIDOP;
	std::string path = core_str(filename);
	// The id lands in a local first, so *p_id is left untouched when creation fails.
	int id = -1;
	// Files loop unless PJMEDIA_FILE_NO_LOOP is set; other option bits have no effect.
	int err = player_create(path, (options & PJMEDIA_FILE_NO_LOOP) != 0, &id);
	if (err) {
		core_log(3, "pjsua_media", "cannot play %s: %s", path.c_str(), strerror(err));
		return core_status(err);
	}
	*p_id = id;
	return PJ_SUCCESS;
}

pjsua_conf_port_id pjsua_player_get_conf_port(pjsua_player_id id)
{
	return player_conf_slot(id);
}

pj_status_t pjsua_player_destroy(pjsua_player_id id)
{
	return core_status(player_destroy(id));
}

pj_status_t pjsua_enum_aud_devs(pjmedia_aud_dev_info info[], unsigned *count)
{
	if (!info || !count)
		return PJ_EINVAL;
	std::vector<snd_dev_info> devs = snd_devices();
	unsigned n = 0;
	for (const snd_dev_info &d : devs) {
		// *count is the array's capacity on entry and the number filled on return: room for 2 with
		// 3 devices yields 2 and still PJ_SUCCESS.
		if (n >= *count)
			break;
		pjmedia_aud_dev_info &o = info[n++];
		// Fields not set below read as zero, and snprintf cuts long names to fit with a
		// terminator.
		memset(&o, 0, sizeof o);
		snprintf(o.name, sizeof o.name, "%s", d.name.c_str());
		o.input_count = d.input_count;
		o.output_count = d.output_count;
		// This is the bridge's rate, the same for each entry, not one asked of the device.
		o.default_samples_per_sec = conf_clock_rate();
		snprintf(o.driver, sizeof o.driver, "ALSA");
	}
	*count = n;
	return PJ_SUCCESS;
}

pj_status_t pjsua_get_snd_dev(int *capture_dev, int *playback_dev)
{
	if (!capture_dev || !playback_dev)
		return PJ_EINVAL;
	snd_get_devices(capture_dev, playback_dev);
	return PJ_SUCCESS;
}

pj_status_t pjsua_set_snd_dev(int capture_dev, int playback_dev)
{
	// Changing devices needs a running bridge, whereas pjsua_get_snd_dev() makes no such check.
	if (!media_running())
		return PJ_EINVALIDOP;
	int err = snd_set_devices(capture_dev, playback_dev);
	if (err)
		core_log(3, "pjsua_media", "cannot open sound devices %d/%d", capture_dev, playback_dev);
	return core_status(err);
}
