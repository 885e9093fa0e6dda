// What the freedesktop side offers besides the seam: its fault codes and, for tests, a way back
// to the state right after the library is loaded.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_FREEDESKTOP_SIDE_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_FREEDESKTOP_SIDE_H

#include <cstdint>
#include <string>
#include <vector>

#include "NotificationBus.h"

namespace vexal::desktop::freedesktop {

namespace fault {
// A file of the entry's name that this library did not write:
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS).
constexpr std::int32_t kForeignEntry = static_cast<std::int32_t>(0x80070050);
// No folder for the entry (no $XDG_DATA_HOME, no home), or an executable path that an entry
// cannot hold (a control character, not UTF-8): HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME).
constexpr std::int32_t kEntryPath = static_cast<std::int32_t>(0x800700A1);
// The entry could not be written for lack of permission: E_ACCESSDENIED.
constexpr std::int32_t kEntryAccess = static_cast<std::int32_t>(0x80070005);
// The entry could not be written for any other reason: HRESULT_FROM_WIN32(ERROR_WRITE_FAULT).
constexpr std::int32_t kEntryWrite = static_cast<std::int32_t>(0x8007001D);
}  // namespace fault

// Closes the connection (joining its thread) and forgets the registered name. Tests only.
void ResetSide();
// The notifications of ours the bus thread counts as open; none without a connection.
std::vector<std::uint32_t> OpenNotifications();
// The full path of the desktop entry for `appId`, empty when there is no place for it.
std::string EntryPath(const std::wstring& appId);

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_FREEDESKTOP_SIDE_H
