// The search engine: the A* search over the grid, with the memory it reuses from call to call.
#ifndef VEXAL_PF_SEARCH_ENGINE_H
#define VEXAL_PF_SEARCH_ENGINE_H

#include <cstdint>
#include <optional>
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

// The search's rules, the pathfinder's tuning constants. Known when the engine is compiled, so
// its marks and costs are immediates, not loads made again after every host call.
struct SearchRules {
    int32_t StepCost[2];
    int32_t HeuristicWeight;
    uint8_t BlockedMark, WalkableMark, OpenMark, ClosedMark;
};
inline constexpr SearchRules kSearchRules{{100, 140}, 93, 1, 2, 1, 2};

// Counters for benchmarks and tests; the host never sees them.
struct SearchCounters {
    uint64_t Expansions = 0;
    uint64_t Probes = 0;
};

class CPathfinderTestAccess;

// Owns everything a search needs besides the host: the grid, the open list and the tile-data
// store, none of them lent out. A host call opens a CallScope over the squares its searches
// cover, runs its searches through it and lets it end.
class CSearchEngine {
   public:
    CSearchEngine() = default;
    CSearchEngine(const CSearchEngine&) = delete;
    CSearchEngine& operator=(const CSearchEngine&) = delete;

    // The tile data of one host call: each tile of the square of side tiles from (originX,
    // originY) is fetched at most once over all the call's searches and released, in order of x,
    // then y, when the scope ends, an exception leaving the call included. Then memory an
    // unusually large call left behind goes back.
    class CallScope {
       public:
        CallScope(CSearchEngine& engine, int32_t originX, int32_t originY, int32_t side);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

        // One A* search on a fresh grid of the given side placed at grid = world + offset: the
        // status, and on success the path replacing *path's points (left as it was otherwise).
        int32_t Search(const SearchBlock& block, int32_t side, int32_t offsetX, int32_t offsetY,
                       const TurnCosts& turnCosts, CMoveProbe& probe, std::vector<PathPoint>* path) {
            return m_Engine.Search(block, side, offsetX, offsetY, turnCosts, probe, path);
        }

       private:
        CSearchEngine& m_Engine;
    };

    uint64_t Expansions() const { return m_Expansions; }
    // Reusable memory, kept between calls and bounded.
    size_t BytesReserved() const;

   private:
    friend class CPathfinderTestAccess;

    // Inside a CallScope, whose tile data it uses.
    int32_t Search(const SearchBlock& block, int32_t side, int32_t offsetX, int32_t offsetY, const TurnCosts& turnCosts,
                   CMoveProbe& probe, std::vector<PathPoint>* path);

    struct Current;  // the node being expanded
    // The override sets as the grid's marks show them.
    struct Marked {
        uint64_t Version;  // of the sets when marked
        // The version at which no tile has overrides: Version when nothing was marked, else a
        // past version, which never comes back.
        uint64_t Clean;
    };
    struct Goal {
        uint32_t Best = 0;
        int32_t BestF = 2147483647;
    };

    uint32_t PlaceStart(const SearchBlock& block, int32_t offsetX, int32_t offsetY);
    void MarkOverrides(const CMoveProbe& probe, int32_t offsetX, int32_t offsetY);
    Current PopNext(int32_t offsetX, int32_t offsetY);
    // The loop, over a cache view by coordinates or by cell.
    template <class Cache>
    int32_t Run(const SearchBlock& block, int32_t offsetX, int32_t offsetY, const TurnCosts& turnCosts, Cache& cache,
                CMoveProbe& probe, const Marked& marked, std::vector<PathPoint>* path);
    template <class Cache>
    void Expand(const Current& cur, const SearchBlock& block, const TurnCosts& turnCosts, Cache& cache,
                CMoveProbe& probe, const Marked& marked, Goal* goal);
    void Reach(const Current& cur, int n, int8_t reached, uint32_t nid, const SearchBlock& block,
               const TurnCosts& turnCosts, Goal* goal);
    // Replaces *path's points with the goal's parent chain; the point count, or kPathTooLong
    // and *path as it was.
    int32_t ReconstructPath(uint32_t goal, const SearchBlock& block, int32_t offsetX, int32_t offsetY,
                            std::vector<PathPoint>* path) const;
    // Gives back what an unusually large search left behind.
    void Trim();

    SearchGrid m_Grid;
    OpenList m_Open;
    CTileDataStore m_CacheStore;
    std::optional<CTileDataCache> m_Cache;  // the open CallScope's
    uint64_t m_Expansions = 0;
};

}  // namespace VexalPathfinderDll

#endif
