// The desktop notification request behind ProcessDesktopNotification.
#pragma once

#include "VexalNotifications.h"

namespace vexal::notifications {

extern const char kApplicationId[];          // "Microsoft.SampleCppWinRtApp"
extern const wchar_t kNotificationTemplate[];
extern const wchar_t kLaunchValue[];

// Removes the earlier notifications of this application (after the registration guard).
void ClearNotificationHistory();

void ShowNotification(const QString& displayName, const QStringList& lines,
                      DesktopNotificationHandler handler);

}  // namespace vexal::notifications
