// Figures for the benchmark script:
//   vantory-bench poll   one polling pass while another client owns CLIPBOARD
//   vantory-bench menu   building the history menu with 255 entries
//   vantory-bench unowned  CPU time of a pass while neither selection has an owner
#include "config_files.h"
#include "history.h"
#include "tray_menus.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

template <typename F> double timeOnce(F f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return msSince(start);
}

int benchPoll()
{
    initSelections();
    clipboardSettings.usePrimary = 0;
    double first = timeOnce(pollSelections);
    if (clipboardHistory.empty()) {
        fprintf(stderr, "no text on CLIPBOARD\n");
        return 1;
    }
    const int rounds = 10;
    double again = 0;
    for (int i = 0; i < rounds; ++i)
        again += timeOnce(pollSelections);
    printf("poll pass, new %zu-byte text on CLIPBOARD (history file written): %.1f ms\n",
           clipboardHistory.front()->size(), first);
    printf("poll pass, same text again (mean of %d): %.1f ms\n", rounds, again / rounds);
    return 0;
}

int benchUnowned()
{
    initSelections();
    const int rounds = 200;
    std::clock_t start = std::clock();
    for (int i = 0; i < rounds; ++i)
        pollSelections();
    double ms = 1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC / rounds;
    printf("poll pass, no owner of either selection (CPU, mean of %d): %.3f ms\n", rounds, ms);
    return 0;
}

int benchMenu()
{
    for (size_t entryBytes : {40, 4096, 1 << 20}) {
        clipboardHistory.clear();
        for (int i = 0; i < 255; ++i)
            clipboardHistory.push_back(makeText(std::string(entryBytes, char('a' + i % 26))));
        const int rounds = entryBytes > 4096 ? 3 : 20;
        double total = 0;
        for (int i = 0; i < rounds; ++i)
            total += timeOnce(buildHistoryMenu);
        printf("history menu, 255 entries of %zu bytes (mean of %d): %.1f ms\n", entryBytes,
               rounds, total / rounds);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc == 2 && strcmp(argv[1], "poll") == 0)
        return benchPoll();
    if (argc == 2 && strcmp(argv[1], "menu") == 0)
        return benchMenu();
    if (argc == 2 && strcmp(argv[1], "unowned") == 0)
        return benchUnowned();
    fprintf(stderr, "usage: vantory-bench poll|menu|unowned\n");
    return 2;
}
