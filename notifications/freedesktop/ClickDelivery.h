// The thread that runs the host's click handlers, away from the bus thread, so that a handler
// that takes its time holds up no request and no other signal.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_CLICK_DELIVERY_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_CLICK_DELIVERY_H

#include <memory>
#include <string>
#include <thread>

namespace vexal::desktop::freedesktop {

class ClickDelivery {
   public:
    ClickDelivery();
    // Stops the thread first, where it still runs.
    ~ClickDelivery();
    ClickDelivery(const ClickDelivery&) = delete;
    ClickDelivery& operator=(const ClickDelivery&) = delete;

    // Drops the clicks not yet delivered, and later ones, and waits for a running handler to
    // return: its code returns into this library, which must stay loaded until it does. On its
    // own thread (a handler that stops it) the thread is left to end by itself. In a forked child
    // the thread does not exist and is left alone.
    void Stop();
    // Queues a click for desktop::DeliverClick: one at a time, in the order they came. Starts
    // the thread with the first click; once stopped, drops it. Any thread. A handler that forks
    // and returns in the child ends the child there, with _exit(0).
    void Post(std::wstring launch);
    // False in a forked child of the process that made it.
    bool InThisProcess() const;

    struct Queue;

   private:
    std::shared_ptr<Queue> m_Queue;  // shared with the thread, which may outlive this object
    std::thread m_Thread;
};

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_CLICK_DELIVERY_H
