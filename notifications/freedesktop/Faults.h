// The freedesktop side's faults: the fixed HRESULT that each raises as vexal::HresultError,
// with the Windows error it is made from.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_FAULTS_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_FAULTS_H

#include <cstdint>

namespace vexal::desktop::freedesktop::fault {

// clang-format off
constexpr std::int32_t kNoSessionBus = std::int32_t(0x800706BA); // RPC_S_SERVER_UNAVAILABLE: no session bus
constexpr std::int32_t kNoServer     = std::int32_t(0x80070424); // ERROR_SERVICE_DOES_NOT_EXIST: no server, nor one the bus could start
constexpr std::int32_t kNoAnswer     = std::int32_t(0x800705B4); // ERROR_TIMEOUT: the bus or the server did not answer in time
constexpr std::int32_t kRefused      = std::int32_t(0x80004005); // E_FAIL: the server answered the call with an error
constexpr std::int32_t kForeignEntry = std::int32_t(0x80070050); // ERROR_FILE_EXISTS: an entry file this library did not write
constexpr std::int32_t kEntryPath    = std::int32_t(0x800700A1); // ERROR_BAD_PATHNAME: no folder for the entry, or a path it cannot hold
constexpr std::int32_t kEntryAccess  = std::int32_t(0x80070005); // E_ACCESSDENIED: no permission to write the entry
constexpr std::int32_t kEntryWrite   = std::int32_t(0x8007001D); // ERROR_WRITE_FAULT: the entry could not be written otherwise
// clang-format on

}  // namespace vexal::desktop::freedesktop::fault

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_FAULTS_H
