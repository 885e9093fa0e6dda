// The notification requests as jobs on the bus thread, and the signals that click or close one
// of ours. Why one connection for both: some servers send ActionInvoked and NotificationClosed
// only to the connection that sent Notify.
#include "NotificationBus.h"

#include <cstring>
#include <map>
#include <utility>

#include "VexalNotifications.h"

namespace vexal::desktop::freedesktop {
namespace {

const char kDefaultAction[] = "default";
const char kDefaultActionLabel[] = "Open";

struct Shown {
    std::string Server;  // the unique name that answered Notify; only it may click or close it
    std::wstring Launch;
    std::uint64_t Order;  // higher is later
};

}  // namespace

// Ours, as the bus thread knows them; touched by jobs and signals, both on that thread.
struct NotificationBus::Ours {
    std::map<std::uint32_t, Shown> Open;
    std::uint64_t Shows = 0;
    ClickSink OnClick;

    // The one of ours shown last, 0 for none.
    std::uint32_t Latest() const {
        std::uint32_t latest = 0;
        std::uint64_t order = 0;
        for (const auto& [id, shown] : Open) {
            if (shown.Order >= order) {
                latest = id;
                order = shown.Order;
            }
        }
        return latest;
    }

    // Asks its server to close `id` and forgets it at once: gone, closed or never answered, it is
    // not ours to close any more, and no close may cost the next notification its bound.
    void Close(BusLink& bus, std::uint32_t id) {
        const auto found = Open.find(id);
        if (found == Open.end()) return;
        const Message call = bus.NewCall(found->second.Server.c_str(), "CloseNotification");
        if (call && sd_bus_message_append(call.get(), "u", id) >= 0) static_cast<void>(bus.Send(call));
        Open.erase(id);
    }

    void OnSignal(sd_bus_message* signal) {
        std::uint32_t id = 0;
        const char* sender = sd_bus_message_get_sender(signal);
        if (sd_bus_message_is_signal(signal, kNotifications, "ActionInvoked")) {
            const char* action = nullptr;
            if (sd_bus_message_read(signal, "us", &id, &action) < 0) return;
            const auto found = Open.find(id);
            if (found == Open.end() || !sender || found->second.Server != sender) return;
            if (std::strcmp(action, kDefaultAction) == 0) OnClick(found->second.Launch);
        } else if (sd_bus_message_is_signal(signal, kNotifications, "NotificationClosed")) {
            std::uint32_t reason = 0;
            if (sd_bus_message_read(signal, "uu", &id, &reason) < 0) return;
            const auto found = Open.find(id);
            if (found != Open.end() && sender && found->second.Server == sender) Open.erase(found);
        }
    }
};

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

std::shared_ptr<NotificationBus> NotificationBus::Connect(ClickSink onClick) {
    std::shared_ptr<NotificationBus> bus(new NotificationBus());
    bus->m_Ours = std::make_shared<Ours>();
    bus->m_Ours->OnClick = std::move(onClick);
    const std::string rule =
        std::string("type='signal',interface='") + kNotifications + "',path='" + kNotificationsPath + "',member=";
    bus->m_Thread = BusThread::Open({rule + "'ActionInvoked'", rule + "'NotificationClosed'"},
                                    [ours = bus->m_Ours](sd_bus_message* signal) { ours->OnSignal(signal); });
    return bus;
}

bool NotificationBus::Alive() const { return m_Thread->Alive(); }

void NotificationBus::Retire() {
    const std::int32_t fault = m_Thread->Run(
        [ours = m_Ours](BusLink& bus) {
            const std::uint32_t latest = ours->Latest();
            std::vector<std::uint32_t> older;
            for (const auto& each : ours->Open)
                if (each.first != latest) older.push_back(each.first);
            for (const std::uint32_t id : older) ours->Close(bus, id);
            return 0;
        },
        std::chrono::milliseconds(kCallBoundMs));
    if (fault) throw HresultError(fault);
}

void NotificationBus::Show(const Notification& notification) {
    const std::int32_t fault = m_Thread->Run(
        [ours = m_Ours, notification](BusLink& bus) -> std::int32_t {
            // The capabilities first: they decide whether the body is markup, and their answer
            // names the server, to which Notify then goes by its unique name.
            const Reply capabilities = bus.Call(bus.NewCall(kNotifications, "GetCapabilities"));
            if (capabilities.Fault) return capabilities.Fault;
            bool markup = false;
            char** names = nullptr;
            if (sd_bus_message_read_strv(capabilities.Answer.get(), &names) >= 0 && names) {
                for (char** each = names; *each; ++each) {
                    markup = markup || std::strcmp(*each, "body-markup") == 0;
                    free(*each);
                }
                free(names);
            }
            const char* sender = sd_bus_message_get_sender(capabilities.Answer.get());
            const std::string server = sender ? sender : kNotifications;

            // Replaced in place where it is shown; a server that only closes it may keep the old
            // bubble up and send its click for the old id. Elsewhere it is closed.
            std::uint32_t replaces = ours->Latest();
            if (replaces && ours->Open.at(replaces).Server != server) {
                ours->Close(bus, replaces);
                replaces = 0;
            }

            std::string body;
            for (std::size_t i = 0; i < notification.BodyLines.size(); ++i) {
                if (i) body += '\n';
                body += markup ? EscapeMarkup(notification.BodyLines[i]) : notification.BodyLines[i];
            }
            const Message call = bus.NewCall(server.c_str(), "Notify");
            const bool built = call &&
                               sd_bus_message_append(call.get(), "susss", notification.AppName.c_str(), replaces, "",
                                                     notification.Summary.c_str(), body.c_str()) >= 0 &&
                               sd_bus_message_append(call.get(), "as", 2, kDefaultAction, kDefaultActionLabel) >= 0 &&
                               sd_bus_message_append(call.get(), "a{sv}", 2, "desktop-entry", "s",
                                                     notification.DesktopEntry.c_str(), "urgency", "y", 1) >= 0 &&
                               sd_bus_message_append(call.get(), "i", -1) >= 0;
            if (!built) return fault::kRefused;
            const Reply answer = bus.Call(call);
            if (answer.Fault) return answer.Fault;
            std::uint32_t id = 0;
            if (sd_bus_message_read(answer.Answer.get(), "u", &id) < 0) return fault::kRefused;
            // The replaced one may have closed while we waited; either way it is this one now.
            if (replaces) ours->Open.erase(replaces);
            if (id != 0) ours->Open[id] = Shown{server, notification.Launch, ++ours->Shows};
            return 0;
        },
        std::chrono::milliseconds(kCallBoundMs));
    if (fault) throw HresultError(fault);
}

std::vector<std::uint32_t> NotificationBus::OpenIds() {
    auto ids = std::make_shared<std::vector<std::uint32_t>>();
    // Filled before the job's fault is handed over, read after: the hand-over orders the two.
    const std::int32_t fault = m_Thread->Run(
        [ours = m_Ours, ids](BusLink&) {
            for (const auto& each : ours->Open) ids->push_back(each.first);
            return 0;
        },
        std::chrono::milliseconds(kCallBoundMs));
    if (fault) throw HresultError(fault);
    return *ids;
}

}  // namespace vexal::desktop::freedesktop
