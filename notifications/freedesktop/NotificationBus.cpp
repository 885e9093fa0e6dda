// Why one connection on one thread: sd-bus objects are not thread-safe, and some servers send
// ActionInvoked and NotificationClosed only to the connection that sent Notify, so calls and
// signals must share the connection. The thread owns it; the host's requests are queued to the
// thread as jobs and the host waits for their answers, never longer than kCallBoundMs.
#include "NotificationBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "Desktop.h"
#include "VexalNotifications.h"

namespace vexal::desktop::freedesktop {
namespace {

using Clock = std::chrono::steady_clock;

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
const char kDefaultAction[] = "default";
const char kDefaultActionLabel[] = "Open";

// The answer to one request, filled on the bus thread, read by the waiting thread.
class Pending {
   public:
    void Complete(std::int32_t fault, std::uint64_t value = 0) {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_Done) return;
            m_Done = true;
            m_Fault = fault;
            m_Value = value;
        }
        m_Ready.notify_all();
    }
    bool Done() {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Done;
    }
    // Fault and value, or kNoAnswer when the deadline passes first.
    std::pair<std::int32_t, std::uint64_t> WaitUntil(Clock::time_point deadline) {
        std::unique_lock<std::mutex> hold(m_Lock);
        if (!m_Ready.wait_until(hold, deadline, [this] { return m_Done; })) return {fault::kNoAnswer, 0};
        return {m_Fault, m_Value};
    }

   private:
    std::mutex m_Lock;
    std::condition_variable m_Ready;
    bool m_Done = false;
    std::int32_t m_Fault = 0;
    std::uint64_t m_Value = 0;
};

std::int32_t FaultOf(sd_bus_message* reply) {
    if (!sd_bus_message_is_method_error(reply, nullptr)) return 0;
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    const char* name = error && error->name ? error->name : "";
    if (std::strcmp(name, SD_BUS_ERROR_SERVICE_UNKNOWN) == 0 || std::strcmp(name, SD_BUS_ERROR_NAME_HAS_NO_OWNER) == 0)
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

struct Shown {
    std::string Server;  // the unique name that answered Notify; only it may click or close it
    std::wstring Launch;
};

}  // namespace

std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

struct NotificationBus::Core {
    sd_bus* Bus = nullptr;
    sd_bus_slot* ActionSlot = nullptr;
    sd_bus_slot* ClosedSlot = nullptr;
    int Wake = -1;  // an eventfd: jobs queued, or stop
    std::thread Thread;
    std::atomic<std::thread::id> ThreadId{};
    std::atomic<bool> Stop{false};
    std::atomic<bool> Dead{false};

    std::mutex QueueLock;
    std::deque<std::function<void()>> Queue;

    // The bus thread's alone.
    std::map<std::uint32_t, Shown> Open;
    std::vector<std::wstring> Clicks;  // waiting to be delivered outside sd_bus_process

    ~Core() {
        sd_bus_slot_unref(ActionSlot);
        sd_bus_slot_unref(ClosedSlot);
        // No flush: a bus that does not read would hold unloading up.
        if (Bus) sd_bus_close_unref(Bus);
        if (Wake >= 0) close(Wake);
    }

    bool OnBusThread() const { return ThreadId.load() == std::this_thread::get_id(); }

    void Post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> hold(QueueLock);
            Queue.push_back(std::move(job));
        }
        WakeUp();
    }
    void WakeUp() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(Wake, &one, sizeof one);
    }

    void RunQueued() {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> hold(QueueLock);
            jobs.swap(Queue);
        }
        for (auto& job : jobs) job();
    }

    void DeliverClicks() {
        while (!Clicks.empty()) {
            std::vector<std::wstring> launches;
            launches.swap(Clicks);
            for (std::wstring& launch : launches) {
                DesktopNotificationActivatedEventArgsCompat args;  // UserInput: a new, empty map
                args.Argument = std::move(launch);
                // Nothing may leave a thread's entry; a handler that throws loses only its own click.
                try {
                    DeliverClick(std::move(args));
                } catch (...) {
                }
            }
        }
    }

    // One round: queued jobs, everything the bus has, the clicks (outside sd_bus_process, so a
    // handler may make requests), then a wait for the bus, a job or `until`, unless `awaited`
    // has its answer already.
    void Round(bool deliver, Clock::time_point until, Pending* awaited = nullptr) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t got = read(Wake, &drained, sizeof drained);
        RunQueued();
        for (;;) {
            const int processed = sd_bus_process(Bus, nullptr);
            if (processed < 0) {
                Dead = true;
                return;
            }
            if (processed == 0) break;
        }
        if (deliver) DeliverClicks();
        if (Stop || (awaited && awaited->Done())) return;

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
        struct pollfd fds[2] = {{sd_bus_get_fd(Bus), static_cast<short>(events), 0}, {Wake, POLLIN, 0}};
        poll(fds, 2, waitMs);
    }

    void Loop() {
        while (!Stop && !Dead) Round(true, Clock::time_point::max());
    }

    // Runs `start` on the bus thread and waits for what it completes, until the bound. On the
    // bus thread itself (a click handler making a request) it runs the bus here meanwhile.
    std::pair<std::int32_t, std::uint64_t> Run(std::function<void(std::shared_ptr<Pending>, Clock::time_point)> start) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCallBoundMs);
        auto pending = std::make_shared<Pending>();
        if (OnBusThread()) {
            start(pending, deadline);
            while (!pending->Done() && !Dead && Clock::now() < deadline) Round(false, deadline, pending.get());
        } else {
            if (Dead) return {fault::kNoAnswer, 0};
            Post([start, pending, deadline] { start(pending, deadline); });
        }
        return pending->WaitUntil(deadline);
    }

    // Sends `call` and hands its reply to `onReply` on the bus thread; a call that cannot be
    // sent answers at once with kRefused through `onFailure`.
    void CallAsync(sd_bus_message* call, Clock::time_point deadline, std::function<void(sd_bus_message*)> onReply,
                   const std::function<void(std::int32_t)>& onFailure) {
        using Handler = std::function<void(sd_bus_message*)>;
        auto* handler = new Handler(std::move(onReply));
        sd_bus_slot* slot = nullptr;
        const int sent = sd_bus_call_async(
            Bus, &slot, call,
            [](sd_bus_message* reply, void* data, sd_bus_error*) -> int {
                // Nothing may unwind through sd-bus; a request whose answer is lost here runs into
                // its deadline.
                try {
                    (*static_cast<Handler*>(data))(reply);
                } catch (...) {
                }
                return 0;
            },
            handler, MicrosecondsLeft(deadline));
        if (sent < 0) {
            delete handler;
            onFailure(sent == -ENOTCONN || sent == -ECONNRESET ? fault::kNoSessionBus : fault::kRefused);
            return;
        }
        // The slot lives until the reply (or the connection's end) and then frees the handler.
        sd_bus_slot_set_destroy_callback(slot, [](void* data) { delete static_cast<Handler*>(data); });
        sd_bus_slot_set_floating(slot, 1);
        sd_bus_slot_unref(slot);
    }

    sd_bus_message* NewCall(const char* destination, const char* member) {
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(Bus, &call, destination, kPath, kInterface, member) < 0) return nullptr;
        return call;
    }

    static int OnActionInvoked(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto* core = static_cast<Core*>(data);
        std::uint32_t id = 0;
        const char* action = nullptr;
        if (sd_bus_message_read(signal, "us", &id, &action) < 0) return 0;
        const auto found = core->Open.find(id);
        const char* sender = sd_bus_message_get_sender(signal);
        if (found == core->Open.end() || !sender || found->second.Server != sender) return 0;
        if (std::strcmp(action, kDefaultAction) == 0) core->Clicks.push_back(found->second.Launch);
        return 0;
    }

    static int OnNotificationClosed(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto* core = static_cast<Core*>(data);
        std::uint32_t id = 0;
        std::uint32_t reason = 0;
        if (sd_bus_message_read(signal, "uu", &id, &reason) < 0) return 0;
        const auto found = core->Open.find(id);
        const char* sender = sd_bus_message_get_sender(signal);
        if (found != core->Open.end() && sender && found->second.Server == sender) core->Open.erase(found);
        return 0;
    }
};

NotificationBus::NotificationBus(std::shared_ptr<Core> core) : m_Core(std::move(core)) {}

std::shared_ptr<NotificationBus> NotificationBus::Connect() {
    auto core = std::make_shared<Core>();
    // $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus. Connecting a local socket does not
    // wait for the bus; a bus that never answers shows as kNoAnswer on the first call.
    if (sd_bus_open_user(&core->Bus) < 0) {
        core->Bus = nullptr;
        throw HresultError(fault::kNoSessionBus);
    }
    core->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core->Wake < 0) throw std::bad_alloc();
    // Installed before any Notify on this connection, and the bus keeps our messages in order,
    // so no signal for a notification of ours can come before its match.
    const std::string rule = std::string("type='signal',interface='") + kInterface + "',path='" + kPath + "',member=";
    if (sd_bus_add_match_async(core->Bus, &core->ActionSlot, (rule + "'ActionInvoked'").c_str(), &Core::OnActionInvoked,
                               nullptr, core.get()) < 0 ||
        sd_bus_add_match_async(core->Bus, &core->ClosedSlot, (rule + "'NotificationClosed'").c_str(),
                               &Core::OnNotificationClosed, nullptr, core.get()) < 0)
        throw HresultError(fault::kNoSessionBus);

    Core* raw = core.get();
    // The thread holds the core too, so that a bus dropped from its own thread finishes safely.
    core->Thread = std::thread([raw, keep = core]() mutable {
        raw->ThreadId = std::this_thread::get_id();
        raw->Loop();
        raw->Dead = true;
        // Requests queued while the connection broke fail now instead of at their deadline.
        raw->RunQueued();
        keep.reset();
    });
    return std::shared_ptr<NotificationBus>(new NotificationBus(std::move(core)));
}

NotificationBus::~NotificationBus() {
    m_Core->Stop = true;
    m_Core->WakeUp();
    if (m_Core->Thread.get_id() == std::this_thread::get_id())
        m_Core->Thread.detach();
    else if (m_Core->Thread.joinable())
        m_Core->Thread.join();
}

bool NotificationBus::Alive() const { return !m_Core->Dead; }

void NotificationBus::CloseOurs() {
    Core* core = m_Core.get();
    const auto [fault, value] = core->Run([core](std::shared_ptr<Pending> pending, Clock::time_point deadline) {
        if (core->Open.empty()) return pending->Complete(0);
        // A copy: a call that fails at once forgets its id while we go through them.
        std::vector<std::pair<std::uint32_t, std::string>> open;
        for (const auto& [id, shown] : core->Open) open.emplace_back(id, shown.Server);
        auto left = std::make_shared<std::size_t>(open.size());
        auto worst = std::make_shared<std::int32_t>(0);
        // All at once, so that many open ones still share the one bound.
        for (const auto& each : open) {
            const std::uint32_t openId = each.first;
            auto done = [core, pending, left, worst, openId](std::int32_t callFault) {
                // Gone or closed: either way not ours to close any more. Only a server that did not
                // answer may still show it.
                if (callFault == fault::kNoAnswer || callFault == fault::kNoSessionBus)
                    *worst = callFault;
                else
                    core->Open.erase(openId);
                if (--*left == 0) pending->Complete(*worst);
            };
            sd_bus_message* call = core->NewCall(each.second.c_str(), "CloseNotification");
            if (!call || sd_bus_message_append(call, "u", openId) < 0) {
                sd_bus_message_unref(call);
                done(fault::kRefused);
                continue;
            }
            core->CallAsync(
                call, deadline, [done](sd_bus_message* reply) { done(FaultOf(reply)); }, done);
            sd_bus_message_unref(call);
        }
    });
    static_cast<void>(value);
    if (fault) throw HresultError(fault);
}

void NotificationBus::Show(const Notification& notification) {
    Core* core = m_Core.get();
    const auto [fault,
                value] = core->Run([core, notification](std::shared_ptr<Pending> pending, Clock::time_point deadline) {
        // The capabilities first: they decide whether the body is markup. Notify then goes to the
        // server that answered, by its unique name.
        sd_bus_message* ask = core->NewCall(kService, "GetCapabilities");
        if (!ask) return pending->Complete(fault::kRefused);
        auto fail = [pending](std::int32_t callFault) { pending->Complete(callFault); };
        core->CallAsync(
            ask, deadline,
            [core, notification, pending, deadline, fail](sd_bus_message* reply) {
                if (const std::int32_t callFault = FaultOf(reply)) return fail(callFault);
                bool markup = false;
                char** capabilities = nullptr;
                if (sd_bus_message_read_strv(reply, &capabilities) >= 0 && capabilities) {
                    for (char** each = capabilities; *each; ++each) {
                        markup = markup || std::strcmp(*each, "body-markup") == 0;
                        free(*each);
                    }
                    free(capabilities);
                }
                const char* serverName = sd_bus_message_get_sender(reply);
                const std::string server = serverName ? serverName : kService;

                std::string body;
                for (std::size_t i = 0; i < notification.BodyLines.size(); ++i) {
                    if (i) body += '\n';
                    body += markup ? EscapeMarkup(notification.BodyLines[i]) : notification.BodyLines[i];
                }
                sd_bus_message* call = core->NewCall(server.c_str(), "Notify");
                const bool built = call &&
                                   sd_bus_message_append(call, "susss", notification.AppName.c_str(), 0u, "",
                                                         notification.Summary.c_str(), body.c_str()) >= 0 &&
                                   sd_bus_message_append(call, "as", 2, kDefaultAction, kDefaultActionLabel) >= 0 &&
                                   sd_bus_message_append(call, "a{sv}", 2, "desktop-entry", "s",
                                                         notification.DesktopEntry.c_str(), "urgency", "y", 1) >= 0 &&
                                   sd_bus_message_append(call, "i", -1) >= 0;
                if (!built) {
                    sd_bus_message_unref(call);
                    return fail(fault::kRefused);
                }
                core->CallAsync(
                    call, deadline,
                    [core, pending, server, launch = notification.Launch](sd_bus_message* answer) {
                        if (const std::int32_t callFault = FaultOf(answer)) return pending->Complete(callFault);
                        std::uint32_t id = 0;
                        if (sd_bus_message_read(answer, "u", &id) < 0) return pending->Complete(fault::kRefused);
                        // Kept even when the request stopped waiting: it is shown, so it is ours to close.
                        if (id != 0) core->Open[id] = Shown{server, launch};
                        pending->Complete(0, id);
                    },
                    fail);
                sd_bus_message_unref(call);
            },
            fail);
        sd_bus_message_unref(ask);
    });
    static_cast<void>(value);
    if (fault) throw HresultError(fault);
}

std::vector<std::uint32_t> NotificationBus::OpenIds() {
    Core* core = m_Core.get();
    auto ids = std::make_shared<std::vector<std::uint32_t>>();
    // Filled before Complete, read after the wait: the pending answer's lock orders the two.
    const auto [fault, value] = core->Run([core, ids](std::shared_ptr<Pending> pending, Clock::time_point) {
        for (const auto& each : core->Open) ids->push_back(each.first);
        pending->Complete(0);
    });
    static_cast<void>(value);
    if (fault) throw HresultError(fault);
    return *ids;
}

}  // namespace vexal::desktop::freedesktop
