// libre for the media modules, with an owner that calls mem_deref.
#pragma once
#include <memory>

extern "C" {
#include <re.h>
}

struct media_deleter {
	void operator()(void *p) const { mem_deref(p); }
};
template <class T> using media_ptr = std::unique_ptr<T, media_deleter>;
