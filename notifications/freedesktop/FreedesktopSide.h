// What the freedesktop side offers besides the seam: its fault codes (Faults.h) and, for tests,
// a way back to the state right after the library is loaded.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_FREEDESKTOP_SIDE_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_FREEDESKTOP_SIDE_H

#include <cstdint>
#include <string>
#include <vector>

#include "Faults.h"
#include "NotificationBus.h"

namespace vexal::desktop::freedesktop {

// Closes the connection and stops the delivery thread (joining both), and forgets the
// registered name. Tests only.
void ResetSide();
// The notifications of ours the bus thread counts as open; none without a connection.
std::vector<std::uint32_t> OpenNotifications();
// The full path of the desktop entry for `appId`, empty when there is no place for it.
std::string EntryPath(const std::wstring& appId);

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_FREEDESKTOP_SIDE_H
