/* re_wrap.h - libre's headers with the defines they need, as C, and re_ptr,
 * the one owner type of a libre object in the layer. */
#pragma once

#ifndef HAVE_INTTYPES_H
#define HAVE_INTTYPES_H 1
#endif
#ifndef HAVE_STDBOOL_H
#define HAVE_STDBOOL_H 1
#endif
#ifndef HAVE_INET6
#define HAVE_INET6 1
#endif
#ifndef HAVE_PTHREAD
#define HAVE_PTHREAD 1
#endif
#ifndef USE_OPENSSL
#define USE_OPENSSL 1
#endif
#ifndef USE_TLS
#define USE_TLS 1
#endif

extern "C" {
#include <re.h>
}

#include <memory>

/* Owner of a libre object: mem_deref on release. */
struct re_deleter {
	void operator()(void *p) const { mem_deref(p); }
};
template <class T> using re_ptr = std::unique_ptr<T, re_deleter>;
