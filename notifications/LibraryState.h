// The library-wide state: one object, from library load to unload.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "VexalNotifications.h"

namespace vexal::notifications {

using ActivationHandlerFunction = std::function<void(DesktopNotificationActivatedEventArgsCompat)>;

struct LibraryState {
  // Read by activations on the platform's threads while a request may replace them, so both are
  // only touched under HandlerLock; callers copy them out and call the copy unlocked.
  std::mutex HandlerLock;
  DesktopNotificationHandler HostHandler;
  ActivationHandlerFunction ActivationHandler;

  // The host's thread only.
  std::wstring ApplicationId;
  bool PackageIdentityKnown = false;
  bool PackageIdentity = false;
  bool ModulePinned = false;
  QString ExecutablePath;
  WindowListProvider WindowProvider;
};

LibraryState& State();

// Puts everything back as it is right after the library is loaded. For tests, which need a
// fresh load per case but live in one process.
void ResetLibraryState();

}  // namespace vexal::notifications
