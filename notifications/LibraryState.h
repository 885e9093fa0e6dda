// The library-wide state above the desktop seam: one object, from library load to unload.
#ifndef VEXAL_NOTIFICATIONS_LIBRARY_STATE_H
#define VEXAL_NOTIFICATIONS_LIBRARY_STATE_H

#include <functional>
#include <mutex>

#include "VexalNotifications.h"

namespace vexal::notifications {

using ActivationHandlerFunction = std::function<void(DesktopNotificationActivatedEventArgsCompat)>;

struct LibraryState {
    // Read by clicks on the desktop's threads while a request may replace them, so both are only
    // touched under HandlerLock; callers copy them out and call the copy unlocked.
    std::mutex HandlerLock;
    DesktopNotificationHandler HostHandler;
    // Empty until a request installs its forwarder; clicks before that are dropped.
    ActivationHandlerFunction ActivationHandler;

    // The host's thread only.
    QString ExecutablePath;
    WindowListProvider WindowProvider;
};

LibraryState& State();

// Replace a handler slot; the old handler is destroyed outside the lock.
void SetHostHandler(DesktopNotificationHandler handler);
void SetActivationHandler(ActivationHandlerFunction handler);
// Copies of the handler slots, taken under the lock.
DesktopNotificationHandler CurrentHostHandler();
ActivationHandlerFunction CurrentActivationHandler();

// Puts everything back as it is right after the library is loaded. For tests, which need a
// fresh load per case but live in one process; the desktop side has its own reset.
void ResetLibraryState();

}  // namespace vexal::notifications

#endif  // VEXAL_NOTIFICATIONS_LIBRARY_STATE_H
