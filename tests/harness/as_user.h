// Runs a function in a child process as an unprivileged user when the test
// runs as root, where permission bits bind only then.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The user and group as_user takes.
const uid_t as_user_id = 65534;

// The child's exit status: 0 when fn returned true, 1 when false, 2 when
// the user could not be changed, 3 when the child did not exit.
inline int as_user(const std::function<bool()> &fn)
{
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(as_user_id) != 0 || setuid(as_user_id) != 0))
            _exit(2);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}
