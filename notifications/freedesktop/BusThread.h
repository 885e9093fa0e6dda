// One connection to the session bus, owned by a thread of its own. sd-bus objects are not
// thread-safe, so every use of the connection is a job that runs on that thread; the thread
// also receives the signals. No host code ever runs there, so a job is never held up by one.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_BUS_THREAD_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_BUS_THREAD_H

#include <sys/types.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexal::desktop::freedesktop {

using Clock = std::chrono::steady_clock;

// The notification server's well-known name, which names its interface too, and its object.
inline constexpr char kNotifications[] = "org.freedesktop.Notifications";
inline constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A method's reply, or the fault that stands for it (then perhaps without a message).
struct Reply {
    std::int32_t Fault;  // 0 for an answer that is no error
    Message Answer;
};

// What a job has on the bus thread.
class BusLink {
   public:
    virtual ~BusLink() = default;
    // A method call on the notification path and interface; null when it cannot be built.
    virtual Message NewCall(const char* destination, const char* member) = 0;
    // Sends `call` and waits here for its reply, serving the bus meanwhile, until the job's
    // deadline; signals that come in the meantime are handled in order. A null call is kRefused.
    virtual Reply Call(const Message& call) = 0;
    // Sends `call` without asking for a reply; false when it could not be sent.
    virtual bool Send(const Message& call) = 0;
};

class BusThread {
   public:
    using Job = std::function<std::int32_t(BusLink&)>;
    using SignalHandler = std::function<void(sd_bus_message*)>;

    // Connects, subscribes to `matches` and starts the thread, which hands each matching
    // signal to `onSignal`. Raises fault::kNoSessionBus when there is no bus.
    static std::unique_ptr<BusThread> Open(const std::vector<std::string>& matches, SignalHandler onSignal);
    // Stops and joins the thread (a job in progress gives up at once), then closes the
    // connection. In a child process the thread does not exist: only the child's copies of
    // the descriptors are closed, and the parent's connection goes on untouched.
    ~BusThread();
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    // False once the connection broke, and in any process but the one that opened it.
    bool Alive() const;
    // Runs `job` on the thread and waits for its fault, at most `bound`: kNoAnswer past it.
    std::int32_t Run(Job job, std::chrono::milliseconds bound);

    struct Core;

   private:
    BusThread(Core* core, pid_t pid);
    Core* m_Core;  // owned, except in a child process, which must leave it alone
    pid_t m_Pid;
};

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_BUS_THREAD_H
