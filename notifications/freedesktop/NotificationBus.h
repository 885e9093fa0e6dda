// org.freedesktop.Notifications on the session bus: the requests, each one job on the bus
// thread (BusThread), and the server's signals that come back on it.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_BUS_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_BUS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BusThread.h"
#include "Faults.h"

namespace vexal::desktop::freedesktop {

// The longest a request waits for the bus, all its calls together.
constexpr std::int64_t kCallBoundMs = 2000;

struct Notification {
    std::string AppName;  // UTF-8, like everything here
    std::string Summary;
    std::vector<std::string> BodyLines;  // plain text; escaped here where the server takes markup
    std::string DesktopEntry;            // the desktop entry's name, without ".desktop"
    std::wstring Launch;                 // handed back on a click
};

class NotificationBus {
   public:
    // Called on the bus thread with the launch value of each click on one of ours; it must
    // only hand the click on.
    using ClickSink = std::function<void(std::wstring launch)>;

    // Connects and starts the bus thread; raises fault::kNoSessionBus when there is no bus.
    static std::shared_ptr<NotificationBus> Connect(ClickSink onClick);
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;

    // False once the connection broke, or in a forked child; a new one is needed then.
    bool Alive() const;
    // Closes ours but the latest, which the next Show replaces in place on its server. Asks
    // for no answers, so a server that does not answer costs nothing; raises on a broken bus.
    void Retire();
    // Shows one, replacing our latest when that is open on the same server and closing it
    // otherwise; raises on a fault. Its "default" action reaches the click sink.
    void Show(const Notification& notification);
    // The ids of ours that are open, as the bus thread knows them. For tests.
    std::vector<std::uint32_t> OpenIds();

    struct Ours;

   private:
    NotificationBus() = default;
    std::shared_ptr<Ours> m_Ours;
    std::unique_ptr<BusThread> m_Thread;  // declared last: stopped before m_Ours goes
};

// `text` with &, < and > written as entities, for a body the server reads as markup.
std::string EscapeMarkup(const std::string& text);

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_BUS_H
