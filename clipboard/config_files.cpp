#include "config_files.h"
#include "regular_file.h"

#include "atomic_file.h"
#include "menu_label.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

ClipboardSettings clipboardSettings;
const char *const defaultKeyCombination = "<Ctrl><Alt>c";

namespace {

const char folderName[] = "vantorylite";

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads from a file while tracking how many bytes are left, so that no
// length field can make us allocate more than the file still holds.
class BoundedReader {
public:
    explicit BoundedReader(FILE *f) : file(f)
    {
        struct stat st;
        remaining = fstat(fileno(f), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    }

    uint64_t left() const { return remaining; }

    bool bytes(void *out, size_t n)
    {
        if (n > remaining || fread(out, 1, n, file) != n)
            return false;
        remaining -= n;
        return true;
    }

    bool text(size_t n, std::string *out)
    {
        if (n > remaining)
            return false;
        out->resize(n);
        return bytes(out->data(), n);
    }

    bool le32(uint32_t *v)
    {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }

    bool le64(uint64_t *v)
    {
        uint32_t lo, hi;
        if (!le32(&lo) || !le32(&hi))
            return false;
        *v = uint64_t(hi) << 32 | lo;
        return true;
    }

private:
    FILE *file;
    uint64_t remaining;
};

void putLe32(std::string *out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(char(v >> (8 * i) & 0xff));
}

void putLe64(std::string *out, uint64_t v)
{
    putLe32(out, uint32_t(v));
    putLe32(out, uint32_t(v >> 32));
}

void writeHistoryEntry(const Text &entry, std::string *out)
{
    putLe32(out, uint32_t(entry->size()));
    *out += *entry;
}

std::string configPath(const char *name)
{
    return configFolder() + "/" + name;
}

// Opens a file for reading without ever waiting on it: only a regular file
// counts as readable.
File openForReading(const std::string &path)
{
    bool notRegular;
    int fd = open_regular(path.c_str(), O_RDONLY, 0, &notRegular);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "rb");
    if (!f)
        close(fd);
    return File(f);
}

} // namespace

std::string configFolder()
{
    return std::string(g_get_user_config_dir()) + "/" + folderName;
}

bool writeConfigFile(const char *name, const std::string &bytes)
{
    std::string path = configPath(name);
    atomic_file_options options;
    options.mode = 0600;
    options.regular_only = true;
    atomic_file_error error;
    if (atomic_file_replace(path, bytes, options, &error))
        return true;
    if (error.step == atomic_file_step::create_temporary) {
        if (g_mkdir(configFolder().c_str(), 0700) != 0) {
            g_log(nullptr, G_LOG_LEVEL_WARNING,
                  "Can't create directory 'vantorylite' in user's config directory!");
            return false;
        }
        if (atomic_file_replace(path, bytes, options, &error))
            return true;
        if (error.step == atomic_file_step::create_temporary) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "Can't open or create file %s!", path.c_str());
            return false;
        }
    }
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Can't write file %s!", path.c_str());
    return false;
}

void readPrefsFile(const std::string &path, ClipboardSettings *s)
{
    s->keyCombination = defaultKeyCombination;
    File f = openForReading(path);
    if (!f)
        return;
    BoundedReader in(f.get());
    int *fields[] = {&s->historyLength, &s->itemLength, &s->usePrimary,
                     &s->useClipboard, &s->markDefault, &s->saveHistory};
    for (int *field : fields) {
        uint32_t v;
        if (!in.le32(&v))
            return;
        *field = int32_t(v);
    }
    uint64_t n;
    if (!in.le64(&n))
        return;
    if (n != 0 && in.left() == 0)
        return;
    std::string key;
    in.text(size_t(std::min<uint64_t>(n, in.left())), &key);
    // The key is a C string to everything that uses it.
    key.resize(std::min(key.size(), key.find('\0')));
    s->keyCombination = key;
}

std::string encodePrefs(const ClipboardSettings &s)
{
    std::string out;
    for (int v : {s.historyLength, s.itemLength, s.usePrimary, s.useClipboard, s.markDefault,
                  s.saveHistory})
        putLe32(&out, uint32_t(v));
    putLe64(&out, s.keyCombination.size());
    out += s.keyCombination;
    return out;
}

ClipboardHistory readHistoryFile(const std::string &path)
{
    ClipboardHistory history;
    File f = openForReading(path);
    if (!f)
        return history;
    BoundedReader in(f.get());
    unsigned char count;
    if (!in.bytes(&count, 1))
        return history;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t length;
        std::string bytes;
        if (!in.le32(&length) || int32_t(length) < 0 || !in.text(length, &bytes))
            break;
        // A damaged entry is repaired once here, so that the text shown, the
        // text offered on the selections and the text kept are the same.
        if (!g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr))
            bytes = displayableText(bytes);
        history.push_back(makeText(std::move(bytes)));
    }
    return history;
}

std::string encodeHistory(const ClipboardHistory &history)
{
    size_t count = std::min(history.size(), maxSavedEntries);
    std::string out(1, char(count));
    for (size_t i = 0; i < count; ++i)
        writeHistoryEntry(history[i], &out);
    return out;
}

void readPrefs()
{
    readPrefsFile(configPath("prefs"), &clipboardSettings);
}

void writePrefs()
{
    writeConfigFile("prefs", encodePrefs(clipboardSettings));
}

void readHistory()
{
    clipboardHistory = readHistoryFile(configPath("history"));
    if (!clipboardHistory.empty()) {
        for (SelectionSlot *slot : {&clipboardSlot, &primarySlot}) {
            slot->text = clipboardHistory.front();
            slot->ownedCopy = 0;
        }
    }
}

void writeHistory()
{
    writeConfigFile("history", encodeHistory(clipboardHistory));
}
