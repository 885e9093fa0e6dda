// The notification request behind ProcessDesktopNotification, above the desktop seam.
#ifndef VEXAL_NOTIFICATIONS_REQUEST_H
#define VEXAL_NOTIFICATIONS_REQUEST_H

#include "VexalNotifications.h"

namespace vexal::notifications {

extern const wchar_t kLaunchValue[];

// Stores the handler, registers the application, clears its earlier notifications, installs
// the forwarder and shows the lines; a failed step raises and leaves the earlier ones done.
void RequestNotification(const QString& displayName, const QStringList& lines, DesktopNotificationHandler handler);

// What a request installs as ActivationHandler: passes the record on to HostHandler, if any.
void forwarder(DesktopNotificationActivatedEventArgsCompat args);

}  // namespace vexal::notifications

#endif  // VEXAL_NOTIFICATIONS_REQUEST_H
