#include "ovitra/output_file.h"

#include "atomic_file.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

struct PendingOutput {
    atomic_file file;
    std::string created_directory;
    bool cleanup_registered = false;
};

PendingOutput pending;

void remove_unfinished_output()
{
    pending.file.discard();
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
    // Created like a plain new file: 0666 less the umask.
    atomic_file_options options;
    options.mode = 0666;
    options.unique_prefix = ".ovitra-";
    atomic_file_error error;
    return pending.file.open(path, options, &error);
}

cairo_status_t output_write(void *, const unsigned char *data, unsigned int length)
{
    atomic_file_error error;
    return pending.file.write(data, length, &error) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool output_commit()
{
    atomic_file_error error;
    if (!pending.file.commit(&error))
        return false;
    pending.created_directory.clear();
    return true;
}
