// Loads and unloads the library again and again, as a host that unloads its plug-ins does:
// each time it shows a notification, has it clicked, and unloads. After each unload the
// library is gone from the process and so are its threads and its connection. The last cycle
// unloads while the handler still runs and then makes a request: the unload waits for the
// handler to return, and its request is served meanwhile. A fork after the last unload runs
// none of the library's code.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "TestBus.h"
#include "VexalNotifications.h"

namespace {

constexpr std::uint32_t kCycles = 6;
constexpr auto kSlowHandler = std::chrono::milliseconds(1000);

std::mutex g_Lock;
std::condition_variable g_Clicked;
int g_Clicks = 0;
bool g_SlowReturned = false;
bool g_SlowRequestShown = false;

std::size_t Count(const char* folder) {
    std::size_t count = 0;
    if (DIR* entries = opendir(folder)) {
        while (const dirent* each = readdir(entries)) count += each->d_name[0] != '.';
        closedir(entries);
    }
    return count;
}

bool Mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char resolved[4096];
    if (!realpath(argv[1], resolved)) return 2;
    vexal::fdtest::TestBus bus;
    // A first thread has the thread sanitizer start a helper of its own: have it before counting.
    std::thread([] {}).join();
    const std::size_t threads = Count("/proc/self/task");
    const std::size_t files = Count("/proc/self/fd");
    using Show = void (*)(const QString&, const QStringList&, DesktopNotificationHandler);

    for (std::uint32_t cycle = 1; cycle <= kCycles; ++cycle) {
        void* library = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "dlopen: %s\n", dlerror());
            return 1;
        }
        auto show = reinterpret_cast<Show>(dlsym(library, "ProcessDesktopNotification"));
        if (!show) return 1;
        try {
            show(QStringLiteral("Vexal"), {QStringLiteral("cycle")},
                 [show](DesktopNotificationActivatedEventArgsCompat) {
                     int clicks = 0;
                     {
                         std::lock_guard<std::mutex> hold(g_Lock);
                         clicks = ++g_Clicks;
                     }
                     g_Clicked.notify_all();
                     if (clicks != static_cast<int>(kCycles)) return;
                     std::this_thread::sleep_for(kSlowHandler);
                     bool shown = true;
                     try {
                         show(QStringLiteral("Vexal"), {QStringLiteral("from the handler, while unloading")}, nullptr);
                     } catch (const vexal::HresultError&) {
                         shown = false;
                     }
                     std::lock_guard<std::mutex> hold(g_Lock);
                     g_SlowReturned = true;
                     g_SlowRequestShown = shown;
                 });
        } catch (const vexal::HresultError& error) {
            std::fprintf(stderr, "request failed: 0x%08X\n", static_cast<unsigned>(error.code()));
            return 1;
        }
        // One mock for the whole run: its ids count on from cycle to cycle.
        bus.MockActionInvoked(cycle, "default");
        {
            std::unique_lock<std::mutex> hold(g_Lock);
            const auto clicked = [cycle] { return g_Clicks == static_cast<int>(cycle); };
            if (!g_Clicked.wait_for(hold, std::chrono::seconds(5), clicked)) {
                std::fprintf(stderr, "cycle %u: no click\n", cycle);
                return 1;
            }
        }
        const auto unloading = std::chrono::steady_clock::now();
        if (dlclose(library) != 0) return 1;
        if (cycle == kCycles) {
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unloading);
            std::lock_guard<std::mutex> hold(g_Lock);
            if (!g_SlowReturned || !g_SlowRequestShown) {
                std::fprintf(stderr, "unloaded before the running handler returned, or its request failed\n");
                return 1;
            }
            std::printf("unload with a running handler of %lld ms: %lld ms\n",
                        static_cast<long long>(kSlowHandler.count()), static_cast<long long>(took.count()));
        }
        if (Mapped(resolved)) {
            std::fprintf(stderr, "cycle %u: still loaded after dlclose\n", cycle);
            return 1;
        }
        if (Count("/proc/self/task") != threads || Count("/proc/self/fd") != files) {
            std::fprintf(stderr, "cycle %u: %zu threads (%zu before), %zu files (%zu before)\n", cycle,
                         Count("/proc/self/task"), threads, Count("/proc/self/fd"), files);
            return 1;
        }
    }
    // The library's fork guards went with it: a fork now runs none of its code.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "fork after the unload: status %d\n", status);
        return 1;
    }
    return 0;
}
