#include "LibraryState.h"

namespace vexal::notifications {
namespace {
LibraryState g_State;
}  // namespace

LibraryState& State() { return g_State; }

void ResetLibraryState() {
  // The old handlers die outside the lock: their destructors are the host's code.
  DesktopNotificationHandler oldHost;
  ActivationHandlerFunction oldActivation;
  {
    std::lock_guard<std::mutex> hold(g_State.HandlerLock);
    oldHost.swap(g_State.HostHandler);
    oldActivation.swap(g_State.ActivationHandler);
  }
  g_State.ApplicationId.clear();
  g_State.PackageIdentityKnown = false;
  g_State.PackageIdentity = false;
  g_State.ModulePinned = false;
  g_State.ExecutablePath.clear();
  g_State.WindowProvider = nullptr;
}

}  // namespace vexal::notifications
