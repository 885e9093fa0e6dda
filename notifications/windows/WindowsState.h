// What the Windows side keeps from library load to unload: the package identity verdict, the
// application id and whether the library is pinned in memory. The host's thread only.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_WINDOWS_STATE_H
#define VEXAL_NOTIFICATIONS_WINDOWS_WINDOWS_STATE_H

#include <string>

namespace vexal::windows {

struct WindowsState {
    std::wstring ApplicationId;  // empty until Register runs in a process without package identity
    bool PackageIdentityKnown = false;
    bool PackageIdentity = false;
    bool ModulePinned = false;
};

WindowsState& State();

// Back to the state right after the library is loaded; for tests.
void ResetWindowsState();

}  // namespace vexal::windows

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_WINDOWS_STATE_H
