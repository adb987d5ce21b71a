#include "ovitra/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

struct PendingOutput {
    int folder = -1; // the output's folder, opened
    int fd = -1;
    std::string temp_name; // in folder, while the file exists
    std::string name;
    std::string created_directory;
    bool cleanup_registered = false;
};

PendingOutput pending;

void remove_unfinished_output()
{
    if (pending.fd >= 0)
        close(pending.fd);
    if (!pending.temp_name.empty())
        unlinkat(pending.folder, pending.temp_name.c_str(), 0);
    if (pending.folder >= 0)
        close(pending.folder);
    if (!pending.created_directory.empty())
        rmdir(pending.created_directory.c_str());
}

void register_cleanup()
{
    if (!pending.cleanup_registered)
        atexit(remove_unfinished_output);
    pending.cleanup_registered = true;
}

} // namespace

void output_created_directory(const std::string &directory)
{
    register_cleanup();
    pending.created_directory = directory;
}

bool output_open(const std::string &path)
{
    register_cleanup();
    // The path is taken whole, as the system would take it: one too long
    // for it is refused even though its parts could be reached one by one.
    if (path.size() >= PATH_MAX)
        return false;
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    pending.name = slash == std::string::npos ? path : path.substr(slash + 1);
    pending.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pending.folder < 0)
        return false;
    // Created like a plain new file: 0666 less the umask.
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = ".ovitra-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        pending.fd = openat(pending.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (pending.fd >= 0) {
            pending.temp_name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

cairo_status_t output_write(void *, const unsigned char *data, unsigned int length)
{
    while (length > 0) {
        ssize_t n = write(pending.fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

bool output_commit()
{
    bool ok = fsync(pending.fd) == 0;
    ok = close(pending.fd) == 0 && ok;
    pending.fd = -1;
    if (!ok || renameat(pending.folder, pending.temp_name.c_str(), pending.folder, pending.name.c_str()) != 0)
        return false;
    pending.temp_name.clear();
    pending.created_directory.clear();
    return true;
}
