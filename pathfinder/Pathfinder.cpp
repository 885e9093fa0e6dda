// The pathfinder object: construction, the setters, the override slots and the search placement.
#include "Pathfinder.h"

#include <algorithm>
#include <cstdlib>

namespace VexalPathfinderDll {

CVexalPathfinder::CVexalPathfinder()
    : m_GridMargin(25),
      m_MaxWalkDistance(1000),
      m_TurnCost(14),
      m_BlockedMark(kSearchRules.BlockedMark),
      m_WalkableMark(kSearchRules.WalkableMark),
      m_OpenMark(kSearchRules.OpenMark),
      m_ClosedMark(kSearchRules.ClosedMark),
      m_StepCost{kSearchRules.StepCost[0], kSearchRules.StepCost[1]},
      m_HeuristicWeight(kSearchRules.HeuristicWeight),
      m_BaseSize(300),
      m_GridSize(350) {}

CVexalPathfinder::~CVexalPathfinder() {
    // The walk's list is ours; the host never releases it.
    ReleaseWalkPath();
}

#if !defined(_MSC_VER)
// Frees nothing, because the object is a function-local static and not on the heap.
void* CVexalPathfinder::DeletingDestructor(unsigned int) { return this; }
#endif

// From inside a map callback the setters are ignored: the running call holds objects of the
// current TileDataCallback, which another host's callbacks must never be handed.
void CVexalPathfinder::SetTileDataCallback(TileDataCallback callback) {
    if (!InsideMapCallback()) m_Probe.SetTileDataCallback(callback);
}
void CVexalPathfinder::SetSourceZCallback(SourceZCallback callback) {
    if (!InsideMapCallback()) m_Probe.SetSourceZCallback(callback);
}
void CVexalPathfinder::SetTargetZCallback(TargetZCallback callback) {
    if (!InsideMapCallback()) m_Probe.SetTargetZCallback(callback);
}
void CVexalPathfinder::SetStepCallback(StepCallback callback) {
    if (!InsideMapCallback()) m_StepCallback = callback;
}

// Allowed anywhere: the search reads both sets afresh at every probe, so a change made from a
// callback counts from the next probe on, like any other answer of the host.
void CVexalPathfinder::AddBlockedTile(int32_t x, int32_t y, int32_t timeoutMs) {
    m_Probe.AddBlockedTile(x, y, timeoutMs);
}
// Does not bring back walkable entries that an earlier block removed.
void CVexalPathfinder::ClearBlockedTiles() { m_Probe.ClearBlockedTiles(); }
void CVexalPathfinder::AddWalkableTile(int32_t x, int32_t y, int32_t timeoutMs) {
    m_Probe.AddWalkableTile(x, y, timeoutMs);
}
void CVexalPathfinder::ClearWalkableTiles() { m_Probe.ClearWalkableTiles(); }

// Each flag doubles the cost: 14 with none set, 28 with one, 56 with both.
TurnCosts CVexalPathfinder::MakeTurnCosts(uint8_t stepFlag, uint8_t turnFlag) const {
    int32_t turn = m_TurnCost;
    if (turnFlag) turn *= 2;
    if (stepFlag) turn *= 2;
    return TurnCosts{{turn, 0}};
}

// Counts capacity, not use. The probe's override sets are not included.
size_t CVexalPathfinder::BytesReserved() const {
    return m_Engine.BytesReserved() + m_Path.capacity() * sizeof(PathPoint);
}

void CVexalPathfinder::WriteSearchBlock(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX,
                                        uint16_t targetY, int8_t targetZ, int32_t distance, int32_t zTolerance,
                                        uint8_t stepFlag, uint8_t turnFlag) {
    // Replaces the whole block, so nothing from an earlier search survives. ReconstructPath later
    // recognises the start by these values.
    m_Search = SearchBlock{startX, startY, startZ, targetX, targetY, targetZ, distance, zTolerance, stepFlag, turnFlag};
}

// For example, x from 100 to 140 gives dx 40 and grid size 350, so offsetX is 155 - 100 = 55 and
// the two ends land on columns 155 and 195. Offsets turn negative for larger coordinates.
void CVexalPathfinder::PlaceSearch(uint16_t startX, uint16_t startY, uint16_t targetX, uint16_t targetY,
                                   int32_t* offsetX, int32_t* offsetY) {
    const int32_t dx = std::abs(startX - targetX), dy = std::abs(startY - targetY);
    // Only two sizes exist: a distance of 301 already takes the 1000 base. At the limits, 300 in
    // 350 or 1000 in 1050, exactly the margin of 25 is left on each side; beyond 1000 the ends
    // would no longer fit with it, so FindPath rejects such targets first.
    m_BaseSize = std::max(dx, dy) <= 300 ? 300 : 1000;
    m_GridSize = m_BaseSize + 2 * m_GridMargin;
    *offsetX = (m_GridSize - dx) / 2 - std::min<int32_t>(startX, targetX);
    *offsetY = (m_GridSize - dy) / 2 - std::min<int32_t>(startY, targetY);
}

CVexalPathfinder& ThePathfinder() {
    // Built on the first call, which Export.cpp makes while the library loads, and destroyed at
    // unload or exit.
    static CVexalPathfinder pathfinder;
    return pathfinder;
}

}  // namespace VexalPathfinderDll
