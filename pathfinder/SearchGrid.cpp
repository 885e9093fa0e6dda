#include "SearchGrid.h"

#include <algorithm>

namespace VexalPathfinderDll {

namespace {
// Pages beyond this (8 MB of nodes) go back after a search that needed them.
constexpr size_t kKeepPages = 100;
}  // namespace

void SearchGrid::Build(int32_t side, uint8_t blockedMark) {
    m_Side = side;
    const size_t area = static_cast<size_t>(side) * static_cast<size_t>(side);
    if (m_Cells.size() < area) m_Cells.resize(area, GridCell{0, 0});
    if (++m_Generation == 0) {
        for (GridCell& c : m_Cells) c.Stamp = 0;
        m_Generation = 1;
    }
    if (m_Pages.empty()) m_Pages.emplace_back(new PathNode[kPageSize]);
    PathNode& border = m_Pages[0][kBorderNode];
    border = PathNode{0, 0, 0, 0, blockedMark, 0, 0, 0, 0};
    m_NodeCount = kBorderNode + 1;
}

uint32_t SearchGrid::Find(uint32_t cell, bool border, int8_t z) {
    if (border) return z == 0 ? kBorderNode : 0;
    const GridCell& c = m_Cells[cell];
    if (c.Stamp != m_Generation) return 0;
    for (uint32_t id = c.First; id != 0;) {
        PathNode& n = Node(id);
        if (n.Z == z) return id;
        id = n.Next;
    }
    return 0;
}

uint32_t SearchGrid::FindOrClaim(uint32_t cell, bool border, int8_t z) {
    if (border) return z == 0 ? kBorderNode : 0;
    GridCell& c = m_Cells[cell];
    if (c.Stamp != m_Generation) {
        c.Stamp = m_Generation;
        c.First = Claim(cell);
        return c.First;
    }
    int count = 0;
    uint32_t last = 0;
    for (uint32_t id = c.First; id != 0;) {
        PathNode& n = Node(id);
        if (n.Z == z) return id;
        ++count;
        last = id;
        id = n.Next;
    }
    if (count >= kMaxNodesPerCell) return 0;
    const uint32_t id = Claim(cell);
    if (last == 0) {
        c.First = id;
    } else {
        Node(last).Next = id;
    }
    return id;
}

uint32_t SearchGrid::Claim(uint32_t cell) {
    const uint32_t id = m_NodeCount++;
    if ((id >> kPageBits) >= m_Pages.size()) m_Pages.emplace_back(new PathNode[kPageSize]);
    Node(id) = PathNode{0, 0, 0, 0, 0, 0, 0, CellGX(cell), CellGY(cell)};
    return id;
}

size_t SearchGrid::BytesReserved() const {
    return m_Cells.capacity() * sizeof(GridCell) + m_Pages.size() * kPageSize * sizeof(PathNode);
}

void SearchGrid::Trim() {
    if (m_Pages.size() > kKeepPages) m_Pages.resize(kKeepPages);
}

}  // namespace VexalPathfinderDll
