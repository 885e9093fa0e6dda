// The search engine: the A* search over the grid, with the memory it reuses from call to call.
#ifndef VEXAL_PF_SEARCH_ENGINE_H
#define VEXAL_PF_SEARCH_ENGINE_H

#include <cstdint>
#include <vector>

#include "OpenList.h"
#include "Probe.h"
#include "SearchGrid.h"
#include "TileDataCache.h"
#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

// The pathfinder's search block: the search that runs or ran last.
struct SearchBlock {
    uint16_t m_StartX = 0;
    uint16_t m_StartY = 0;
    int8_t m_StartZ = 0;
    uint16_t m_TargetX = 0;
    uint16_t m_TargetY = 0;
    int8_t m_TargetZ = 0;
    int32_t m_Distance = 0;
    int32_t m_ZTolerance = 5;
    uint8_t m_StepFlag = 0;
    uint8_t m_TurnFlag = 0;
};

// The search's rules, the pathfinder's tuning constants.
struct SearchRules {
    int32_t StepCost[2];
    int32_t HeuristicWeight;
    uint8_t BlockedMark, WalkableMark, OpenMark, ClosedMark;
};

// Counters for benchmarks and tests; the host never sees them.
struct SearchCounters {
    uint64_t Expansions = 0;
    uint64_t Probes = 0;
};

class CSearchEngine {
   public:
    explicit CSearchEngine(const SearchRules& rules) : m_Rules(rules) {}

    // Builds the engine's grid of the given side for a search placed at grid = world + offset.
    SearchGrid& BuildGrid(int32_t side);
    // The A* search over a freshly built grid (the engine's or another): the status, and on
    // success the path in *path.
    int32_t Search(const SearchBlock& block, int32_t offsetX, int32_t offsetY, SearchGrid& grid,
                   const TurnCosts& turnCosts, CTileDataCache& cache, CMoveProbe& probe,
                   std::vector<PathPoint>* path);

    CTileDataStore& CacheStore() { return m_CacheStore; }
    SearchGrid& Grid() { return m_Grid; }
    uint64_t Expansions() const { return m_Expansions; }
    // Reusable memory, kept between calls and bounded.
    size_t BytesReserved() const;
    // Gives back what an unusually large search left behind.
    void Trim();

   private:
    struct Current;  // the node being expanded
    // The override sets as the grid's marks show them.
    struct Marked {
        uint64_t Version;  // of the sets when marked
        bool Any;          // whether anything was marked
    };
    struct Goal {
        uint32_t Best = 0;
        int32_t BestF = 2147483647;
    };

    uint32_t PlaceStart(const SearchBlock& block, int32_t offsetX, int32_t offsetY, SearchGrid& grid);
    void MarkOverrides(const CMoveProbe& probe, int32_t offsetX, int32_t offsetY, SearchGrid& grid);
    Current PopNext(SearchGrid& grid, int32_t offsetX, int32_t offsetY);
    void Expand(const Current& cur, const SearchBlock& block, SearchGrid& grid, const TurnCosts& turnCosts,
                CTileDataCache::View& cache, CMoveProbe& probe, const Marked& marked, Goal* goal);
    void Reach(const Current& cur, int n, int8_t reached, uint32_t nid, const SearchBlock& block, SearchGrid& grid,
               const TurnCosts& turnCosts, Goal* goal);
    // Fills *path from the goal's parent chain; the point count or -4.
    int32_t ReconstructPath(uint32_t goal, const SearchBlock& block, const SearchGrid& grid, int32_t offsetX,
                            int32_t offsetY, std::vector<PathPoint>* path);

    const SearchRules m_Rules;
    SearchGrid m_Grid;
    OpenList m_Open;
    CTileDataStore m_CacheStore;
    std::vector<PathPoint> m_Scratch;
    uint64_t m_Expansions = 0;
};

}  // namespace VexalPathfinderDll

#endif
