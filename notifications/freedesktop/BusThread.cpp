// The bus thread: its loop, the jobs queued to it, and the calls a job makes while it waits.
#include "BusThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "Faults.h"
#include "VexalNotifications.h"

namespace vexal::desktop::freedesktop {
namespace {

const char kSpawnErrors[] = "org.freedesktop.DBus.Error.Spawn.";

// The fault of one job, filled on the bus thread, read by the waiting thread.
class Pending {
   public:
    explicit Pending(Clock::time_point deadline) : Deadline(deadline) {}
    void Complete(std::int32_t fault) {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_Done) return;
            m_Done = true;
            m_Fault = fault;
        }
        m_Ready.notify_all();
    }
    // The fault, or kNoAnswer when the deadline passes first.
    std::int32_t Wait() {
        std::unique_lock<std::mutex> hold(m_Lock);
        if (!m_Ready.wait_until(hold, Deadline, [this] { return m_Done; })) return fault::kNoAnswer;
        return m_Fault;
    }
    const Clock::time_point Deadline;

   private:
    std::mutex m_Lock;
    std::condition_variable m_Ready;
    bool m_Done = false;
    std::int32_t m_Fault = 0;
};

std::int32_t FaultOf(sd_bus_message* reply) {
    if (!sd_bus_message_is_method_error(reply, nullptr)) return 0;
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    const char* name = error && error->name ? error->name : "";
    // Nobody has the name, or the bus could not start the server it would activate for it.
    if (std::strcmp(name, SD_BUS_ERROR_SERVICE_UNKNOWN) == 0 ||
        std::strcmp(name, SD_BUS_ERROR_NAME_HAS_NO_OWNER) == 0 ||
        std::strncmp(name, kSpawnErrors, sizeof kSpawnErrors - 1) == 0)
        return fault::kNoServer;
    // sd-bus answers a call that timed out, or that the closing connection dropped, with NoReply.
    if (std::strcmp(name, SD_BUS_ERROR_NO_REPLY) == 0 || std::strcmp(name, SD_BUS_ERROR_TIMEOUT) == 0)
        return fault::kNoAnswer;
    return fault::kRefused;
}

std::uint64_t MicrosecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // sd-bus reads 0 as "its default timeout", so a deadline that has passed asks for 1 us.
    return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 1;
}

}  // namespace

struct BusThread::Core final : BusLink {
    sd_bus* Bus = nullptr;
    int BusFd = -1;  // kept, since sd-bus answers nothing in a child process
    int Wake = -1;   // an eventfd: a job queued, or stop
    std::vector<sd_bus_slot*> Matches;
    SignalHandler OnSignal;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Dead{false};

    std::mutex QueueLock;
    std::deque<std::pair<Job, std::shared_ptr<Pending>>> Queue;

    Clock::time_point JobDeadline;  // the running job's; the bus thread's alone

    ~Core() override {
        for (sd_bus_slot* slot : Matches) sd_bus_slot_unref(slot);
        // No flush: a bus that does not read would hold unloading up.
        if (Bus) sd_bus_close_unref(Bus);
        if (Wake >= 0) close(Wake);
    }

    void WakeUp() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(Wake, &one, sizeof one);
    }

    void DrainWake() {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t got = read(Wake, &drained, sizeof drained);
    }

    // Everything the bus has for us now: replies and signals, each to its handler. False when
    // the connection broke.
    bool ProcessAll() {
        for (;;) {
            const int processed = sd_bus_process(Bus, nullptr);
            if (processed < 0) {
                Dead = true;
                return false;
            }
            if (processed == 0) return true;
        }
    }

    // Sleeps until the bus has something, a job or stop comes, or `until`.
    void WaitForEvents(Clock::time_point until) {
        std::uint64_t busTimeout = 0;
        int waitMs = -1;
        if (sd_bus_get_timeout(Bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
            struct timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const std::uint64_t nowUs =
                static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
            waitMs = busTimeout <= nowUs ? 0 : static_cast<int>((busTimeout - nowUs + 999) / 1000);
        }
        if (until != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1;
            const int untilMs = left > 0 ? static_cast<int>(left) : 0;
            waitMs = waitMs < 0 ? untilMs : std::min(waitMs, untilMs);
        }
        const int events = sd_bus_get_events(Bus);
        if (events < 0) {
            Dead = true;
            return;
        }
        struct pollfd fds[2] = {{BusFd, static_cast<short>(events), 0}, {Wake, POLLIN, 0}};
        poll(fds, 2, waitMs);
        // Queued jobs are found in the queue itself; the wake-up only has to end the sleep.
        if (fds[1].revents & POLLIN) DrainWake();
    }

    // Runs the queued jobs one after the other, each to its end, in the order they came.
    void RunQueued() {
        for (;;) {
            std::pair<Job, std::shared_ptr<Pending>> next;
            {
                std::lock_guard<std::mutex> hold(QueueLock);
                if (Queue.empty()) return;
                next = std::move(Queue.front());
                Queue.pop_front();
            }
            Pending& pending = *next.second;
            if (Stop || Dead || Clock::now() >= pending.Deadline) {
                pending.Complete(fault::kNoAnswer);
                continue;
            }
            JobDeadline = pending.Deadline;
            try {
                pending.Complete(next.first(*this));
            } catch (...) {
                pending.Complete(fault::kRefused);  // out of memory on the way: the call is lost
            }
        }
    }

    void Loop() {
        while (!Stop && !Dead) {
            DrainWake();
            RunQueued();
            if (Stop || !ProcessAll()) break;
            WaitForEvents(Clock::time_point::max());
        }
        Dead = true;
        // Jobs queued while the thread ended fail now instead of at their deadline.
        RunQueued();
    }

    Message NewCall(const char* destination, const char* member) override {
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(Bus, &call, destination, kNotificationsPath, kNotifications, member) < 0)
            return nullptr;
        return Message(call);
    }

    Reply Call(const Message& call) override {
        if (!call) return {fault::kRefused, nullptr};
        sd_bus_message* answer = nullptr;
        sd_bus_slot* slot = nullptr;
        const int sent = sd_bus_call_async(
            Bus, &slot, call.get(),
            [](sd_bus_message* reply, void* data, sd_bus_error*) -> int {
                *static_cast<sd_bus_message**>(data) = sd_bus_message_ref(reply);
                return 0;
            },
            &answer, MicrosecondsLeft(JobDeadline));
        if (sent < 0)
            return {sent == -ENOTCONN || sent == -ECONNRESET ? fault::kNoSessionBus : fault::kRefused, nullptr};
        while (!answer && !Stop && Clock::now() < JobDeadline) {
            if (!ProcessAll() || answer) break;
            WaitForEvents(JobDeadline);
        }
        // Drops the call when no reply came: a late one is then read and thrown away.
        sd_bus_slot_unref(slot);
        if (!answer) return {fault::kNoAnswer, nullptr};
        return {FaultOf(answer), Message(answer)};
    }

    bool Send(const Message& call) override {
        return call && sd_bus_message_set_expect_reply(call.get(), 0) >= 0 &&
               sd_bus_send(Bus, call.get(), nullptr) >= 0;
    }

    static int OnMatch(sd_bus_message* signal, void* data, sd_bus_error*) {
        // Nothing may unwind through sd-bus; a signal that cannot be handled is dropped.
        try {
            static_cast<Core*>(data)->OnSignal(signal);
        } catch (...) {
        }
        return 0;
    }
};

BusThread::BusThread(Core* core, pid_t pid) : m_Core(core), m_Pid(pid) {}

std::unique_ptr<BusThread> BusThread::Open(const std::vector<std::string>& matches, SignalHandler onSignal) {
    auto core = std::make_unique<Core>();
    core->OnSignal = std::move(onSignal);
    // $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus. Connecting a local socket does not
    // wait for the bus; a bus that never answers shows as kNoAnswer on the first call.
    if (sd_bus_open_user(&core->Bus) < 0) {
        core->Bus = nullptr;
        throw HresultError(fault::kNoSessionBus);
    }
    core->BusFd = sd_bus_get_fd(core->Bus);
    core->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core->Wake < 0) throw std::bad_alloc();
    // Installed before any call on this connection, and the bus keeps our messages in order,
    // so no signal for anything we asked for can come before its match.
    for (const std::string& rule : matches) {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_match_async(core->Bus, &slot, rule.c_str(), &Core::OnMatch, nullptr, core.get()) < 0)
            throw HresultError(fault::kNoSessionBus);
        core->Matches.push_back(slot);
    }
    Core* raw = core.get();
    core->Thread = std::thread([raw] { raw->Loop(); });
    return std::unique_ptr<BusThread>(new BusThread(core.release(), getpid()));
}

BusThread::~BusThread() {
    if (getpid() != m_Pid) {
        // A fork's child: its copies of the descriptors go, and with them nothing of the parent's.
        // The rest is kept as it is, where leak checkers still see it: its thread is the parent's.
        if (m_Core->BusFd >= 0) close(m_Core->BusFd);
        close(m_Core->Wake);
        static std::mutex keptLock;
        static auto* kept = new std::vector<Core*>();
        std::lock_guard<std::mutex> hold(keptLock);
        kept->push_back(m_Core);
        return;
    }
    m_Core->Stop = true;
    m_Core->WakeUp();
    if (m_Core->Thread.joinable()) m_Core->Thread.join();
    delete m_Core;
}

bool BusThread::Alive() const { return !m_Core->Dead && getpid() == m_Pid; }

std::int32_t BusThread::Run(Job job, std::chrono::milliseconds bound) {
    if (!Alive()) return fault::kNoAnswer;
    auto pending = std::make_shared<Pending>(Clock::now() + bound);
    {
        std::lock_guard<std::mutex> hold(m_Core->QueueLock);
        m_Core->Queue.emplace_back(std::move(job), pending);
    }
    m_Core->WakeUp();
    return pending->Wait();
}

}  // namespace vexal::desktop::freedesktop
