// The automatic walk: StartWalk, WalkStep with its plans, look-ahead and requests, GetWalkPath.
#include <cstdlib>

#include "Pathfinder.h"

namespace VexalPathfinderDll {

namespace {
// Drives a walker along a planned path, one request at a time. Starting stores the target and its
// limits and plans once; each later step tests for arrival, plans again if the path is marked
// stale, re-tests the tiles just ahead and then asks the host for one turn or step. The walk state
// carries the path list, the index of the next point, the replan flag and the request count
// between calls. It owns the list, so each new plan releases the old one first.
constexpr int32_t kMaxWalkDistanceArg = 20;
constexpr int32_t kMaxWalkZTolerance = 255;
constexpr int32_t kLookAhead = 8;
constexpr uint16_t kPausePoint = 10;
constexpr int64_t kMaxStray = 5;
// A host whose answers keep changing could otherwise keep one call planning for ever.
constexpr int kMaxPlansPerStep = 3;

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
}  // namespace

void CVexalPathfinder::ReleaseWalkPath() {
    if (m_Walk.m_WalkPath) {
        m_Walk.m_WalkPath->Release();
        // Cleared so that a second release does nothing and WalkStep sees that there is no walk.
        m_Walk.m_WalkPath = nullptr;
    }
}

bool CVexalPathfinder::StartWalk(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX, uint16_t targetY,
                                 int8_t targetZ, int32_t distance, int32_t zTolerance, uint8_t stepFlag,
                                 uint8_t turnFlag) {
    // The running search or check may be reading the walk's list.
    if (InsideMapCallback()) return false;
    ++m_WalkStarts;
    ReleaseWalkPath();
    WalkState& w = m_Walk;
    w.m_WalkTargetX = targetX;
    w.m_WalkTargetY = targetY;
    w.m_WalkTargetZ = targetZ;
    w.m_WalkDistance = distance;
    w.m_WalkZTolerance = zTolerance;
    w.m_WalkStepFlag = stepFlag;
    w.m_WalkReplan = 1;
    w.m_WalkIndex = 0;
    if (distance < 0 || distance > kMaxWalkDistanceArg) w.m_WalkDistance = distance = 1;
    if (zTolerance < 0 || zTolerance > kMaxWalkZTolerance) w.m_WalkZTolerance = zTolerance = 5;

    int32_t status = 0;
    IVexalPathResultList* list =
        FindPath(&status, startX, startY, startZ, targetX, targetY, targetZ, distance, zTolerance, stepFlag, turnFlag);
    w.m_WalkPath = list;
    if (status < 0) {
        ReleaseWalkPath();
        return false;
    }
    return list != nullptr;
}

bool CVexalPathfinder::WalkStep(int32_t x, int32_t y, int32_t z, uint8_t facing, uint8_t turnFlag,
                                uint8_t deferReplan) {
    // A step inside a step would send a second request before the first one is counted.
    if (m_HostCall != HostCall::None) return false;
    WalkState& w = m_Walk;
    if (!w.m_WalkPath) return false;
    if (deferReplan && (w.m_WalkReplan || w.m_WalkStepsSinceReplan >= kPausePoint)) return true;
    const int64_t toTargetX = Abs64(int64_t{x} - w.m_WalkTargetX), toTargetY = Abs64(int64_t{y} - w.m_WalkTargetY);
    if (toTargetX > m_MaxWalkDistance || toTargetY > m_MaxWalkDistance) return false;
    const bool arrived = toTargetX <= w.m_WalkDistance && toTargetY <= w.m_WalkDistance &&
                         (w.m_WalkTargetZ == -1 || Abs64(int64_t{z} - w.m_WalkTargetZ) <= w.m_WalkZTolerance);
    if (arrived) return false;
    if (w.m_WalkStepsSinceReplan >= kPausePoint) w.m_WalkStepsSinceReplan = 0;

    for (int plans = 0;;) {
        if (w.m_WalkReplan) {
            if (plans == kMaxPlansPerStep) return false;
            ++plans;
            if (!PlanWalk(x, y, z, turnFlag)) return false;
        }
        if (!WalkAheadFits(x, y, z)) {
            w.m_WalkReplan = 1;
            continue;
        }
        const NextPoint next = CheckNextPoint(x, y);
        if (next == NextPoint::TooFar) return false;
        if (next == NextPoint::Neighbour) break;
        w.m_WalkReplan = 1;
    }

    if (!m_StepCallback) return false;
    RequestMove(x, y, facing);
    return true;
}

// A fresh path from the walker's position; false when there is none (the walk then ends).
bool CVexalPathfinder::PlanWalk(int32_t x, int32_t y, int32_t z, uint8_t turnFlag) {
    WalkState& w = m_Walk;
    ReleaseWalkPath();
    int32_t status = 0;
    IVexalPathResultList* list =
        FindPath(&status, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z), w.m_WalkTargetX,
                 w.m_WalkTargetY, w.m_WalkTargetZ, w.m_WalkDistance, w.m_WalkZTolerance, w.m_WalkStepFlag, turnFlag);
    w.m_WalkPath = list;
    w.m_WalkIndex = 0;
    w.m_WalkStepsSinceReplan = 0;
    w.m_WalkReplan = 0;
    if (status <= 0) {
        ReleaseWalkPath();
        return false;
    }
    return list != nullptr;
}

// Re-tests the next stretch of the path from where the walker really is, asking the host afresh.
bool CVexalPathfinder::WalkAheadFits(int32_t x, int32_t y, int32_t z) {
    const WalkState& w = m_Walk;
    const int32_t count = w.m_WalkPath->GetCount();
    int32_t prevX = x, prevY = y;
    int8_t prevZ = static_cast<int8_t>(z);
    const HostCallScope asking(*this, HostCall::Map);
    // Disabled: every move asks the host afresh and nothing is ever released.
    CTileDataCache uncached;
    auto overridesOf = [this](uint8_t, int32_t tx, int32_t ty) { return m_Probe.OverridesAt(tx, ty); };
    for (int32_t i = w.m_WalkIndex; i < count && i < w.m_WalkIndex + kLookAhead; ++i) {
        const PathPoint p = *w.m_WalkPath->GetItem(static_cast<uint32_t>(i));
        const uint8_t d = DirectionOf(int64_t{p.X} - prevX, int64_t{p.Y} - prevY);
        const MoveVerdict v = m_Probe.JudgeStep(prevX, prevY, prevZ, p.X, p.Y, d, uncached, nullptr, overridesOf);
        if (!v.Possible) return false;
        prevX = p.X;
        prevY = p.Y;
        prevZ = v.Reached;
    }
    return true;
}

// The stray test: the point at the walk's index must be one of the walker's eight neighbours.
CVexalPathfinder::NextPoint CVexalPathfinder::CheckNextPoint(int32_t x, int32_t y) const {
    const WalkState& w = m_Walk;
    if (w.m_WalkIndex >= w.m_WalkPath->GetCount()) return NextPoint::Replan;
    const PathPoint* next = w.m_WalkPath->GetItem(w.m_WalkIndex);
    const int64_t ax = Abs64(int64_t{next->X} - x), ay = Abs64(int64_t{next->Y} - y);
    if (ax > kMaxStray || ay > kMaxStray) return NextPoint::TooFar;
    // The larger axis offset decides: (1, -1) gives 1, a neighbour, while (0, 0) and (2, 1) call
    // for a new plan.
    return (ax > ay ? ax : ay) == 1 ? NextPoint::Neighbour : NextPoint::Replan;
}

// A turn when the walker faces another way, else a step; only an accepted step advances.
void CVexalPathfinder::RequestMove(int32_t x, int32_t y, uint8_t facing) {
    WalkState& w = m_Walk;
    const PathPoint* next = w.m_WalkPath->GetItem(w.m_WalkIndex);
    const uint8_t d = DirectionOf(int64_t{next->X} - x, int64_t{next->Y} - y);
    const bool turn = (facing & 7) != d;
    const uint32_t walk = m_WalkStarts;
    bool accepted;
    {
        const HostCallScope asking(*this, HostCall::Step);
        accepted = m_StepCallback(w.m_WalkStepFlag, d, turn ? 1 : 0) != 0;
    }
    // A walk the callback started is counted from its own first point.
    if (!accepted || walk != m_WalkStarts) return;
    ++w.m_WalkStepsSinceReplan;
    if (!turn) ++w.m_WalkIndex;
}

IVexalPathResultList* CVexalPathfinder::GetWalkPath(int32_t* count, int32_t* index) {
    if (!m_Walk.m_WalkPath) {
        *count = 0;
        *index = 0;
        return nullptr;
    }
    *count = m_Walk.m_WalkPath->GetCount();
    *index = m_Walk.m_WalkIndex;
    return m_Walk.m_WalkPath;
}

}  // namespace VexalPathfinderDll
