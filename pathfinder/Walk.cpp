#include "Pathfinder.h"

namespace VexalPathfinderDll {

bool CVexalPathfinder::StartWalk(uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t, int32_t, int32_t, uint8_t,
                                 uint8_t) {
    return false;
}

bool CVexalPathfinder::WalkStep(int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) { return false; }

IVexalPathResultList* CVexalPathfinder::GetWalkPath(int32_t* count, int32_t* index) {
    *count = 0;
    *index = 0;
    return nullptr;
}

}  // namespace VexalPathfinderDll
