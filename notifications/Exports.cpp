// The library's two exports; the requests behind them do the work.
#include "VexalNotifications.h"

#include <utility>

#include "JumpListRequest.h"
#include "Request.h"

void ProcessDesktopNotification(const QString& displayName, const QStringList& lines,
                                DesktopNotificationHandler handler) {
    vexal::notifications::RequestNotification(displayName, lines, std::move(handler));
}

void SetupJumpList(QString executablePath, WindowListProvider provider) {
    vexal::notifications::FillJumpList(std::move(executablePath), std::move(provider));
}
