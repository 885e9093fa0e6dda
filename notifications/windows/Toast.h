// The toast side of a notification request: the notification history and the document shown.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_TOAST_H
#define VEXAL_NOTIFICATIONS_WINDOWS_TOAST_H

#include "Desktop.h"

namespace vexal::windows {

extern const wchar_t kNotificationTemplate[];

// Removes the earlier notifications of this application (after the registration guard).
void ClearNotificationHistory();

// Builds the notification document from the template, the launch value and the lines (as many
// as the template has text elements: desktop::kShownLines), and shows it with this application's notifier.
void ShowNotificationDocument(const desktop::Notification& notification);

}  // namespace vexal::windows

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_TOAST_H
