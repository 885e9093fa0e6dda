// The plain A* loop the benchmarks compare against: its grid, heap and search.
#include "Baseline.h"

#include <algorithm>
#include <cstdlib>

namespace vexalbench {

namespace {
// The order runs clockwise, so odd entries are the diagonals. Run relies on this: n & 1 picks the
// step cost, and the entries before and after a diagonal are its two corner tiles.
constexpr int32_t kOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
constexpr int32_t kStepCost[2] = {100, 140};
constexpr int32_t kTurnCost = 14;
// Weight per tile of Manhattan distance. A diagonal step costs 140 but lowers the estimate by 186,
// so the estimate can exceed the real cost and the path found need not be the cheapest.
constexpr int32_t kHeuristicWeight = 93;
constexpr int32_t kMargin = 25;
constexpr uint32_t kMaxPoints = 999;
// On these maps a tile's passability does not depend on where the walker comes from, so one
// state per tile is enough.
enum : uint8_t { kNone, kOpen, kClosed, kBlocked };
}  // namespace

// The root is at 1, so the parent of i is i / 2. m_Size, not the vector's size, counts the
// entries.
void BaselineAStar::Push(Entry e) {
    size_t i = ++m_Size;
    if (i >= m_Heap.size()) m_Heap.resize(std::max(i + 1, 2 * m_Heap.size()));
    Entry* h = m_Heap.data();
    while (i > 1 && e.F < h[i >> 1].F) {
        h[i] = h[i >> 1];
        i >>= 1;
    }
    h[i] = e;
}

// Needs m_Size above zero. On equal F the left child moves up; ties like this affect the order of
// expansion.
BaselineAStar::Entry BaselineAStar::Pop() {
    Entry* h = m_Heap.data();
    const Entry top = h[1], last = h[m_Size--];
    const size_t n = m_Size;
    size_t i = 1;
    for (;;) {
        size_t c = i << 1;
        if (c > n) break;
        if (c + 1 <= n && h[c + 1].F < h[c].F) ++c;
        if (!(h[c].F < last.F)) break;
        h[i] = h[c];
        i = c;
    }
    if (n > 0) h[i] = last;
    return top;
}

BaselineResult BaselineAStar::Run(const BenchMap& map, Tile start, Tile target, int32_t distance) {
    const size_t area = static_cast<size_t>(kMapSide) * kMapSide;
    if (m_G.size() != area) {
        m_G.assign(area, 0);
        m_Parent.assign(area, 0);
        m_State.assign(area, kNone);
        m_Direction.assign(area, 0);
        m_Stamp.assign(area, 0);
        m_Heap.assign(1, Entry{0, 0});
    }
    // Stamps start at 0, so the first search must run as 1 for touch to see its tiles as new.
    ++m_Generation;
    m_Size = 0;

    // The window FindPath's grid covers; its outer ring is never entered.
    const int32_t dx = std::abs(start.X - target.X), dy = std::abs(start.Y - target.Y);
    const int32_t side = (std::max(dx, dy) <= 300 ? 300 : 1000) + 2 * kMargin;
    // Centres the box around both ends in the window. With X 1030 and 1080 and side 350, the
    // offset is (350 - 50) / 2 - 1030 = -880, which puts them at 150 and 200.
    const int32_t offsetX = (side - dx) / 2 - std::min(start.X, target.X);
    const int32_t offsetY = (side - dy) / 2 - std::min(start.Y, target.Y);

    auto index = [](int32_t x, int32_t y) { return static_cast<uint32_t>(y) * kMapSide + static_cast<uint32_t>(x); };
    auto touch = [&](uint32_t t) {
        if (m_Stamp[t] != m_Generation) {
            m_Stamp[t] = m_Generation;
            m_State[t] = kNone;
        }
    };

    const uint32_t s = index(start.X, start.Y);
    touch(s);
    m_G[s] = 0;
    // No direction equals 255, so the first step pays the turn cost whichever way it goes: 114 or
    // 154.
    m_Direction[s] = 255;
    m_State[s] = kOpen;
    Push(Entry{(dx + dy) * kHeuristicWeight, s});

    uint64_t expansions = 0;
    bool found = false;
    uint32_t best = 0;
    int32_t bestF = 2147483647;
    while (m_Size != 0) {
        // Improving an open tile pushes it again and leaves the old entry in the heap. Popping
        // that one later counts as an expansion but improves nothing.
        const uint32_t cur = Pop().Tile;
        ++expansions;
        m_State[cur] = kClosed;
        const int32_t cx = static_cast<int32_t>(cur % kMapSide), cy = static_cast<int32_t>(cur / kMapSide);
        for (int n = 0; n < 8; ++n) {
            const int32_t nx = cx + kOffsets[n][0], ny = cy + kOffsets[n][1];
            const int32_t gx = nx + offsetX, gy = ny + offsetY;
            if (gx <= 0 || gy <= 0 || gx >= side - 1 || gy >= side - 1) continue;
            if (nx < 0 || ny < 0) continue;
            const uint32_t t = index(nx, ny);
            touch(t);
            if (m_State[t] == kBlocked || m_State[t] == kClosed) continue;

            bool possible = map.Walkable0(nx, ny), cornerBlocked = false;
            if (possible && (n & 1)) {
                for (const int corner : {(n + 1) & 7, (n + 7) & 7}) {
                    if (!map.Walkable0(cx + kOffsets[corner][0], cy + kOffsets[corner][1])) {
                        possible = false;
                        cornerBlocked = true;
                        break;
                    }
                }
            }
            if (!possible) {
                // A blocked corner bars only this diagonal, so the tile may still be entered from
                // elsewhere; a tile that is itself a wall is barred for the whole search.
                if (!cornerBlocked) m_State[t] = kBlocked;
                continue;
            }
            const int32_t newG = m_G[cur] + kStepCost[n & 1] + (n == m_Direction[cur] ? 0 : kTurnCost);
            const int32_t dxT = std::abs(nx - target.X), dyT = std::abs(ny - target.Y);
            if (!(m_State[t] == kOpen && newG >= m_G[t])) {
                m_Direction[t] = static_cast<uint8_t>(n);
                m_G[t] = newG;
                m_Parent[t] = cur;
                const int32_t f = newG + (dxT + dyT) * kHeuristicWeight;
                Push(Entry{f, t});
                // Goals are tested when pushed, not when popped. All eight neighbours are finished
                // first, and the lowest f among the goals wins.
                if (dxT <= distance && dyT <= distance && f < bestF) {
                    best = t;
                    bestF = f;
                    found = true;
                }
            }
            m_State[t] = kOpen;
        }
        if (found) {
            uint32_t points = 1;
            // Counts back to the start without including it: 999 points are returned, a 1000th
            // gives kPathTooLong.
            for (uint32_t t = m_Parent[best]; t != s; t = m_Parent[t]) {
                if (++points > kMaxPoints) return BaselineResult{VexalPathfinderDll::kPathTooLong, expansions};
            }
            return BaselineResult{static_cast<int32_t>(points), expansions};
        }
    }
    return BaselineResult{VexalPathfinderDll::kPathUnreachable, expansions};
}

}  // namespace vexalbench
