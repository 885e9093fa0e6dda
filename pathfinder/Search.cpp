// The search engine: its call scope, the A* search over its grid and the path reconstruction.
#include <algorithm>
#include <cstdlib>

#include "ForceInline.h"
#include "SearchEngine.h"

namespace VexalPathfinderDll {

struct CSearchEngine::Current {
    uint32_t Id;
    uint32_t Cell;
    int32_t X, Y;  // world tile
    int32_t G;
    int8_t Z;
    uint8_t Direction;
};

CSearchEngine::CallScope::CallScope(CSearchEngine& engine, int32_t originX, int32_t originY, int32_t side)
    : m_Engine(engine) {
    m_Engine.m_Cache.emplace(originX, originY, side, m_Engine.m_CacheStore);
}

CSearchEngine::CallScope::~CallScope() {
    m_Engine.m_Cache.reset();  // releases every TileData of the call
    m_Engine.Trim();
}

int32_t CSearchEngine::Search(const SearchBlock& block, int32_t side, int32_t offsetX, int32_t offsetY,
                              const TurnCosts& turnCosts, CMoveProbe& probe, std::vector<PathPoint>* path) {
    m_Grid.Build(side, kSearchRules.BlockedMark);
    m_Open.Reset();
    if (PlaceStart(block, offsetX, offsetY) == 0) return kPathNoStartNode;
    // The sets cannot change during a search unless a callback changes them; if one does, the
    // marks are stale from that probe on and the sets answer instead.
    const bool any = probe.HasOverrides();
    const Marked marked{probe.Version(), any ? probe.Version() - 1 : probe.Version()};
    if (any) MarkOverrides(probe, offsetX, offsetY);

    const CTileDataCache::View view(*m_Cache);
    if (view.Covers(side, offsetX, offsetY) && view.Flat()) {
        CTileDataCache::CellView<true> cells(view);
        return Run(block, offsetX, offsetY, turnCosts, cells, probe, marked, path);
    }
    if (view.Covers(side, offsetX, offsetY)) {
        CTileDataCache::CellView<false> cells(view);
        return Run(block, offsetX, offsetY, turnCosts, cells, probe, marked, path);
    }
    CTileDataCache::View coordinates(view);
    return Run(block, offsetX, offsetY, turnCosts, coordinates, probe, marked, path);
}

template <class Cache>
int32_t CSearchEngine::Run(const SearchBlock& block, int32_t offsetX, int32_t offsetY, const TurnCosts& turnCosts,
                           Cache& cache, CMoveProbe& probe, const Marked& marked, std::vector<PathPoint>* path) {
    Goal goal;
    while (!m_Open.Empty()) {
        const Current cur = PopNext(offsetX, offsetY);
        Expand(cur, block, turnCosts, cache, probe, marked, &goal);
        // The search ends after the first expansion that updated a goal node.
        if (goal.Best != 0) return ReconstructPath(goal.Best, block, offsetX, offsetY, path);
    }
    return kPathUnreachable;
}

uint32_t CSearchEngine::PlaceStart(const SearchBlock& block, int32_t offsetX, int32_t offsetY) {
    SearchGrid& grid = m_Grid;
    const int32_t gx = block.m_StartX + offsetX, gy = block.m_StartY + offsetY;
    if (!grid.Contains(gx, gy)) return 0;
    const uint32_t id = grid.FindOrClaim(grid.CellIndex(gx, gy), block.m_StartZ);
    if (id == 0 || grid.IsBorderNode(id)) return 0;
    PathNode& s = grid.Node(id);
    s.Z = block.m_StartZ;
    s.G = 0;
    s.Passability = kSearchRules.WalkableMark;
    s.ListState = kSearchRules.OpenMark;
    s.Direction = 255;
    s.Parent = 0;
    const int32_t h = (std::abs(block.m_StartX - block.m_TargetX) + std::abs(block.m_StartY - block.m_TargetY)) *
                      kSearchRules.HeuristicWeight;
    m_Open.Push(OpenEntry{h, id});
    return id;
}

// Every probe of a search targets a neighbour of an expanded node, so inside the grid: marks
// on the grid's cells answer for the sets.
void CSearchEngine::MarkOverrides(const CMoveProbe& probe, int32_t offsetX, int32_t offsetY) {
    SearchGrid& grid = m_Grid;
    auto mark = [&](uint32_t key, uint8_t bit) {
        // The tile whose key this is; any coordinates that formed the key give the same tile.
        const int32_t gx = static_cast<int32_t>(key & 0xffffu) + offsetX;
        const int32_t gy = static_cast<int32_t>(key >> 16) + offsetY;
        if (grid.Contains(gx, gy)) grid.AddMarks(grid.CellIndex(gx, gy), bit);
    };
    probe.BlockedTiles().ForEachKey([&](uint32_t key) { mark(key, kOverrideBlocked); });
    probe.WalkableTiles().ForEachKey([&](uint32_t key) { mark(key, kOverrideWalkable); });
}

VEXAL_FORCE_INLINE CSearchEngine::Current CSearchEngine::PopNext(int32_t offsetX, int32_t offsetY) {
    SearchGrid& grid = m_Grid;
    const uint32_t id = m_Open.Pop().Node;
    ++m_Expansions;
    PathNode& n = grid.Node(id);
    // A node queued several times is expanded again at each pop, with its current state.
    n.ListState = kSearchRules.ClosedMark;
    const int32_t gx = grid.CellX(n.Cell), gy = static_cast<int32_t>(n.Cell) - gx * grid.Side();
    return Current{id, n.Cell, gx - offsetX, gy - offsetY, n.G, n.Z, n.Direction};
}

template <class Cache>
VEXAL_FORCE_INLINE void CSearchEngine::Expand(const Current& cur, const SearchBlock& block, const TurnCosts& turnCosts,
                                              Cache& cache, CMoveProbe& probe, const Marked& marked, Goal* goal) {
    SearchGrid& grid = m_Grid;
    const uint8_t blocked = kSearchRules.BlockedMark, closed = kSearchRules.ClosedMark;
    // Off the map there is nothing to ask the host about; only a tile on the map's edge has
    // such neighbours.
    const bool allOnMap = cur.X >= 1 && cur.Y >= 1 && cur.X <= 0xfffe && cur.Y <= 0xfffe;

    // Pre-tests, all eight before any probe: probes leave the grid alone, and each direction
    // changes only its own cell. A tile refused or expanded at this height is not asked about
    // again. Branch-free (node 0 is a blank), which measured fewer mispredictions than testing.
    uint32_t same[8];
    unsigned skip = 0;
    VEXAL_UNROLL_8
    for (int n = 0; n < 8; ++n) {
        const uint32_t id = grid.Find(cur.Cell + static_cast<uint32_t>(grid.CellStep(n)), cur.Z);
        same[n] = id;
        const PathNode& p = grid.Node(id);
        skip |= static_cast<unsigned>((p.Passability == blocked) | (p.ListState == closed)) << n;
    }
    if (!allOnMap) {
        for (int n = 0; n < 8; ++n) {
            if (!OnMap(int64_t{cur.X} + kDirectionOffsets[n][0], int64_t{cur.Y} + kDirectionOffsets[n][1])) {
                skip |= 1u << n;
            }
        }
    }

    auto overridesOf = [&](uint8_t d, int32_t x, int32_t y) -> uint8_t {
        // One test for the common search, with no overrides at all.
        if (probe.Version() == marked.Clean) return uint8_t{kOverrideNone};
        if (probe.Version() != marked.Version) return probe.OverridesAt(x, y);
        // Unchanged sets that had overrides: the marks laid down for them.
        return grid.Marks(cur.Cell + static_cast<uint32_t>(grid.CellStep(d)));
    };
    TileData* sourceMemo = nullptr;
    // The directions left, in order.
    for (unsigned todo = ~skip & 0xffu; todo != 0; todo &= todo - 1) {
        const int n = CountTrailingZeros(todo);
        const uint32_t cell = cur.Cell + static_cast<uint32_t>(grid.CellStep(n));
        const int32_t nx = cur.X + kDirectionOffsets[n][0], ny = cur.Y + kDirectionOffsets[n][1];
        const MoveVerdict v = probe.JudgeStep(cur.X, cur.Y, cur.Z, nx, ny, static_cast<uint8_t>(n), cache, &sourceMemo,
                                              overridesOf, cur.Cell, grid.CellSteps(), allOnMap);

        // Probes leave the grid alone, so the pre-test's node is still the first at cur.Z. A
        // move TargetZ refused reports -128, and that height too is looked up and, when new,
        // claimed: the slot keeps the fresh node's Z 0, unblocked. The blocked mark below lands
        // on it only for a walker at Z 0; from another height the cell ends up with an unblocked
        // Z-0 slot beside the blocked one. Not a slip: the lookup at the height reached is the
        // rule, and the slot it takes counts towards the cell's seven.
        const uint32_t nid = (same[n] != 0 && v.Reached == cur.Z) ? same[n] : grid.FindOrClaim(cell, v.Reached);
        if (nid == 0) continue;  // the cell is full
        const PathNode& node = grid.Node(nid);
        if (node.Passability == blocked || node.ListState == closed) continue;
        if (v.Possible) {
            Reach(cur, n, v.Reached, nid, block, turnCosts, goal);
            continue;
        }
        // A refused corner leaves the node as it is; the tile may still be reached another way.
        if (v.CornerBlocked) continue;

        // The move itself is impossible: remember it at the walker's height. A claim above only
        // appends, so a node found at cur.Z before is still the first.
        const uint32_t bid = same[n] != 0 ? same[n] : grid.FindOrClaim(cell, cur.Z);
        if (bid == 0) continue;
        PathNode& b = grid.Node(bid);
        b.Passability = blocked;
        b.Z = cur.Z;
    }
}

VEXAL_FORCE_INLINE void CSearchEngine::Reach(const Current& cur, int n, int8_t reached, uint32_t nid,
                                             const SearchBlock& block, const TurnCosts& turnCosts, Goal* goal) {
    PathNode& node = m_Grid.Node(nid);
    node.Z = reached;
    const int32_t newG = cur.G + kSearchRules.StepCost[n & 1] + turnCosts.Cost[n == cur.Direction ? 1 : 0];
    const int32_t dxT = std::abs(cur.X + kDirectionOffsets[n][0] - block.m_TargetX);
    const int32_t dyT = std::abs(cur.Y + kDirectionOffsets[n][1] - block.m_TargetY);
    if (!(node.ListState == kSearchRules.OpenMark && newG >= node.G)) {
        node.Direction = static_cast<uint8_t>(n);
        node.G = newG;
        node.Parent = cur.Id;
        const int32_t f = newG + (dxT + dyT) * kSearchRules.HeuristicWeight;
        m_Open.Push(OpenEntry{f, nid});
        // Of the goals of one expansion the smallest F wins; of equal F, the earlier direction.
        if (dxT <= block.m_Distance && dyT <= block.m_Distance &&
            std::abs(reached - block.m_TargetZ) <= block.m_ZTolerance && f < goal->BestF) {
            goal->Best = nid;
            goal->BestF = f;
        }
    }
    node.Passability = kSearchRules.WalkableMark;
    node.ListState = kSearchRules.OpenMark;
}

int32_t CSearchEngine::ReconstructPath(uint32_t goal, const SearchBlock& block, int32_t offsetX, int32_t offsetY,
                                       std::vector<PathPoint>* path) const {
    if (goal == 0) return kPathTooLong;
    // At most 999 points: the start is recognised by its tile and height and never stored.
    constexpr size_t kMaxPoints = 1000;
    // The chain is collected goal first behind the points already there and turned round in
    // place, so the points are copied once, into the list the host gets. Reserved first, so
    // running out of memory leaves *path as it was.
    const size_t kept = path->size();
    path->reserve(kept + kMaxPoints);
    auto point = [&](uint32_t id) {
        const PathNode& n = m_Grid.Node(id);
        return PathPoint{static_cast<uint16_t>(m_Grid.CellX(n.Cell) - offsetX),
                         static_cast<uint16_t>(m_Grid.CellY(n.Cell) - offsetY), n.Z};
    };
    path->push_back(point(goal));
    for (uint32_t id = m_Grid.Node(goal).Parent; id != 0; id = m_Grid.Node(id).Parent) {
        const PathPoint p = point(id);
        if (p.X == block.m_StartX && p.Y == block.m_StartY && p.Z == block.m_StartZ) {
            std::reverse(path->begin() + static_cast<std::ptrdiff_t>(kept), path->end());
            path->erase(path->begin(), path->begin() + static_cast<std::ptrdiff_t>(kept));
            return static_cast<int32_t>(path->size());
        }
        path->push_back(p);
        if (path->size() - kept == kMaxPoints) break;
    }
    path->resize(kept);
    return kPathTooLong;
}

size_t CSearchEngine::BytesReserved() const {
    return m_Grid.BytesReserved() + m_Open.BytesReserved() + m_CacheStore.BytesReserved();
}

void CSearchEngine::Trim() {
    m_Grid.Trim();
    m_Open.Trim(size_t{1} << 19);  // 4 MB of entries
}

}  // namespace VexalPathfinderDll
