// The steps counter: the target sets of areas and rings, and one search per target tile.
#include "StepsCounter.h"

#include <algorithm>
#include <cstdlib>

#include "PathResult.h"
#include "Pathfinder.h"

namespace VexalPathfinderDll {

namespace {
constexpr int32_t kMaxCountDistance = 1000;
// Every grid of a call lies within this of the walker: the farthest target plus half a large grid.
constexpr int32_t kCacheReach = 1000 + 525;
}  // namespace

IVexalStepsCounterResultList* CVexalPathfinder::CountStepsInArea(uint16_t startX, uint16_t startY, int8_t startZ,
                                                                 uint16_t x1, uint16_t y1, int8_t z1, uint16_t x2,
                                                                 uint16_t y2, int8_t z2, uint8_t stepFlag,
                                                                 uint8_t turnFlag) {
    if (InsideMapCallback()) return nullptr;
    WriteSearchBlock(x1, y1, z1, x2, y2, z2, 0, 255, stepFlag, turnFlag);

    CStepsTargetSet targets;
    if (x1 <= x2 && y1 <= y2) {
        for (uint32_t x = x1; x <= x2; ++x)
            for (uint32_t y = y1; y <= y2; ++y) targets.Add(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    }
    return ComputeStepCounts(targets, startX, startY, startZ);
}

IVexalStepsCounterResultList* CVexalPathfinder::CountStepsInRing(uint16_t centerX, uint16_t centerY, int8_t centerZ,
                                                                 uint16_t innerRadius, uint16_t outerRadius,
                                                                 uint8_t stepFlag, uint8_t turnFlag) {
    if (InsideMapCallback()) return nullptr;
    // The corners wrap at the map's edge, which leaves the square empty.
    WriteSearchBlock(static_cast<uint16_t>(centerX - outerRadius), static_cast<uint16_t>(centerY - outerRadius), -128,
                     static_cast<uint16_t>(centerX + outerRadius), static_cast<uint16_t>(centerY + outerRadius), 127, 0,
                     255, stepFlag, turnFlag);

    CStepsTargetSet targets;
    const int32_t cx = centerX, cy = centerY, inner = innerRadius;
    const SearchBlock& b = m_Search;
    if (b.m_StartX <= b.m_TargetX && b.m_StartY <= b.m_TargetY) {
        for (int32_t x = b.m_StartX; x <= b.m_TargetX; ++x) {
            for (int32_t y = b.m_StartY; y <= b.m_TargetY; ++y) {
                if (x <= cx - inner || x >= cx + inner || y <= cy - inner || y >= cy + inner) {
                    targets.Add(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
                }
            }
        }
    }
    return ComputeStepCounts(targets, centerX, centerY, centerZ);
}

IVexalStepsCounterResultList* CVexalPathfinder::ComputeStepCounts(const CStepsTargetSet& targets, uint16_t walkerX,
                                                                  uint16_t walkerY, int8_t walkerZ) {
    if (InsideMapCallback()) return nullptr;
    m_Probe.RemoveExpiredBlockedTiles();
    const TurnCosts turnCosts = MakeTurnCosts(m_Search.m_StepFlag, m_Search.m_TurnFlag);
    m_Search.m_StartX = walkerX;
    m_Search.m_StartY = walkerY;
    m_Search.m_StartZ = walkerZ;

    std::vector<StepCountEntry> records;
    records.reserve(targets.Size());
    {
        // Outlives the cache: the Release calls of its tile data are the host's code too.
        const HostCallScope asking(*this, HostCall::Map);
        // One cache for every search of the call, so each tile is asked for at most once.
        CSearchEngine::CallScope call(m_Engine, walkerX - kCacheReach, walkerY - kCacheReach, 2 * kCacheReach + 1);
        for (const CStepsTargetSet::Tile& t : targets.Tiles()) {
            const int32_t dx = std::abs(walkerX - t.X), dy = std::abs(walkerY - t.Y);
            if (dx <= m_Search.m_Distance && dy <= m_Search.m_Distance) {
                records.push_back(StepCountEntry{t.X, t.Y, walkerZ, 0});
                continue;
            }
            if (std::max(dx, dy) > kMaxCountDistance) {
                records.push_back(StepCountEntry{t.X, t.Y, walkerZ, -1});
                continue;
            }
            // Each tile is searched exactly as FindPath from the walker to it would search.
            int32_t offsetX = 0, offsetY = 0;
            PlaceSearch(walkerX, walkerY, t.X, t.Y, &offsetX, &offsetY);
            m_Path.clear();
            m_Search.m_TargetX = t.X;
            m_Search.m_TargetY = t.Y;
            const int32_t status = call.Search(m_Search, m_GridSize, offsetX, offsetY, turnCosts, m_Probe, &m_Path);
            if (status >= 0 && !m_Path.empty()) {
                records.push_back(StepCountEntry{t.X, t.Y, m_Path.back().Z, status});
            } else {
                records.push_back(StepCountEntry{t.X, t.Y, walkerZ, -1});
            }
        }
    }  // releases every TileData of the call
    if (records.empty()) return nullptr;
    return new CStepsCounterResult(records.data(), records.size());
}

}  // namespace VexalPathfinderDll
