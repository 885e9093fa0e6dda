// FindPath: the argument checks, the search placement and the hand-over of the path.
#include <algorithm>
#include <cstdlib>

#include "PathResult.h"
#include "Pathfinder.h"

namespace VexalPathfinderDll {

IVexalPathResultList* CVexalPathfinder::FindPath(int32_t* status, uint16_t startX, uint16_t startY, int8_t startZ,
                                                 uint16_t targetX, uint16_t targetY, int8_t targetZ, int32_t distance,
                                                 int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag) {
    // A search inside a search would reuse the running one's grid, cache and path.
    if (InsideMapCallback()) {
        *status = kPathBusy;
        return nullptr;
    }
    // Negative values fail too: both are compared unsigned.
    if (static_cast<uint32_t>(distance) > 20u || static_cast<uint32_t>(zTolerance) > 255u) {
        *status = kPathBadArgument;
        return nullptr;
    }
    const int32_t dx = std::abs(startX - targetX), dy = std::abs(startY - targetY), dz = std::abs(startZ - targetZ);
    if (dx <= distance && dy <= distance && dz <= zTolerance) {
        *status = kPathAtGoal;
        return nullptr;
    }
    if (std::max(dx, dy) > 1000) {
        *status = kPathTooFar;
        return nullptr;
    }
    int32_t offsetX = 0, offsetY = 0;
    PlaceSearch(startX, startY, targetX, targetY, &offsetX, &offsetY);

    m_Probe.RemoveExpiredBlockedTiles();

    WriteSearchBlock(startX, startY, startZ, targetX, targetY, targetZ, distance, zTolerance, stepFlag, turnFlag);
    m_Path.clear();

    const TurnCosts turnCosts = MakeTurnCosts(stepFlag, turnFlag);
    IVexalPathResultList* result = nullptr;
    {
        // Outlives the cache: the Release calls of its tile data are the host's code too.
        const HostCallScope asking(*this, HostCall::Map);
        CSearchEngine::CallScope call(m_Engine, -offsetX, -offsetY, m_GridSize);
        *status = call.Search(m_Search, m_GridSize, offsetX, offsetY, turnCosts, m_Probe, &m_Path);
        if (!m_Path.empty()) result = new CPathResult(m_Path.data(), m_Path.size());
    }  // every TileData is released here, after the result is copied out
    return result;
}

}  // namespace VexalPathfinderDll
