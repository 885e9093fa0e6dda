#include "Pathfinder.h"

#include <algorithm>
#include <cstdlib>

namespace VexalPathfinderDll {

CVexalPathfinder::CVexalPathfinder()
    : m_GridMargin(25),
      m_MaxWalkDistance(1000),
      m_TurnCost(14),
      m_BlockedMark(1),
      m_WalkableMark(2),
      m_OpenMark(1),
      m_ClosedMark(2),
      m_StepCost{100, 140},
      m_HeuristicWeight(93),
      m_DirectionTable{7, 6, 5, 0, -1, 4, 1, 2, 3},
      m_DirectionOffsets{{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}},
      m_BaseSize(300),
      m_GridSize(350),
      m_WalkTargetX(0),
      m_WalkTargetY(0),
      m_WalkTargetZ(0),
      m_WalkDistance(0),
      m_WalkZTolerance(5),
      m_WalkStepFlag(0),
      m_WalkPath(nullptr),
      m_WalkReplan(1),
      m_WalkIndex(0),
      m_WalkStepsSinceReplan(0),
      m_TileDataCallback(nullptr),
      m_SourceZCallback(nullptr),
      m_TargetZCallback(nullptr),
      m_StepCallback(nullptr),
      m_StartX(0),
      m_StartY(0),
      m_StartZ(0),
      m_TargetX(0),
      m_TargetY(0),
      m_TargetZ(0),
      m_Distance(0),
      m_ZTolerance(5),
      m_StepFlag(0),
      m_TurnFlag(0) {}

CVexalPathfinder::~CVexalPathfinder() {
    // The walk's list is ours; the host never releases it.
    if (m_WalkPath) {
        m_WalkPath->Release();
        m_WalkPath = nullptr;
    }
}

#if !defined(_MSC_VER)
void* CVexalPathfinder::DeletingDestructor(unsigned int) { return this; }
#endif

void CVexalPathfinder::SetTileDataCallback(TileDataCallback callback) { m_TileDataCallback = callback; }
void CVexalPathfinder::SetSourceZCallback(SourceZCallback callback) { m_SourceZCallback = callback; }
void CVexalPathfinder::SetTargetZCallback(TargetZCallback callback) { m_TargetZCallback = callback; }
void CVexalPathfinder::SetStepCallback(StepCallback callback) { m_StepCallback = callback; }

void CVexalPathfinder::AddBlockedTile(int32_t x, int32_t y, int32_t timeoutMs) {
    m_BlockedTiles.Update(x, y, timeoutMs);
    if (timeoutMs > 0) m_WalkableTiles.Remove(x, y);
}

void CVexalPathfinder::ClearBlockedTiles() { m_BlockedTiles.Clear(); }

void CVexalPathfinder::AddWalkableTile(int32_t x, int32_t y, int32_t timeoutMs) {
    m_WalkableTiles.Update(x, y, timeoutMs);
    if (timeoutMs > 0) m_BlockedTiles.Remove(x, y);
}

void CVexalPathfinder::ClearWalkableTiles() { m_WalkableTiles.Clear(); }

TurnCosts CVexalPathfinder::MakeTurnCosts(uint8_t stepFlag, uint8_t turnFlag) const {
    int32_t turn = m_TurnCost;
    if (turnFlag) turn *= 2;
    if (stepFlag) turn *= 2;
    return TurnCosts{{turn, 0}};
}

size_t CVexalPathfinder::BytesReserved() const {
    return m_Grid.BytesReserved() + m_Open.BytesReserved() + m_CacheStore.BytesReserved() +
           m_Path.capacity() * sizeof(PathPoint) + m_Scratch.capacity() * sizeof(PathPoint);
}

void CVexalPathfinder::WriteSearchBlock(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX,
                                        uint16_t targetY, int8_t targetZ, int32_t distance, int32_t zTolerance,
                                        uint8_t stepFlag, uint8_t turnFlag) {
    m_StartX = startX;
    m_StartY = startY;
    m_StartZ = startZ;
    m_TargetX = targetX;
    m_TargetY = targetY;
    m_TargetZ = targetZ;
    m_Distance = distance;
    m_ZTolerance = zTolerance;
    m_StepFlag = stepFlag;
    m_TurnFlag = turnFlag;
}

void CVexalPathfinder::PlaceSearch(uint16_t startX, uint16_t startY, uint16_t targetX, uint16_t targetY,
                                   int32_t* offsetX, int32_t* offsetY) {
    const int32_t dx = std::abs(startX - targetX), dy = std::abs(startY - targetY);
    m_BaseSize = std::max(dx, dy) <= 300 ? 300 : 1000;
    m_GridSize = m_BaseSize + 2 * m_GridMargin;
    *offsetX = (m_GridSize - dx) / 2 - std::min<int32_t>(startX, targetX);
    *offsetY = (m_GridSize - dy) / 2 - std::min<int32_t>(startY, targetY);
}

void CVexalPathfinder::TrimScratch() {
    m_Grid.Trim();
    m_Open.Trim(size_t{1} << 19);  // 4 MB of entries
}

CVexalPathfinder& ThePathfinder() {
    static CVexalPathfinder pathfinder;
    return pathfinder;
}

}  // namespace VexalPathfinderDll
