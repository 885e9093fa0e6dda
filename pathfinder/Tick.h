// The one platform service of the pathfinder: a monotonic millisecond tick.
#ifndef VEXAL_PF_TICK_H
#define VEXAL_PF_TICK_H

#include <cstdint>

namespace VexalPathfinderDll {

// GetTickCount64 on Windows, a monotonic clock elsewhere.
uint64_t CurrentTick();

// Tests drive the clock through this; null restores the platform clock.
using TickSource = uint64_t (*)();
void SetTickSourceForTesting(TickSource source);

}  // namespace VexalPathfinderDll

#endif
