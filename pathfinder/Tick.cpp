// The millisecond tick: the platform's, or a test's.
#include "Tick.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <chrono>
#endif

namespace VexalPathfinderDll {

namespace {
// Serves a millisecond count from a replaceable function pointer and falls back to the system's
// monotonic clock while that pointer is null. The pointer is plain global state read on every
// call.
TickSource g_TickSource = nullptr;

uint64_t PlatformTick() {
#if defined(_WIN32)
    return GetTickCount64();
#else
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}
}  // namespace

uint64_t CurrentTick() { return g_TickSource ? g_TickSource() : PlatformTick(); }

void SetTickSourceForTesting(TickSource source) { g_TickSource = source; }

}  // namespace VexalPathfinderDll
