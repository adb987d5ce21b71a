/* core.cpp - libre thread, API calls carried to it, callback dispatcher,
 * id allocator, state and settings. */
#include "core.h"
#include "core_internal.h"
#include "exit_safe_thread.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <deque>

namespace {

// The state goes from NONE through CREATED and RUNNING to QUITTING, and core_set_destroyed returns
// it to NONE.
enum { STATE_NONE, STATE_CREATED, STATE_RUNNING, STATE_QUITTING };
std::atomic<int> g_state{STATE_NONE};

/* ---- libre thread and jobs ---- */
struct job {
	const std::function<void()> *fn;
	bool done = false;
	std::vector<std::function<void()>> reports;
};

std::mutex g_job_mtx;
// Signals two events, a finished job and the end of the libre thread, so waiters test for both.
std::condition_variable g_job_cv;
bool g_libre_alive = false;          /* guarded by g_job_mtx */
exit_safe_thread g_libre_thread;
std::thread::id g_libre_tid;
/* never destroyed: a libre thread left to the process's end still reads it */
auto &g_mq = *new re_ptr<struct mqueue>();
std::recursive_mutex g_inline_mtx;   /* serialises runs while no thread runs */

// Where inline reports of the running core_exec collect; null outside of one.
thread_local std::vector<std::function<void()>> *t_sink = nullptr;
// Also true on a thread that runs a job inline while no libre thread exists, so that nested
// core_exec calls run directly.
thread_local bool t_on_libre = false;

enum { MQ_JOB = 1 };

void mq_handler(int id, void *data, void *arg)
{
	(void)arg;
	if (id != MQ_JOB)
		return;
	job *j = static_cast<job *>(data);
	t_sink = &j->reports;
	(*j->fn)();
	t_sink = nullptr;
	// done is set under the mutex the caller waits with. Once it is released the caller may return
	// and the job is gone, so nothing may touch j after this block.
	std::lock_guard<std::mutex> lk(g_job_mtx);
	j->done = true;
	g_job_cv.notify_all();
}

void run_reports(std::vector<std::function<void()>> &reports)
{
	// Empty functions are skipped because calling an empty std::function throws.
	for (auto &r : reports)
		if (r)
			r();
}

/* ---- dispatcher ---- */

/* Backlog of reports that incoming requests bring, while a callback
 * blocks: beyond it such requests are refused. */
const size_t BACKLOG_COUNT = 1000;
const size_t BACKLOG_BYTES = 8 * 1024 * 1024;
const int BUSY_RETRY_AFTER_S = 5;

struct report_item {
	std::function<void()> fn;
	size_t bytes = 0;          /* counted in dispatcher::bytes */
};

// Held through a shared_ptr by its thread as well as by g_disp, so a thread that was detached
// while blocked still has valid state to return to. The one condition variable serves both the
// worker and core_dispatcher_stop, hence notify_all.
struct dispatcher {
	std::mutex m;
	std::condition_variable cv;
	std::deque<report_item> q;
	size_t bytes = 0;
	bool stop = false;
	bool accepting = true;
	bool busy = false;
	bool finished = false;
};

std::shared_ptr<dispatcher> g_disp;
std::mutex g_disp_mtx;               /* guards g_disp itself */
exit_safe_thread g_disp_thread;
thread_local bool t_on_dispatcher = false;
std::thread::id g_quit_tid;

void dispatcher_loop(std::shared_ptr<dispatcher> d)
{
	t_on_dispatcher = true;
	std::unique_lock<std::mutex> lk(d->m);
	for (;;) {
		d->cv.wait(lk, [&] { return d->stop || !d->q.empty(); });
		// stop wins over queued entries: whatever is still in the queue is not delivered.
		if (d->stop)
			break;
		auto fn = std::move(d->q.front().fn);
		d->bytes -= d->q.front().bytes;
		d->q.pop_front();
		// While a callback runs the queue can already be empty, so busy is what tells
		// core_dispatcher_stop that delivery has not ended.
		d->busy = true;
		lk.unlock();
		fn();
		// Destroys the captured objects before busy is cleared and without the lock. For
		// core_post_for this drops the id hold, so the id is free by the time the queue counts as
		// drained.
		fn = nullptr;
		lk.lock();
		d->busy = false;
		d->cv.notify_all();
	}
	d->finished = true;
	d->cv.notify_all();
}

// Returns a counted copy, so the caller can go on using the dispatcher even if
// core_dispatcher_stop clears g_disp meanwhile.
std::shared_ptr<dispatcher> current_dispatcher()
{
	std::lock_guard<std::mutex> lk(g_disp_mtx);
	return g_disp;
}

/* ---- settings ---- */
std::mutex g_cfg_mtx;
pjsua_config g_ua_cfg;
pjsua_media_config g_media_cfg;
std::vector<std::string> g_stun;

} // namespace

/* ---- libre thread ---- */

pj_status_t core_exec(const std::function<void()> &fn)
{
	if (g_state.load() == STATE_NONE)
		return PJ_EINVALIDOP;
	if (t_on_libre) {
		// Inside a running job the reports join that job's list and reach its API caller. In a
		// network handler there is no such caller, so they are collected and go to the dispatcher
		// after fn.
		if (t_sink) {
			fn();
		} else {
			std::vector<std::function<void()>> reports;
			t_sink = &reports;
			fn();
			t_sink = nullptr;
			for (auto &r : reports)
				core_post(std::move(r));
		}
		return PJ_SUCCESS;
	}
	job j;
	j.fn = &fn;
	{
		std::unique_lock<std::mutex> lk(g_job_mtx);
		// The check and the push share one lock, so the thread cannot declare itself ended between
		// them and leave the job unanswered.
		if (g_libre_alive) {
			if (mqueue_push(g_mq.get(), MQ_JOB, &j))
				return PJ_ENOMEM;
			g_job_cv.wait(lk, [&] { return j.done || !g_libre_alive; });
			// The loop ended before reaching this job, so fn has not run.
			if (!j.done)
				return PJ_EINVALIDOP;
			// Reports may call back into the API, which needs this mutex, so it is released first.
			lk.unlock();
			run_reports(j.reports);
			return PJ_SUCCESS;
		}
	}
	/* No thread runs: start-up or the end of shutdown, where only the
	 * thread that shuts down may still touch the stack. */
	if (g_state.load() == STATE_QUITTING && std::this_thread::get_id() != g_quit_tid)
		return PJ_EINVALIDOP;
	{
		std::lock_guard<std::recursive_mutex> lk(g_inline_mtx);
		bool was = t_on_libre;
		t_on_libre = true;
		t_sink = &j.reports;
		fn();
		t_sink = nullptr;
		t_on_libre = was;
	}
	run_reports(j.reports);
	return PJ_SUCCESS;
}

pj_status_t core_exec_status(const std::function<pj_status_t()> &fn)
{
	pj_status_t st = PJ_EINVALIDOP;
	pj_status_t e = core_exec([&] { st = fn(); });
	// A failure to run fn at all takes precedence; otherwise the result is fn's own.
	return e ? e : st;
}

/* ---- callbacks ---- */

bool core_backlog_admit(const struct sip_msg *msg, size_t bytes)
{
	auto d = current_dispatcher();
	if (!d)
		return true;
	{
		std::lock_guard<std::mutex> lk(d->m);
		// With 999 entries queued one more is admitted, with 1000 it is refused. Entries from
		// core_post add no bytes but do count as entries.
		if (d->q.size() + 1 <= BACKLOG_COUNT && d->bytes + bytes <= BACKLOG_BYTES)
			return true;
	}
	sip_treplyf(nullptr, nullptr, core_sip(), msg, false, 503, "Service Unavailable",
		    "Retry-After: %d\r\n%s: 0\r\n\r\n", BUSY_RETRY_AFTER_S,
		    core_hdr("Content-Length"));
	return false;
}

void core_post_bounded(std::function<void()> fn, size_t bytes)
{
	auto d = current_dispatcher();
	if (!d)
		return;
	std::lock_guard<std::mutex> lk(d->m);
	// A dropped fn is destroyed on return, which also releases an id hold it carries.
	if (!d->accepting || d->stop)
		return;
	d->q.push_back({std::move(fn), bytes});
	d->bytes += bytes;
	d->cv.notify_all();
}

void core_post(std::function<void()> fn)
{
	core_post_bounded(std::move(fn), 0);
}

void core_report_inline(std::function<void()> fn)
{
	if (t_sink)
		t_sink->push_back(std::move(fn));
	else
		core_post(std::move(fn));
}

/* ---- ids ---- */

core_ids::core_ids(int capacity) : slots_(capacity) {}

// Picks the free id with the smallest stamp; never used ids have stamp 0 and ties go to the lowest
// index. With three ids taken, releasing 1 and then 0 stamps them 1 and 2, so the next call
// returns 1.
int core_ids::alloc()
{
	std::lock_guard<std::mutex> lk(mtx_);
	int best = -1;
	for (int i = 0; i < (int)slots_.size(); ++i) {
		const slot &s = slots_[i];
		if (s.used || s.pending)
			continue;
		if (best < 0 || s.stamp < slots_[best].stamp)
			best = i;
	}
	if (best >= 0)
		slots_[best].used = true;
	return best;
}

void core_ids::release(int id)
{
	std::lock_guard<std::mutex> lk(mtx_);
	if (id < 0 || id >= (int)slots_.size())
		return;
	slots_[id].used = false;
	slots_[id].stamp = ++clock_;
}

void core_ids::hold(int id)
{
	std::lock_guard<std::mutex> lk(mtx_);
	if (id >= 0 && id < (int)slots_.size())
		++slots_[id].pending;
}

void core_ids::unhold(int id)
{
	std::lock_guard<std::mutex> lk(mtx_);
	// The pending test lets a hold that outlived reset end without pushing the count below zero.
	// The new stamp makes the id the most recently used, so it is handed out last among the free
	// ones.
	if (id >= 0 && id < (int)slots_.size() && slots_[id].pending > 0) {
		--slots_[id].pending;
		slots_[id].stamp = ++clock_;
	}
}

void core_ids::reset()
{
	std::lock_guard<std::mutex> lk(mtx_);
	for (auto &s : slots_)
		s = slot();
}

void core_post_for(core_ids &ids, int id, std::function<void()> fn)
{
	// The hold sits in a shared_ptr because std::function needs a copyable callable and
	// core_id_hold is not. It is taken before posting, so an entry dropped at once releases it
	// again.
	auto h = std::make_shared<core_id_hold>(&ids, id);
	core_post([h, fn = std::move(fn)] { fn(); });
}

/* ---- state ---- */

bool core_running()
{
	return g_state.load() == STATE_RUNNING;
}

bool core_quitting()
{
	return g_state.load() == STATE_QUITTING;
}

const pjsua_config &core_ua_config()
{
	return g_ua_cfg;
}

const pjsua_media_config &core_media_config()
{
	return g_media_cfg;
}

const pjsua_callback &core_callbacks()
{
	return g_ua_cfg.cb;
}

std::vector<std::string> core_stun_servers()
{
	std::lock_guard<std::mutex> lk(g_cfg_mtx);
	return g_stun;
}

/* ---- internal: life cycle steps ---- */

bool core_created()
{
	return g_state.load() != STATE_NONE;
}

void core_set_created()
{
	g_state = STATE_CREATED;
}

void core_store_config(const pjsua_config &ua, const pjsua_media_config &media)
{
	std::lock_guard<std::mutex> lk(g_cfg_mtx);
	g_ua_cfg = ua;
	g_media_cfg = media;
	g_stun.clear();
	for (unsigned i = 0; i < ua.stun_srv_cnt && i < PJSUA_MAX_STUN_SERVERS; ++i)
		g_stun.push_back(core_str(&ua.stun_srv[i]));
}

/* exit() while the stack runs (no pjsua_destroy): the libre thread is
 * stopped, sending nothing, before static destructors and OpenSSL's
 * clean-up run under it. A thread that does not stop within a second is
 * left to the process's end. */
void core_at_exit()
{
	// The libre thread cannot wait for its own end, so exit() called on it leaves everything as it
	// is.
	if (g_state.load() != STATE_RUNNING || t_on_libre)
		return;
	core_set_quitting();
	{
		static const std::function<void()> cancel = [] { re_cancel(); };
		static job stop_job; /* outlives a wait that gives up */
		stop_job.fn = &cancel;
		std::unique_lock<std::mutex> lk(g_job_mtx);
		// Waits for the end of the thread rather than for the job, since re_cancel only asks
		// re_main to return.
		if (g_libre_alive && mqueue_push(g_mq.get(), MQ_JOB, &stop_job) == 0)
			g_job_cv.wait_for(lk, std::chrono::seconds(1), [] { return !g_libre_alive; });
		if (g_libre_alive)
			return;
	}
	if (g_libre_thread.joinable())
		g_libre_thread.join();
	core_dispatcher_stop(100);
}

int core_thread_start()
{
	// A static initialiser, so repeated start and destroy cycles register the exit handler once.
	static bool at_exit_set = atexit(core_at_exit) == 0;
	(void)at_exit_set;
	struct mqueue *mq = nullptr;
	int err = mqueue_alloc(&mq, mq_handler, nullptr);
	if (err)
		return err;
	g_mq.reset(mq);
	{
		// The dispatcher exists before the libre thread starts, so the first network event already
		// has somewhere to post its callback.
		std::lock_guard<std::mutex> lk(g_disp_mtx);
		g_disp = std::make_shared<dispatcher>();
		g_disp_thread = exit_safe_thread(dispatcher_loop, g_disp);
	}
	std::lock_guard<std::mutex> lk(g_job_mtx);
	// Set before the thread is created and under the lock, so calls arriving right away are queued
	// rather than run inline beside it, and the thread cannot clear the flag too early.
	g_libre_alive = true;
	g_libre_thread = exit_safe_thread([] {
		t_on_libre = true;
		g_libre_tid = std::this_thread::get_id();
		/* no re_thread_init: this thread uses the context of libre_init */
		re_main(nullptr);
		std::lock_guard<std::mutex> lk2(g_job_mtx);
		g_libre_alive = false;
		g_job_cv.notify_all();
	});
	g_state = STATE_RUNNING;
	return 0;
}

void core_set_quitting()
{
	// Stored before the state changes, because core_exec compares against it as soon as it sees
	// STATE_QUITTING.
	g_quit_tid = std::this_thread::get_id();
	g_state = STATE_QUITTING;
	auto d = current_dispatcher();
	if (d) {
		std::lock_guard<std::mutex> lk(d->m);
		// Only new entries are refused; those already queued are still delivered until
		// core_dispatcher_stop sets stop.
		d->accepting = false;
	}
}

// Waits for re_main to return but does not make it do so; the loop has to be cancelled beforehand.
// The join runs without g_job_mtx, which the ending thread takes, and the queue is freed only once
// no thread reads it.
void core_thread_join()
{
	if (g_libre_thread.joinable())
		g_libre_thread.join();
	std::lock_guard<std::mutex> lk(g_job_mtx);
	g_libre_alive = false;
	g_mq.reset();
}

bool core_dispatcher_stop(int wait_ms)
{
	std::shared_ptr<dispatcher> d;
	{
		std::lock_guard<std::mutex> lk(g_disp_mtx);
		d = g_disp;
		g_disp.reset();
	}
	if (!d)
		return true;
	bool drained;
	{
		std::unique_lock<std::mutex> lk(d->m);
		d->accepting = false;
		// Called from a callback, waiting would never succeed, as busy stays set until that
		// callback returns.
		if (t_on_dispatcher) {
			drained = false;  /* destroy from inside a callback */
		} else {
			drained = d->cv.wait_for(lk, std::chrono::milliseconds(wait_ms), [&] {
				return d->q.empty() && !d->busy;
			});
		}
		d->q.clear();
		d->bytes = 0;
		d->stop = true;
		d->cv.notify_all();
		// The callback overran wait_ms. It gets another 50 ms to return, in which case the thread
		// can still be joined instead of detached.
		if (!drained && !t_on_dispatcher)
			drained = d->cv.wait_for(lk, std::chrono::milliseconds(50),
						 [&] { return d->finished; });
	}
	if (g_disp_thread.joinable()) {
		if (drained)
			g_disp_thread.join();
		else
			g_disp_thread.detach(); /* blocked in the application */
	}
	return drained;
}

void core_set_destroyed()
{
	g_state = STATE_NONE;
}
