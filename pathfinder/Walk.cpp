#include <cstdlib>

#include "Pathfinder.h"
#include "Probe.h"

namespace VexalPathfinderDll {

namespace {
constexpr int32_t kMaxWalkDistanceArg = 20;
constexpr int32_t kMaxWalkZTolerance = 255;
constexpr int32_t kLookAhead = 8;
constexpr uint16_t kPausePoint = 10;
constexpr int64_t kMaxStray = 5;
// A host whose answers keep changing could otherwise keep one call planning for ever.
constexpr int kMaxPlansPerStep = 3;

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
inline int32_t Sign(int64_t v) { return (v > 0) - (v < 0); }
}  // namespace

bool CVexalPathfinder::StartWalk(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX,
                                 uint16_t targetY, int8_t targetZ, int32_t distance, int32_t zTolerance,
                                 uint8_t stepFlag, uint8_t turnFlag) {
    if (m_WalkPath) {
        m_WalkPath->Release();
        m_WalkPath = nullptr;
    }
    m_WalkTargetX = targetX;
    m_WalkTargetY = targetY;
    m_WalkTargetZ = targetZ;
    m_WalkDistance = distance;
    m_WalkZTolerance = zTolerance;
    m_WalkStepFlag = stepFlag;
    m_WalkReplan = 1;
    m_WalkIndex = 0;
    if (distance < 0 || distance > kMaxWalkDistanceArg) m_WalkDistance = distance = 1;
    if (zTolerance < 0 || zTolerance > kMaxWalkZTolerance) m_WalkZTolerance = zTolerance = 5;

    int32_t status = 0;
    IVexalPathResultList* list =
        FindPath(&status, startX, startY, startZ, targetX, targetY, targetZ, distance, zTolerance, stepFlag, turnFlag);
    m_WalkPath = list;
    if (status < 0) {
        if (list) list->Release();
        m_WalkPath = nullptr;
        return false;
    }
    return list != nullptr;
}

bool CVexalPathfinder::WalkStep(int32_t x, int32_t y, int32_t z, uint8_t facing, uint8_t turnFlag,
                                uint8_t deferReplan) {
    if (!m_WalkPath) return false;
    if (deferReplan && (m_WalkReplan || m_WalkStepsSinceReplan >= kPausePoint)) return true;
    const int64_t toTargetX = Abs64(int64_t{x} - m_WalkTargetX), toTargetY = Abs64(int64_t{y} - m_WalkTargetY);
    if (toTargetX > m_MaxWalkDistance || toTargetY > m_MaxWalkDistance) return false;
    if (toTargetX <= m_WalkDistance && toTargetY <= m_WalkDistance &&
        (m_WalkTargetZ == -1 || Abs64(int64_t{z} - m_WalkTargetZ) <= m_WalkZTolerance)) {
        return false;
    }
    if (m_WalkStepsSinceReplan >= kPausePoint) m_WalkStepsSinceReplan = 0;

    int plans = 0;
    const PathPoint* next = nullptr;
    for (;;) {
        if (m_WalkReplan) {
            if (plans == kMaxPlansPerStep) return false;
            ++plans;
            m_WalkPath->Release();
            m_WalkPath = nullptr;
            int32_t status = 0;
            IVexalPathResultList* list =
                FindPath(&status, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z),
                         m_WalkTargetX, m_WalkTargetY, m_WalkTargetZ, m_WalkDistance, m_WalkZTolerance,
                         m_WalkStepFlag, turnFlag);
            m_WalkPath = list;
            m_WalkIndex = 0;
            m_WalkStepsSinceReplan = 0;
            m_WalkReplan = 0;
            if (status <= 0) {
                if (list) list->Release();
                m_WalkPath = nullptr;
                return false;
            }
            if (!list) return false;
        }

        // Look-ahead: re-test the next stretch from where the walker really is.
        const int32_t count = m_WalkPath->GetCount();
        int32_t prevX = x, prevY = y;
        int8_t prevZ = static_cast<int8_t>(z);
        bool fits = true;
        // Disabled: every move asks the host afresh and nothing is ever released.
        CTileDataCache uncached;
        for (int32_t i = m_WalkIndex; i < count && i < m_WalkIndex + kLookAhead; ++i) {
            const PathPoint p = *m_WalkPath->GetItem(static_cast<uint32_t>(i));
            const int64_t sx = Sign(int64_t{p.X} - prevX), sy = Sign(int64_t{p.Y} - prevY);
            const uint8_t d = (sx == 0 && sy == 0)
                                  ? uint8_t{100}
                                  : static_cast<uint8_t>(m_DirectionTable[(sx + 1) * 3 + (sy + 1)]);
            bool possible = false;
            const int8_t reached = ProbeMove(prevX, prevY, prevZ, p.X, p.Y, d, &possible, true, &uncached);
            if (possible && d != 100 && (d & 1)) {
                for (const int corner : {(d + 1) & 7, (d + 7) & 7}) {
                    const int64_t kx = int64_t{prevX} + m_DirectionOffsets[corner][0];
                    const int64_t ky = int64_t{prevY} + m_DirectionOffsets[corner][1];
                    bool cornerPossible = false;
                    if (kx >= 0 && ky >= 0 && kx <= 0xffff && ky <= 0xffff) {
                        ProbeMove(prevX, prevY, prevZ, static_cast<uint16_t>(kx), static_cast<uint16_t>(ky),
                                  static_cast<uint8_t>(corner), &cornerPossible, false, &uncached);
                    }
                    if (!cornerPossible) {
                        possible = false;
                        break;
                    }
                }
            }
            if (!possible) {
                fits = false;
                break;
            }
            prevX = p.X;
            prevY = p.Y;
            prevZ = reached;
        }
        if (!fits) {
            m_WalkReplan = 1;
            continue;
        }

        // Stray test.
        if (m_WalkIndex >= count) {
            m_WalkReplan = 1;
            continue;
        }
        next = m_WalkPath->GetItem(m_WalkIndex);
        const int64_t ax = Abs64(int64_t{next->X} - x), ay = Abs64(int64_t{next->Y} - y);
        if (ax > kMaxStray || ay > kMaxStray) return false;
        if ((ax > ay ? ax : ay) == 1) break;  // one of the eight neighbours
        m_WalkReplan = 1;
    }

    if (!m_StepCallback) return false;
    const uint8_t d = static_cast<uint8_t>(
        m_DirectionTable[(Sign(int64_t{next->X} - x) + 1) * 3 + (Sign(int64_t{next->Y} - y) + 1)]);
    if ((facing & 7) != d) {
        if (m_StepCallback(m_WalkStepFlag, d, 1)) ++m_WalkStepsSinceReplan;
    } else if (m_StepCallback(m_WalkStepFlag, d, 0)) {
        ++m_WalkStepsSinceReplan;
        ++m_WalkIndex;
    }
    return true;
}

IVexalPathResultList* CVexalPathfinder::GetWalkPath(int32_t* count, int32_t* index) {
    if (!m_WalkPath) {
        *count = 0;
        *index = 0;
        return nullptr;
    }
    *count = m_WalkPath->GetCount();
    *index = m_WalkIndex;
    return m_WalkPath;
}

}  // namespace VexalPathfinderDll
