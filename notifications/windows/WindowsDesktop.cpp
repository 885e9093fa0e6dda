// The desktop seam's Windows side: each request step mapped onto identity, toasts and jump list.
#include "Activation.h"
#include "Desktop.h"
#include "Identity.h"
#include "JumpList.h"
#include "Toast.h"

namespace vexal::desktop {

// The registration supplies the activator's class object, so identity needs no activation code.
void RegisterApp(const std::wstring& appId, const std::wstring& displayName) {
    windows::Register(appId, displayName, &windows::NewCallbackFactory);
}

void ClearNotifications() { windows::ClearNotificationHistory(); }

void ShowNotification(const Notification& notification) { windows::ShowNotificationDocument(notification); }

void ReplaceTasks(const TaskSource& source) { windows::ReplaceJumpList(source); }

}  // namespace vexal::desktop
