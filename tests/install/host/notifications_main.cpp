// Links both exports through the installed package; showing a notification needs a desktop.
#include <VexalNotifications.h>

#include <cstdio>

int main() {
    void (*volatile notify)(const QString&, const QStringList&, DesktopNotificationHandler) =
        &ProcessDesktopNotification;
    void (*volatile jumpList)(QString, WindowListProvider) = &SetupJumpList;
    std::printf("notifications exports resolved\n");
    return notify && jumpList ? 0 : 1;
}
