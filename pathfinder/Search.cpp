#include <cstdlib>

#include "Pathfinder.h"
#include "Probe.h"

namespace VexalPathfinderDll {

namespace {
inline int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }
}  // namespace

void CVexalPathfinder::Search(int32_t* status, int32_t offsetX, int32_t offsetY, SearchGrid& grid,
                              const TurnCosts& turnCosts, CTileDataCache& cache) {
    const uint8_t blocked = static_cast<uint8_t>(m_BlockedMark);
    const uint8_t walkable = static_cast<uint8_t>(m_WalkableMark);
    const uint8_t open = static_cast<uint8_t>(m_OpenMark);
    const uint8_t closed = static_cast<uint8_t>(m_ClosedMark);
    const int32_t targetX = m_TargetX, targetY = m_TargetY, targetZ = m_TargetZ;

    m_Open.Reset();

    // Start.
    const int32_t sgx = m_StartX + offsetX, sgy = m_StartY + offsetY;
    uint32_t startId = 0;
    if (grid.Contains(sgx, sgy)) {
        startId = grid.FindOrClaim(grid.CellIndex(sgx, sgy), grid.IsBorder(sgx, sgy), m_StartZ);
    }
    if (startId == 0 || startId == SearchGrid::kBorderNode) {
        *status = -10;
        return;
    }
    {
        PathNode& s = grid.Node(startId);
        s.Z = m_StartZ;
        s.G = 0;
        s.Passability = walkable;
        s.ListState = open;
        s.Direction = 255;
        s.Parent = 0;
        const int32_t h = (std::abs(m_StartX - targetX) + std::abs(m_StartY - targetY)) * m_HeuristicWeight;
        m_Open.Push(OpenEntry{h, startId});
    }

    bool found = false;
    uint32_t best = 0;
    int32_t bestF = 2147483647;

    for (;;) {
        if (m_Open.Empty()) {
            *status = -1;
            return;
        }
        const uint32_t curId = m_Open.Pop().Node;
        ++m_Counters.Expansions;
        PathNode* const cur = &grid.Node(curId);
        cur->ListState = closed;
        const int32_t cgx = cur->GX, cgy = cur->GY;
        const int32_t cx = cgx - offsetX, cy = cgy - offsetY;
        const int8_t cz = cur->Z;
        TileData* sourceMemo = nullptr;

        for (int n = 0; n < 8; ++n) {
            const int32_t nx = cx + m_DirectionOffsets[n][0], ny = cy + m_DirectionOffsets[n][1];
            // Off the map: nothing to ask the host about.
            if (!ValidTile(nx, ny)) continue;
            const int32_t ngx = cgx + m_DirectionOffsets[n][0], ngy = cgy + m_DirectionOffsets[n][1];
            const uint32_t cell = grid.CellIndex(ngx, ngy);
            const bool border = grid.IsBorder(ngx, ngy);

            // Pre-test: a tile refused or expanded at this height is not asked about again.
            const uint32_t same = grid.Find(cell, border, cz);
            if (same) {
                const PathNode& p = grid.Node(same);
                if (p.Passability == blocked || p.ListState == closed) continue;
            }

            const uint8_t d = static_cast<uint8_t>(m_DirectionTable[(Sign(nx - cx) + 1) * 3 + (Sign(ny - cy) + 1)]);
            bool possible = false;
            const int8_t reached = ProbeMove(cx, cy, cz, static_cast<uint16_t>(nx), static_cast<uint16_t>(ny), d,
                                             &possible, true, &cache, &sourceMemo);
            bool cornerBlocked = false;
            if (possible && (d & 1)) {
                for (const int corner : {(d + 1) & 7, (d + 7) & 7}) {
                    const int32_t kx = cx + m_DirectionOffsets[corner][0], ky = cy + m_DirectionOffsets[corner][1];
                    bool cornerPossible = false;
                    if (ValidTile(kx, ky)) {
                        ProbeMove(cx, cy, cz, static_cast<uint16_t>(kx), static_cast<uint16_t>(ky),
                                  static_cast<uint8_t>(corner), &cornerPossible, false, &cache, &sourceMemo);
                    }
                    if (!cornerPossible) {
                        possible = false;
                        cornerBlocked = true;
                        break;
                    }
                }
            }

            // Probes leave the grid alone, so the pre-test's node is still the first at cz.
            const uint32_t nid = (same && reached == cz) ? same : grid.FindOrClaim(cell, border, reached);
            if (nid == 0) continue;
            PathNode& node = grid.Node(nid);
            if (node.Passability == blocked || node.ListState == closed) continue;

            if (possible) {
                node.Z = reached;
                const int32_t newG = cur->G + m_StepCost[n & 1] + turnCosts.Cost[n == cur->Direction ? 1 : 0];
                const int32_t dxT = std::abs(nx - targetX), dyT = std::abs(ny - targetY);
                const int32_t h = (dxT + dyT) * m_HeuristicWeight;
                if (!(node.ListState == open && newG >= node.G)) {
                    node.Direction = static_cast<uint8_t>(n);
                    node.G = newG;
                    node.Parent = curId;
                    const int32_t f = newG + h;
                    m_Open.Push(OpenEntry{f, nid});
                    if (dxT <= m_Distance && dyT <= m_Distance && std::abs(reached - targetZ) <= m_ZTolerance &&
                        f < bestF) {
                        best = nid;
                        bestF = f;
                        found = true;
                    }
                }
                node.Passability = walkable;
                node.ListState = open;
                continue;
            }
            if (cornerBlocked) continue;

            // The move itself is impossible: remember it at the walker's height.
            // A claim above only appends, so a node found at cz before is still the first.
            const uint32_t bid = same ? same : grid.FindOrClaim(cell, border, cz);
            if (bid == 0) continue;
            PathNode& b = grid.Node(bid);
            b.Passability = blocked;
            b.Z = cz;
        }

        if (found) {
            *status = ReconstructPath(best, grid, offsetX, offsetY);
            return;
        }
    }
}

}  // namespace VexalPathfinderDll
