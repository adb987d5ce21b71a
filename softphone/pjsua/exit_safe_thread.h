/* exit_safe_thread.h - a thread object that process exit cannot abort. */
#pragma once

#include <thread>
#include <utility>

/*
 * A std::thread that is detached, not std::terminate()d, when it is still
 * joinable as it is destroyed. Globals holding threads are destroyed by
 * exit() (a library's fatal-error path, for one), which must not turn into
 * SIGABRT. Orderly shutdown still joins explicitly.
 */
struct exit_safe_thread : std::thread {
	exit_safe_thread() = default;
	template <class F, class... A>
	explicit exit_safe_thread(F &&f, A &&...a)
		: std::thread(std::forward<F>(f), std::forward<A>(a)...) {}
	exit_safe_thread(exit_safe_thread &&) = default;
	exit_safe_thread &operator=(exit_safe_thread &&) = default;
	~exit_safe_thread()
	{
		if (joinable())
			detach();
	}
};
