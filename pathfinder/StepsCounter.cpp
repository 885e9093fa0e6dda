#include "StepsCounter.h"

#include "Pathfinder.h"

namespace VexalPathfinderDll {

IVexalStepsCounterResultList* CVexalPathfinder::CountStepsInArea(uint16_t, uint16_t, int8_t, uint16_t, uint16_t,
                                                                 int8_t, uint16_t, uint16_t, int8_t, uint8_t,
                                                                 uint8_t) {
    return nullptr;
}

IVexalStepsCounterResultList* CVexalPathfinder::CountStepsInRing(uint16_t, uint16_t, int8_t, uint16_t, uint16_t,
                                                                 uint8_t, uint8_t) {
    return nullptr;
}

IVexalStepsCounterResultList* CVexalPathfinder::ComputeStepCounts(const CStepsTargetSet&, uint16_t, uint16_t,
                                                                  int8_t) {
    return nullptr;
}

}  // namespace VexalPathfinderDll
