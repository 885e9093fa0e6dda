// The search grid: building it, claiming nodes and laying down the border ring.
#include "SearchGrid.h"

#include <cstring>

namespace VexalPathfinderDll {

namespace {
// Beyond this (8 MB of nodes) the pool goes back after a search that needed it.
constexpr size_t kKeepNodes = (size_t{8} << 20) / sizeof(PathNode);
// Room for the nodes of most searches, so the pool rarely grows during one.
constexpr size_t kFirstNodes = size_t{1} << 14;
}  // namespace

void SearchGrid::Build(int32_t side, uint8_t blockedMark) {
    m_Side = side;
    m_Reciprocal = ((uint64_t{1} << 32) + static_cast<uint64_t>(side) - 1) / static_cast<uint64_t>(side);
    for (int d = 0; d < 8; ++d) m_CellSteps[d] = kDirectionOffsets[d][0] * side + kDirectionOffsets[d][1];
    const size_t area = static_cast<size_t>(side) * static_cast<size_t>(side);
    if (m_Cells.size() < area) m_Cells.resize(area, Cell{0, 0});
    if (m_RingSide != side) {
        if (m_RingSide != 0) SetRing(m_RingSide, false);
        SetRing(side, true);
        m_RingSide = side;
    }
    m_Generation += kGenerationStep;
    if (m_Generation == 0) {
        for (Cell& c : m_Cells) c.Stamp &= kBorderBit;
        m_Generation = kGenerationStep;
    }
    if (m_Capacity < kFirstNodes) Reserve(static_cast<uint32_t>(kFirstNodes));
    m_Nodes[0] = PathNode{0, 0, 0, 0, 0, 0, 0, 0};
    m_Nodes[kBorderNode] = PathNode{0, 0, 0, 0, blockedMark, 0, 0, 0};
    m_Used = kBorderNode + 1;
}

void SearchGrid::SetRing(int32_t side, bool border) {
    auto set = [&](int32_t gx, int32_t gy) {
        Cell& c = m_Cells[static_cast<size_t>(gx) * static_cast<size_t>(side) + static_cast<size_t>(gy)];
        // Stale either way: the next generation starts after this.
        c = Cell{border ? kBorderBit : 0, 0};
    };
    for (int32_t i = 0; i < side; ++i) {
        set(0, i);
        set(side - 1, i);
        set(i, 0);
        set(i, side - 1);
    }
}

// Brings a cell into the current generation before it is written: old marks and chain are dropped,
// and a border cell gets its full head back.
SearchGrid::Cell& SearchGrid::Touch(uint32_t cell) {
    Cell& c = m_Cells[cell];
    if ((c.Stamp & kGenerationMask) != m_Generation) {
        const uint32_t border = c.Stamp & kBorderBit;
        c = Cell{m_Generation | border, border ? kBorderHead : 0};
    }
    return c;
}

void SearchGrid::AddMarks(uint32_t cell, uint8_t marks) { Touch(cell).Stamp |= marks & kMarkMask; }

uint32_t SearchGrid::FindOrClaimSlow(uint32_t cell, int8_t z) {
    Cell& c = Touch(cell);
    uint32_t last = 0;
    for (uint32_t id = c.Head & kIdMask; id != 0;) {
        const PathNode& n = m_Nodes[id];
        if (n.Z == z) return id;
        last = id;
        id = n.Next;
    }
    const uint32_t count = c.Head >> kCountShift;
    if (count >= kMaxNodesPerCell) return 0;
    const uint32_t id = Claim(cell);
    if (last == 0) {
        c.Head = ((count + 1) << kCountShift) | id;
    } else {
        c.Head += 1u << kCountShift;
        m_Nodes[last].Next = id;
    }
    return id;
}

uint32_t SearchGrid::Claim(uint32_t cell) {
    // Doubles as a vector would, so the peak of a growing search stays what it was.
    if (m_Used == m_Capacity) Reserve(m_Capacity * 2);
    const uint32_t id = m_Used++;
    m_Nodes[id] = PathNode{0, 0, 0, 0, 0, 0, 0, cell};
    return id;
}

void SearchGrid::Reserve(uint32_t capacity) {
    std::unique_ptr<PathNode[]> pool(new PathNode[capacity]);
    if (m_Used != 0) std::memcpy(pool.get(), m_Nodes.get(), sizeof(PathNode) * m_Used);
    m_Nodes = std::move(pool);
    m_Capacity = capacity;
}

size_t SearchGrid::BytesReserved() const {
    return m_Cells.capacity() * sizeof(Cell) + size_t{m_Capacity} * sizeof(PathNode);
}

void SearchGrid::Trim() {
    if (m_Capacity > kKeepNodes) {
        m_Nodes.reset();
        m_Used = m_Capacity = 0;
    }
}

}  // namespace VexalPathfinderDll
