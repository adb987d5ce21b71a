// Shared by ovitra and dravelin: the error exit, cairo's status test and
// the exit status that reflects a failed write of standard output.
#pragma once

#include <cairo.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

// Prints one message on standard error, in one write, and ends with status 1.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void die(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        std::string msg(static_cast<size_t>(n) + 1, '\0');
        va_start(ap, fmt);
        vsnprintf(&msg[0], msg.size(), fmt, ap);
        va_end(ap);
        ssize_t w = write(STDERR_FILENO, msg.data(), static_cast<size_t>(n));
        (void)w;
    }
    exit(1);
}

// Ends with "Cairo : <reason>" when status is not success.
inline void check_status(cairo_status_t status)
{
    if (status != CAIRO_STATUS_SUCCESS)
        die("Cairo : %s\n", cairo_status_to_string(status));
}

// Ends the process, with status 1 when standard output could not be written.
[[noreturn]] inline void finish_stdout()
{
    exit(fflush(stdout) != 0 || ferror(stdout) ? 1 : 0);
}
