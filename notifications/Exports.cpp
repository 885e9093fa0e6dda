// The library's two exports; all work is done in the parts they call.
#include "VexalNotifications.h"

#include <utility>

#include "JumpList.h"
#include "NotificationRequest.h"

void ProcessDesktopNotification(const QString& displayName, const QStringList& lines,
                                DesktopNotificationHandler handler) {
  vexal::notifications::ShowNotification(displayName, lines, std::move(handler));
}

void SetupJumpList(QString executablePath, WindowListProvider provider) {
  vexal::notifications::FillJumpList(std::move(executablePath), std::move(provider));
}
