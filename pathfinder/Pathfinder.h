// The library's one pathfinder object.
#ifndef VEXAL_PF_PATHFINDER_H
#define VEXAL_PF_PATHFINDER_H

#include <cstdint>
#include <vector>

#include "OpenList.h"
#include "SearchGrid.h"
#include "TileDataCache.h"
#include "TileOverrideSet.h"
#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

class CStepsTargetSet;

// Counters for benchmarks and tests; the host never sees them.
struct SearchCounters {
    uint64_t Expansions = 0;
    uint64_t Probes = 0;
};

class CVexalPathfinder final : public IVexalPathfinderInterface {
   public:
    CVexalPathfinder();
#if defined(_MSC_VER)
    ~CVexalPathfinder() override;
#else
    ~CVexalPathfinder();
    // Slot 0: the host never destroys the pathfinder; the library's unload does.
    void* DeletingDestructor(unsigned int flags) override;
#endif
    CVexalPathfinder(const CVexalPathfinder&) = delete;
    CVexalPathfinder& operator=(const CVexalPathfinder&) = delete;

    void SetTileDataCallback(TileDataCallback callback) override;
    void SetSourceZCallback(SourceZCallback callback) override;
    void SetTargetZCallback(TargetZCallback callback) override;
    void SetStepCallback(StepCallback callback) override;
    IVexalPathResultList* FindPath(int32_t* status, uint16_t startX, uint16_t startY, int8_t startZ,
                                   uint16_t targetX, uint16_t targetY, int8_t targetZ, int32_t distance,
                                   int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag) override;
    bool StartWalk(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX, uint16_t targetY,
                   int8_t targetZ, int32_t distance, int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag) override;
    bool WalkStep(int32_t x, int32_t y, int32_t z, uint8_t facing, uint8_t turnFlag, uint8_t deferReplan) override;
    void AddBlockedTile(int32_t x, int32_t y, int32_t timeoutMs) override;
    void ClearBlockedTiles() override;
    void AddWalkableTile(int32_t x, int32_t y, int32_t timeoutMs) override;
    void ClearWalkableTiles() override;
    IVexalStepsCounterResultList* CountStepsInArea(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t x1,
                                                   uint16_t y1, int8_t z1, uint16_t x2, uint16_t y2, int8_t z2,
                                                   uint8_t stepFlag, uint8_t turnFlag) override;
    IVexalStepsCounterResultList* CountStepsInRing(uint16_t centerX, uint16_t centerY, int8_t centerZ,
                                                   uint16_t innerRadius, uint16_t outerRadius, uint8_t stepFlag,
                                                   uint8_t turnFlag) override;
    IVexalPathResultList* GetWalkPath(int32_t* count, int32_t* index) override;

    // Slot 15: not part of the host's interface. Null when the set is empty.
    virtual IVexalStepsCounterResultList* ComputeStepCounts(const CStepsTargetSet& targets, uint16_t walkerX,
                                                            uint16_t walkerY, int8_t walkerZ);

    // Judges one move; the result is the height reached, meaningful only when *movePossible.
    // fromX/fromY outside 0..65535 mean a tile the host cannot be asked about (no source data).
    // sourceMemo, when given, holds the source's cached handle across the probes of one expansion.
    int8_t ProbeMove(int32_t fromX, int32_t fromY, int8_t fromZ, uint16_t toX, uint16_t toY, uint8_t direction,
                     bool* movePossible, bool mainMove, CTileDataCache* cache, TileData** sourceMemo = nullptr);

    // The A* search over a freshly built grid; writes *status once.
    void Search(int32_t* status, int32_t offsetX, int32_t offsetY, SearchGrid& grid, const TurnCosts& turnCosts,
                CTileDataCache& cache);
    // Fills m_Path from the goal's parent chain; the point count or -4.
    int32_t ReconstructPath(uint32_t goal, SearchGrid& grid, int32_t offsetX, int32_t offsetY);
    TurnCosts MakeTurnCosts(uint8_t stepFlag, uint8_t turnFlag) const;

    // Reusable memory, kept between calls and bounded.
    size_t BytesReserved() const;
    // The grid of the last search, still holding its marks (for tests).
    SearchGrid& GridForTesting() { return m_Grid; }

    // Tuning constants, fixed at construction.
    const int32_t m_GridMargin;
    const int32_t m_MaxWalkDistance;
    const int32_t m_TurnCost;
    const int32_t m_BlockedMark;
    const int32_t m_WalkableMark;
    const int32_t m_OpenMark;
    const int32_t m_ClosedMark;
    const int32_t m_StepCost[2];
    const int32_t m_HeuristicWeight;
    const int32_t m_DirectionTable[9];
    const int32_t m_DirectionOffsets[8][2];

    int32_t m_BaseSize;
    int32_t m_GridSize;
    CTileOverrideSet m_BlockedTiles;
    CTileOverrideSet m_WalkableTiles;

    // Walk state.
    uint16_t m_WalkTargetX;
    uint16_t m_WalkTargetY;
    int8_t m_WalkTargetZ;
    int32_t m_WalkDistance;
    int32_t m_WalkZTolerance;
    uint8_t m_WalkStepFlag;
    IVexalPathResultList* m_WalkPath;
    uint8_t m_WalkReplan;
    uint16_t m_WalkIndex;
    uint16_t m_WalkStepsSinceReplan;

    TileDataCallback m_TileDataCallback;
    SourceZCallback m_SourceZCallback;
    TargetZCallback m_TargetZCallback;
    StepCallback m_StepCallback;

    // Search block: the search that runs or ran last.
    uint16_t m_StartX;
    uint16_t m_StartY;
    int8_t m_StartZ;
    uint16_t m_TargetX;
    uint16_t m_TargetY;
    int8_t m_TargetZ;
    int32_t m_Distance;
    int32_t m_ZTolerance;
    uint8_t m_StepFlag;
    uint8_t m_TurnFlag;

    std::vector<PathPoint> m_Path;

    SearchCounters m_Counters;

   private:
    // Scratch kept between searches so a search in steady state allocates nothing.
    SearchGrid m_Grid;
    OpenList m_Open;
    CTileDataStore m_CacheStore;
    std::vector<PathPoint> m_Scratch;

    void TrimScratch();
    // Chooses m_BaseSize and m_GridSize for start and target (at most 1000 apart on each axis)
    // and places both in the middle of the grid: grid = world + offset.
    void PlaceSearch(uint16_t startX, uint16_t startY, uint16_t targetX, uint16_t targetY, int32_t* offsetX,
                     int32_t* offsetY);
    void WriteSearchBlock(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX, uint16_t targetY,
                          int8_t targetZ, int32_t distance, int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag);
};

// The object GetPathfinder hands out.
CVexalPathfinder& ThePathfinder();

}  // namespace VexalPathfinderDll

// ProbeMove is inline; every user of the class sees its definition.
#include "Probe.h"

#endif
