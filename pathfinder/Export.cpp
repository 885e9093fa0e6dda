// The library's one export, GetPathfinder.
#include "Pathfinder.h"

// Built when the library loads, so GetPathfinder never constructs on a host's thread.
static VexalPathfinderDll::CVexalPathfinder& g_Pathfinder = VexalPathfinderDll::ThePathfinder();

extern "C" VEXAL_PATHFINDER_API VexalPathfinderDll::IVexalPathfinderInterface* GetPathfinder(void) {
    return &g_Pathfinder;
}
