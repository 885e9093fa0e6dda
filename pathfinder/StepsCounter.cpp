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
    // The corners wrap at the map's edge, which leaves the square empty.
    WriteSearchBlock(static_cast<uint16_t>(centerX - outerRadius), static_cast<uint16_t>(centerY - outerRadius), -128,
                     static_cast<uint16_t>(centerX + outerRadius), static_cast<uint16_t>(centerY + outerRadius), 127, 0,
                     255, stepFlag, turnFlag);

    CStepsTargetSet targets;
    const int32_t cx = centerX, cy = centerY, inner = innerRadius;
    if (m_StartX <= m_TargetX && m_StartY <= m_TargetY) {
        for (int32_t x = m_StartX; x <= m_TargetX; ++x) {
            for (int32_t y = m_StartY; y <= m_TargetY; ++y) {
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
    m_BlockedTiles.RemoveExpired();
    const TurnCosts turnCosts = MakeTurnCosts(m_StepFlag, m_TurnFlag);
    m_StartX = walkerX;
    m_StartY = walkerY;
    m_StartZ = walkerZ;

    std::vector<StepCountEntry> records;
    records.reserve(targets.Size());
    {
        // One cache for every search of the call, so each tile is asked for at most once.
        CTileDataCache cache(walkerX - kCacheReach, walkerY - kCacheReach, 2 * kCacheReach + 1, m_CacheStore);
        for (const CStepsTargetSet::Tile& t : targets.Tiles()) {
            const int32_t dx = std::abs(walkerX - t.X), dy = std::abs(walkerY - t.Y);
            if (dx <= m_Distance && dy <= m_Distance) {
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
            m_TargetX = t.X;
            m_TargetY = t.Y;
            m_Grid.Build(m_GridSize, static_cast<uint8_t>(m_BlockedMark));
            int32_t status = 0;
            Search(&status, offsetX, offsetY, m_Grid, turnCosts, cache);
            if (status >= 0 && !m_Path.empty()) {
                records.push_back(StepCountEntry{t.X, t.Y, m_Path.back().Z, status});
            } else {
                records.push_back(StepCountEntry{t.X, t.Y, walkerZ, -1});
            }
        }
    }  // releases every TileData of the call
    TrimScratch();
    if (records.empty()) return nullptr;
    return new CStepsCounterResult(records.data(), records.size());
}

}  // namespace VexalPathfinderDll
