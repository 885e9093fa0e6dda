// The delivery thread: a queue of clicks, handed to the host's handler one at a time.
#include "ClickDelivery.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "VexalNotifications.h"

namespace vexal::desktop::freedesktop {

struct ClickDelivery::Queue {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::wstring> Launches;
    bool Stop = false;
    const pid_t Owner = getpid();

    void Run() {
        std::unique_lock<std::mutex> hold(Lock);
        for (;;) {
            Changed.wait(hold, [this] { return Stop || !Launches.empty(); });
            if (Stop) return;
            DesktopNotificationActivatedEventArgsCompat args;  // UserInput: a new, empty map
            args.Argument = std::move(Launches.front());
            Launches.pop_front();
            hold.unlock();
            // Nothing may leave a thread's entry; a handler that throws loses only its own click.
            try {
                DeliverClick(std::move(args));
            } catch (...) {
            }
            // A handler that forked and came back in the child, which has no delivery thread to
            // be. Ending only this thread would leave a child that made a request of its own
            // running forever on that connection's thread, and a child that ends through exit()
            // runs the handlers of exit on copies of locks and condition variables that other
            // threads of the parent were using: it could hang there.
            if (getpid() != Owner) _exit(0);
            hold.lock();
        }
    }
};

ClickDelivery::ClickDelivery() : m_Queue(std::make_shared<Queue>()) {}

ClickDelivery::~ClickDelivery() {
    if (!InThisProcess()) {
        // Destroying the handle of a thread that runs in the parent only would end the process;
        // it is kept where leak checkers still see it.
        static std::mutex keptLock;
        static auto* kept = new std::vector<std::thread>();
        std::lock_guard<std::mutex> hold(keptLock);
        kept->push_back(std::move(m_Thread));
        return;
    }
    Stop();
}

void ClickDelivery::Stop() {
    if (!InThisProcess()) return;
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(m_Queue->Lock);
        m_Queue->Stop = true;
        m_Queue->Launches.clear();
        thread = std::move(m_Thread);
    }
    m_Queue->Changed.notify_all();
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void ClickDelivery::Post(std::wstring launch) {
    {
        std::lock_guard<std::mutex> hold(m_Queue->Lock);
        if (m_Queue->Stop) return;
        m_Queue->Launches.push_back(std::move(launch));
        // The thread's handle is only touched under the lock.
        if (!m_Thread.joinable()) m_Thread = std::thread([queue = m_Queue] { queue->Run(); });
    }
    m_Queue->Changed.notify_one();
}

bool ClickDelivery::InThisProcess() const { return getpid() == m_Queue->Owner; }

}  // namespace vexal::desktop::freedesktop
