// The library-wide state above the desktop seam, and its handler slots.
#include "LibraryState.h"

#if !defined(_WIN32)
#  include <pthread.h>
#endif

#include <utility>

namespace vexal::notifications {
namespace {

LibraryState g_State;

#if !defined(_WIN32)
// A click copies the handlers on another thread; a fork meanwhile would leave the child's copy
// of the lock held, and the child's first request waiting for it forever.
const int g_ForkSafe = pthread_atfork([] { g_State.HandlerLock.lock(); }, [] { g_State.HandlerLock.unlock(); },
                                      [] { g_State.HandlerLock.unlock(); });
#endif

template <class Handler>
Handler CopyUnderLock(const Handler& slot) {
    std::lock_guard<std::mutex> hold(g_State.HandlerLock);
    return slot;
}

// The old handler is destroyed after the lock is let go: its destructor is host code.
template <class Handler>
void ReplaceUnderLock(Handler& slot, Handler replacement) {
    {
        std::lock_guard<std::mutex> hold(g_State.HandlerLock);
        slot.swap(replacement);
    }
}

}  // namespace

LibraryState& State() { return g_State; }

void SetHostHandler(DesktopNotificationHandler handler) { ReplaceUnderLock(g_State.HostHandler, std::move(handler)); }

void SetActivationHandler(ActivationHandlerFunction handler) {
    ReplaceUnderLock(g_State.ActivationHandler, std::move(handler));
}

DesktopNotificationHandler CurrentHostHandler() { return CopyUnderLock(g_State.HostHandler); }

ActivationHandlerFunction CurrentActivationHandler() { return CopyUnderLock(g_State.ActivationHandler); }

void ResetLibraryState() {
    SetHostHandler(nullptr);
    SetActivationHandler(nullptr);
    g_State.ExecutablePath.clear();
    g_State.WindowProvider = nullptr;
}

}  // namespace vexal::notifications
