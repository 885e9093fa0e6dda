/*
 * Follows the parent links from the goal's node back to the start, turns grid cells into world
 * tiles by subtracting the offset, and stores the reversed list in *path, which stays unchanged on
 * failure.
 */
#include "PathResult.h"

#include "SearchEngine.h"

namespace VexalPathfinderDll {

int32_t CSearchEngine::ReconstructPath(uint32_t goal, const SearchBlock& block, const SearchGrid& grid,
                                       int32_t offsetX, int32_t offsetY, std::vector<PathPoint>* path) {
    if (goal == 0) return kPathTooLong;
    // At most 999 points: the start is recognised by its tile and height and never stored.
    constexpr size_t kMaxPoints = 1000;
    m_Scratch.clear();
    auto point = [&](uint32_t id) {
        const PathNode& n = grid.Node(id);
        return PathPoint{static_cast<uint16_t>(grid.CellX(n.Cell) - offsetX),
                         static_cast<uint16_t>(grid.CellY(n.Cell) - offsetY), n.Z};
    };
    m_Scratch.push_back(point(goal));
    for (uint32_t id = goal;;) {
        id = grid.Node(id).Parent;
        // Node 0 means no node: the chain ended before the start was met.
        if (id == 0) return kPathTooLong;
        const PathPoint p = point(id);
        // Height counts too: the start's tile at another height is an ordinary point of the path.
        if (p.X == block.m_StartX && p.Y == block.m_StartY && p.Z == block.m_StartZ) break;
        m_Scratch.push_back(p);
        // The 1000th point fails the path, so 999 still pass.
        if (m_Scratch.size() == kMaxPoints) return kPathTooLong;
    }
    path->assign(m_Scratch.rbegin(), m_Scratch.rend());
    return static_cast<int32_t>(path->size());
}

}  // namespace VexalPathfinderDll
