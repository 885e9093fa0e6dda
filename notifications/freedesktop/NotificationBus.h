// org.freedesktop.Notifications on the session bus: one connection, owned by a thread of its
// own that also receives the server's signals, so a host needs no event loop of any kind.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_BUS_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_BUS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexal::desktop::freedesktop {

// The fixed HRESULT of each fault, raised as vexal::HresultError.
namespace fault {
// No session bus to connect to: HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE).
constexpr std::int32_t kNoSessionBus = static_cast<std::int32_t>(0x800706BA);
// No notification server on the bus: HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST).
constexpr std::int32_t kNoServer = static_cast<std::int32_t>(0x80070424);
// The bus or the server did not answer within kCallBound: HRESULT_FROM_WIN32(ERROR_TIMEOUT).
constexpr std::int32_t kNoAnswer = static_cast<std::int32_t>(0x800705B4);
// The server answered with an error: E_FAIL.
constexpr std::int32_t kRefused = static_cast<std::int32_t>(0x80004005);
}  // namespace fault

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
    // Connects and starts the thread; raises fault::kNoSessionBus when there is no bus.
    static std::shared_ptr<NotificationBus> Connect();
    // Stops and joins the thread, then closes the connection. On the bus thread itself (a click
    // handler that drops the last reference) the thread is left to finish on its own.
    ~NotificationBus();
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;

    // False once the connection broke; a new one is needed then.
    bool Alive() const;
    // Closes our notifications that are still open; raises on a fault.
    void CloseOurs();
    // Shows one; raises on a fault. Its "default" action reaches desktop::DeliverClick.
    void Show(const Notification& notification);
    // The ids of ours that are open, as the bus thread knows them. For tests.
    std::vector<std::uint32_t> OpenIds();

    struct Core;

   private:
    explicit NotificationBus(std::shared_ptr<Core> core);
    std::shared_ptr<Core> m_Core;
};

// `text` with &, < and > written as entities, for a body the server reads as markup.
std::string EscapeMarkup(const std::string& text);

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_NOTIFICATION_BUS_H
