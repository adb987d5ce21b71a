/*
 * Finds a run of neighbouring ports by trying random bases, binding each port for UDP and TCP, and
 * then locking a file per port. The probing sockets are closed at once, so the locks keep parallel
 * tests apart.
 */
#include "ports.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

// A lock on a file named after the port, held until the process ends.
bool reserve_port(int port)
{
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/pjsua-test-port-" +
                       std::to_string(port) + ".lock";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // The descriptor stays open on purpose, since closing it would drop the lock. A later call in
    // this process opens the file anew and is refused too, so its run cannot overlap.
    return true;
}

int ephemeral_start()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    return range >> first && first > 0 ? first : 32768;
}

} // namespace

int bind_any(int type, int port)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool port_taken(int type, int port)
{
    int fd = bind_any(type, port);
    if (fd < 0)
        return true;
    close(fd);
    return false;
}

int free_port(int count)
{
    static std::mt19937 random(unsigned(getpid()) ^ unsigned(time(nullptr)));
    // With a range starting at 32768 and count 4, high is 32764: the last base is 32763 and its
    // run ends at 32766.
    int low = 20000, high = std::max(ephemeral_start(), low + 1000) - count;
    for (int attempt = 0; attempt < 200; attempt++) {
        int base = low + int(random() % unsigned(high - low));
        bool ok = true;
        for (int p = base; ok && p < base + count; p++)
            ok = !port_taken(SOCK_DGRAM, p) && !port_taken(SOCK_STREAM, p);
        for (int p = base; ok && p < base + count; p++)
            ok = reserve_port(p);
        if (ok)
            return base;
    }
    return -1;
}
