// The notification request's steps, in their order, and the road of a click to the host.
#include "Request.h"

#include <utility>

#include "Desktop.h"
#include "LibraryState.h"
#include "Text.h"

namespace vexal::notifications {

const char kApplicationId[] = "Microsoft.SampleCppWinRtApp";
const wchar_t kLaunchValue[] = L"action=viewConversation&conversationId=9813";

// The handler is stored first, so a later step that raises leaves the new handler in place and
// clicks on notifications still open reach it.
void ShowNotification(const QString& displayName, const QStringList& lines, DesktopNotificationHandler handler) {
    SetHostHandler(std::move(handler));
    desktop::Toast toast{Widen(kApplicationId), ToText(displayName), kLaunchValue, {}};
    desktop::RegisterApp(toast.AppId, toast.DisplayName);
    desktop::ClearToasts();
    // Must precede ShowToast, since a click may arrive on another thread as soon as the toast is
    // up and would find no handler.
    SetActivationHandler(&forwarder);
    for (int i = 0; i < lines.size(); ++i) toast.Lines.push_back(ToText(lines.at(i)));
    desktop::ShowToast(toast);
}

void forwarder(DesktopNotificationActivatedEventArgsCompat args) {
    // Looked up for each click, so the newest request's handler gets clicks on older notifications
    // too. The copy is called unlocked, so the host may start another request from it.
    const DesktopNotificationHandler host = CurrentHostHandler();
    if (host) host(std::move(args));
}

}  // namespace vexal::notifications

namespace vexal::desktop {

void DeliverClick(DesktopNotificationActivatedEventArgsCompat args) {
    const notifications::ActivationHandlerFunction handler = notifications::CurrentActivationHandler();
    if (handler) handler(std::move(args));
}

}  // namespace vexal::desktop
