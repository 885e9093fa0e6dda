// The library's one pathfinder object: the host's interface. It holds the slots, the walk state
// and the search block, and hands every search to the engine, which judges moves through the
// probe: host -> object -> engine -> probe -> host.
#ifndef VEXAL_PF_PATHFINDER_H
#define VEXAL_PF_PATHFINDER_H

#include <cstdint>
#include <vector>

#include "Probe.h"
#include "SearchEngine.h"
#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

class CStepsTargetSet;
class CPathfinderTestAccess;

// The walk in progress.
struct WalkState {
    uint16_t m_WalkTargetX = 0;
    uint16_t m_WalkTargetY = 0;
    int8_t m_WalkTargetZ = 0;
    int32_t m_WalkDistance = 0;
    int32_t m_WalkZTolerance = 5;
    uint8_t m_WalkStepFlag = 0;
    IVexalPathResultList* m_WalkPath = nullptr;  // owned
    uint8_t m_WalkReplan = 1;
    uint16_t m_WalkIndex = 0;
    uint16_t m_WalkStepsSinceReplan = 0;
};

// Which host callback may be running inside the current call. The entry points read it once to
// refuse a nested call that would disturb the running one; the inner loops never look at it.
enum class HostCall : uint8_t {
    None,
    Map,   // TileData, SourceZ, TargetZ or a Release: a search, a count or the walk's checks run
    Step,  // StepCallback: the walk step's searches and checks are over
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
    IVexalPathResultList* FindPath(int32_t* status, uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX,
                                   uint16_t targetY, int8_t targetZ, int32_t distance, int32_t zTolerance,
                                   uint8_t stepFlag, uint8_t turnFlag) override;
    bool StartWalk(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX, uint16_t targetY, int8_t targetZ,
                   int32_t distance, int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag) override;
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

    TurnCosts MakeTurnCosts(uint8_t stepFlag, uint8_t turnFlag) const;
    // Reusable memory, kept between calls and bounded.
    size_t BytesReserved() const;
    SearchCounters Counters() const { return SearchCounters{m_Engine.Expansions(), m_Probe.ProbeCount()}; }

   private:
    friend class CPathfinderTestAccess;

    // Marks what the host's callbacks may interrupt for one scope; restores the outer mark, also
    // when an allocation failure unwinds.
    class HostCallScope {
       public:
        HostCallScope(CVexalPathfinder& pf, HostCall call) : m_Pf(pf), m_Outer(pf.m_HostCall) { pf.m_HostCall = call; }
        ~HostCallScope() { m_Pf.m_HostCall = m_Outer; }
        HostCallScope(const HostCallScope&) = delete;
        HostCallScope& operator=(const HostCallScope&) = delete;

       private:
        CVexalPathfinder& m_Pf;
        const HostCall m_Outer;
    };
    bool InsideMapCallback() const { return m_HostCall == HostCall::Map; }

    // Chooses m_BaseSize and m_GridSize for start and target (at most 1000 apart on each axis)
    // and places both in the middle of the grid: grid = world + offset.
    void PlaceSearch(uint16_t startX, uint16_t startY, uint16_t targetX, uint16_t targetY, int32_t* offsetX,
                     int32_t* offsetY);
    void WriteSearchBlock(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX, uint16_t targetY,
                          int8_t targetZ, int32_t distance, int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag);

    // The steps of WalkStep.
    bool PlanWalk(int32_t x, int32_t y, int32_t z, uint8_t turnFlag);
    bool WalkAheadFits(int32_t x, int32_t y, int32_t z);
    enum class NextPoint { Neighbour, Replan, TooFar };
    NextPoint CheckNextPoint(int32_t x, int32_t y) const;
    void RequestMove(int32_t x, int32_t y, uint8_t facing);
    void ReleaseWalkPath();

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

    int32_t m_BaseSize;
    int32_t m_GridSize;
    WalkState m_Walk;
    // Counts StartWalk calls, so a step request can tell that its callback started a new walk.
    uint32_t m_WalkStarts = 0;
    HostCall m_HostCall = HostCall::None;
    StepCallback m_StepCallback = nullptr;
    SearchBlock m_Search;
    std::vector<PathPoint> m_Path;

    CMoveProbe m_Probe;      // the three map callbacks and the override sets
    CSearchEngine m_Engine;  // grid, open list and tile-data memory, reused between calls
};

// The object GetPathfinder hands out.
CVexalPathfinder& ThePathfinder();

}  // namespace VexalPathfinderDll

#endif
