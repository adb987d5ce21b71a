/*
 * Writes events to an appending text stream held in the state record. Callers hand log_activity a
 * text, which is escaped, stamped and flushed as one line; without an open stream the text is only
 * freed. activity_log_open sets the stream and activity_log_close clears it, and both need
 * tolvo_state to exist.
 */
#include "activity_log.h"
#include "regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app_state.h"
#include "ui_helpers.h"

namespace {
// Same width as a real time stamp, when the local time cannot be formatted.
const char unknown_time_stamp[] = "0000-00-00 00:00:00 ";
} // namespace

std::string activity_log_escaped(const char *text)
{
    std::string line;
    for (const char *p = text; *p; p++) {
        // Unsigned, so bytes of 0x80 and above, as in UTF-8 letters, are not taken for negative
        // values below 0x20.
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[5];
                // Byte 0x1b becomes \x1b: four characters and the terminator fill hex.
                snprintf(hex, sizeof hex, "\\x%02x", c);
                line += hex;
            } else {
                line += static_cast<char>(c);
            }
        }
    }
    return line;
}

void log_activity(gchar *text)
{
    FILE *stream = tolvo_state ? tolvo_state->activity_log_stream : nullptr;
    if (stream && text) {
        gchar *stamp = get_time_stamp();
        fprintf(stream, "%s %s\n", stamp ? stamp : unknown_time_stamp,
                activity_log_escaped(text).c_str());
        // Each line reaches the file at once: a killed process loses none.
        fflush(stream);
        g_free(stamp);
    }
    g_free(text);
}

namespace {

// Only a regular file; sets refused when something else is there.
FILE *open_regular_for_append(const char *path, bool *refused)
{
    int fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, 0600, refused);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "a");
    // No stream took over the descriptor, so it is closed here.
    if (!stream)
        close(fd);
    return stream;
}

} // namespace

bool activity_log_open(const char *path)
{
    bool refused;
    FILE *stream = open_regular_for_append(path, &refused);
    tolvo_state->activity_log_stream = stream;
    g_print("Activity log file location: %s\n", path);
    if (refused)
        g_print("Activity log %s is not a regular file; the log is off for this run.\n", path);
    return stream != nullptr;
}

void activity_log_close(void)
{
    // log_activity frees its text, so a literal has to be duplicated.
    log_activity(g_strdup("Activity Log closed"));
    FILE *stream = tolvo_state->activity_log_stream;
    if (stream) {
        // Cleared first, so a later log_activity finds no stream.
        tolvo_state->activity_log_stream = nullptr;
        fclose(stream);
    }
}
