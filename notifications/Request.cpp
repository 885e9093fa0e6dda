// The notification request's steps, in their order, and the road of a click to the host.
#include "Request.h"

#include <utility>

#include "Desktop.h"
#include "LibraryState.h"
#include "Text.h"

namespace vexal::notifications {

const wchar_t kLaunchValue[] = L"action=viewConversation&conversationId=9813";

void RequestNotification(const QString& displayName, const QStringList& lines, DesktopNotificationHandler handler) {
    SetHostHandler(std::move(handler));
    desktop::Notification notification{desktop::kApplicationId, ToText(displayName), kLaunchValue, {}};
    desktop::RegisterApp(notification.AppId, notification.DisplayName);
    desktop::ClearNotifications();
    SetActivationHandler(&forwarder);
    for (int i = 0; i < lines.size(); ++i) notification.Lines.push_back(ToText(lines.at(i)));
    desktop::ShowNotification(notification);
}

void forwarder(DesktopNotificationActivatedEventArgsCompat args) {
    // Looked up for each click, so the newest request's handler gets clicks on older notifications
    // too. The copy is called unlocked, so the host may start another request from it.
    const DesktopNotificationHandler host = CurrentHostHandler();
    if (host) host(std::move(args));
}

}  // namespace vexal::notifications

namespace vexal::desktop {

bool ClicksWanted() { return static_cast<bool>(notifications::CurrentActivationHandler()); }

void DeliverClick(DesktopNotificationActivatedEventArgsCompat args) {
    const notifications::ActivationHandlerFunction handler = notifications::CurrentActivationHandler();
    if (handler) handler(std::move(args));
}

}  // namespace vexal::desktop
