// VexalNotifications64's freedesktop side on a private bus with the mock server: what a request
// costs, also while a click handler holds on and in a forked child, and what unloading costs,
// idle and while a handler runs. CTest runs it through tests/freedesktop/run_bus.py.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "FreedesktopSide.h"
#include "LibraryState.h"
#include "TestBus.h"
#include "VexalNotifications.h"
#include "Main.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fd = vexal::desktop::freedesktop;

// A click handler that holds on until it is let go, as one that opens a window does.
class Holder {
   public:
    void Hold() {
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Entered = true;
        m_Changed.notify_all();
        m_Changed.wait(hold, [this] { return m_Released; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> hold(m_Lock);
        return m_Changed.wait_for(hold, std::chrono::seconds(10), [this] { return m_Entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Released = true;
        m_Changed.notify_all();
    }

   private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Entered = false;
    bool m_Released = false;
};

bool Request(DesktopNotificationHandler handler) {
    try {
        ProcessDesktopNotification(QStringLiteral("Vexal"), {QStringLiteral("Your turn")}, std::move(handler));
        return true;
    } catch (const vexal::HresultError&) {
        return false;
    }
}

void Fresh() {
    fd::ResetSide();
    vexal::notifications::ResetLibraryState();
}

// Has the mock click our open notification and waits until `holder`'s handler runs.
bool ClickAndHold(vexal::fdtest::TestBus& bus, Holder& holder) {
    const std::vector<std::uint32_t> open = fd::OpenNotifications();
    if (open.size() != 1) return false;
    bus.MockActionInvoked(open[0], "default");
    return holder.WaitEntered();
}

void BM_Request(benchmark::State& state) {
    Fresh();
    vexal::fdtest::TestBus bus;
    Holder holder;
    const auto handler = [&holder](DesktopNotificationActivatedEventArgsCompat) { holder.Hold(); };
    if (!Request(handler) || (state.range(0) && !ClickAndHold(bus, holder))) state.SkipWithError("no notification");
    for (auto _ : state)
        if (!Request(handler)) state.SkipWithError("a request failed");
    holder.Release();
    Fresh();
}
BENCHMARK(BM_Request)->ArgName("handler_holding")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A child of a process that has its connection: its first request connects afresh.
void BM_ForkedChildRequests(benchmark::State& state) {
    Fresh();
    if (!Request(nullptr)) state.SkipWithError("no notification");
    double first = 0;
    double later = 0;
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) state.SkipWithError("pipe");
        const pid_t child = fork();
        if (child == 0) {
            double ms[5] = {};
            for (double& each : ms) {
                const auto start = Clock::now();
                each = Request(nullptr) ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1;
            }
            [[maybe_unused]] const ssize_t written = write(pipeEnds[1], ms, sizeof ms);
            _exit(0);
        }
        double ms[5] = {};
        const bool read = ::read(pipeEnds[0], ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        waitpid(child, nullptr, 0);
        if (!read || ms[0] < 0 || ms[1] < 0 || ms[2] < 0 || ms[3] < 0 || ms[4] < 0) {
            state.SkipWithError("a child's request failed");
            break;
        }
        state.SetIterationTime((ms[0] + ms[1] + ms[2] + ms[3] + ms[4]) / 1000);
        first += ms[0];
        later += (ms[1] + ms[2] + ms[3] + ms[4]) / 4;
    }
    state.counters["first_ms"] = benchmark::Counter(first / static_cast<double>(state.iterations()));
    state.counters["later_ms"] = benchmark::Counter(later / static_cast<double>(state.iterations()));
    Fresh();
}
BENCHMARK(BM_ForkedChildRequests)->UseManualTime()->Unit(benchmark::kMillisecond);

// What unloading does to the side: with a connection and an idle delivery thread, or while a
// handler that returns `handler_ms` after the unload began still runs.
void BM_Unload(benchmark::State& state) {
    const auto handlerTime = std::chrono::milliseconds(state.range(0));
    vexal::fdtest::TestBus bus;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        Holder holder;
        if (!Request([&holder](DesktopNotificationActivatedEventArgsCompat) { holder.Hold(); }) ||
            !ClickAndHold(bus, holder)) {
            state.SkipWithError("no click");
            holder.Release();
            break;
        }
        std::thread releaser;
        if (handlerTime.count() == 0)
            holder.Release();
        else
            releaser = std::thread([&holder, handlerTime] {
                std::this_thread::sleep_for(handlerTime);
                holder.Release();
            });
        state.ResumeTiming();
        fd::ResetSide();
        state.PauseTiming();
        if (releaser.joinable()) releaser.join();
        state.ResumeTiming();
    }
    Fresh();
}
// Fixed iterations: each one sets up a connection, a request and a click outside the timing.
BENCHMARK(BM_Unload)->ArgName("handler_ms")->Arg(0)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vexalbench::RunBenchmarks(argc, argv); }
