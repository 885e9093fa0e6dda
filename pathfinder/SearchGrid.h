// The search grid: S x S cells laid over the map around start and target, each cell holding up
// to seven nodes, one per height layer of its tile.
//
// Stored sparsely: a cell is empty unless it carries the current generation, and its nodes come
// from one pool, chained in slot order. A new search bumps the generation instead of clearing
// S x S x 7 nodes, so a search costs the cells it touches. The border ring is data: its cells
// carry a bit, laid down when the side changes, that makes them read as full, all seven slots
// standing for one shared blocked node, so callers never test for it. Each cell also carries the
// override marks of the running search.
#ifndef VEXAL_PF_SEARCH_GRID_H
#define VEXAL_PF_SEARCH_GRID_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Direction.h"
#include "ForceInline.h"

namespace VexalPathfinderDll {

// One height layer of one tile. The estimate H only ever feeds the heap key, so it is not stored.
struct PathNode {
    int32_t G;            // cost of the best known way from the start
    uint32_t Parent;      // node the best step came from; 0: none
    uint32_t Next;        // next slot of the same cell; 0: last
    int8_t Z;             // height of the walker on the tile in this node
    uint8_t Passability;  // 0, blocked mark or walkable mark
    uint8_t ListState;    // 0, open mark or closed mark
    uint8_t Direction;    // step that reached it; 255 for the start
    uint32_t Cell;        // the node's cell, so reading a tile needs no search
};

struct TurnCosts {
    int32_t Cost[2];  // [0]: a step that changes direction, [1]: one that keeps it (0)
};

class SearchGrid {
   public:
    static constexpr int kMaxNodesPerCell = 7;

    // A fresh grid of side S with its border ring; blockedMark marks the ring's nodes.
    void Build(int32_t side, uint8_t blockedMark);
    int32_t Side() const { return m_Side; }

    bool Contains(int32_t gx, int32_t gy) const {
        return static_cast<uint32_t>(gx) < static_cast<uint32_t>(m_Side) &&
               static_cast<uint32_t>(gy) < static_cast<uint32_t>(m_Side);
    }
    uint32_t CellIndex(int32_t gx, int32_t gy) const {
        return static_cast<uint32_t>(gx) * static_cast<uint32_t>(m_Side) + static_cast<uint32_t>(gy);
    }
    // A multiply instead of a division: exact for every cell of a grid up to 2048 on a side.
    int32_t CellX(uint32_t cell) const { return static_cast<int32_t>((uint64_t{cell} * m_Reciprocal) >> 32); }
    int32_t CellY(uint32_t cell) const { return static_cast<int32_t>(cell) - CellX(cell) * m_Side; }
    // Cell index step of each direction.
    int32_t CellStep(int direction) const { return m_CellSteps[direction]; }
    const int32_t* CellSteps() const { return m_CellSteps; }
    bool IsBorderNode(uint32_t id) const { return id == kBorderNode; }

    PathNode& Node(uint32_t id) { return m_Nodes[id]; }
    const PathNode& Node(uint32_t id) const { return m_Nodes[id]; }

    // First slot whose Z is z, in slot order; 0 when none.
    VEXAL_FORCE_INLINE uint32_t Find(uint32_t cell, int8_t z) const {
        const Cell& c = m_Cells[cell];
        if ((c.Stamp & kGenerationMask) != m_Generation) return (c.Stamp & kBorderBit) && z == 0 ? kBorderNode : 0;
        for (uint32_t id = c.Head & kIdMask; id != 0;) {
            const PathNode& n = m_Nodes[id];
            if (n.Z == z) return id;
            id = n.Next;
        }
        return 0;
    }
    // Find, or claim the cell's next free slot (a fresh node, Z 0); 0 when the cell is full.
    // A claim may move the pool: node references taken before it are stale.
    VEXAL_FORCE_INLINE uint32_t FindOrClaim(uint32_t cell, int8_t z) {
        Cell& c = m_Cells[cell];
        // A cell untouched by this search, off the ring, with room in the pool: the common claim.
        if ((c.Stamp & kGenerationMask) != m_Generation && !(c.Stamp & kBorderBit) && m_Used < m_Capacity) {
            const uint32_t id = m_Used++;
            m_Nodes[id] = PathNode{0, 0, 0, 0, 0, 0, 0, cell};
            c = Cell{m_Generation, (1u << kCountShift) | id};
            return id;
        }
        return FindOrClaimSlow(cell, z);
    }

    // Override marks of the running search (OverrideBits), 0 unless set since the last Build.
    uint8_t Marks(uint32_t cell) const {
        // Without a branch: measured, the test mispredicts on every other tile.
        const uint32_t stamp = m_Cells[cell].Stamp;
        const uint32_t current = static_cast<uint32_t>((stamp & kGenerationMask) == m_Generation);
        return static_cast<uint8_t>(stamp & kMarkMask & (0u - current));
    }
    void AddMarks(uint32_t cell, uint8_t marks);

    size_t BytesReserved() const;
    // Gives back what an unusually large search left behind.
    void Trim();

   private:
    // Stamp: generation << 3 | border bit | marks. Head: node count << 29 | first slot. The
    // border bit outlives generations: the ring is laid down when the side changes, and a border
    // cell reads as full of the shared blocked node whatever its generation.
    struct Cell {
        uint32_t Stamp;
        uint32_t Head;
    };
    static constexpr uint32_t kMarkMask = 3;
    static constexpr uint32_t kBorderBit = 4;
    static constexpr uint32_t kGenerationMask = ~uint32_t{7};
    static constexpr uint32_t kGenerationStep = 8;
    static constexpr uint32_t kCountShift = 29;
    static constexpr uint32_t kIdMask = (1u << kCountShift) - 1;
    static constexpr uint32_t kBorderNode = 1;  // every slot of a border cell
    static constexpr uint32_t kBorderHead = (uint32_t{kMaxNodesPerCell} << kCountShift) | kBorderNode;

    uint32_t FindOrClaimSlow(uint32_t cell, int8_t z);
    uint32_t Claim(uint32_t cell);
    void Reserve(uint32_t capacity);
    Cell& Touch(uint32_t cell);
    void SetRing(int32_t side, bool border);

    int32_t m_Side = 0;
    int32_t m_RingSide = 0;  // the side whose ring carries the border bits
    int32_t m_CellSteps[8] = {};
    uint64_t m_Reciprocal = 0;  // ceil(2^32 / side)
    uint32_t m_Generation = 0;
    std::vector<Cell> m_Cells;
    // The node pool: plain memory with its own count, so the common claim tests one bound and
    // stores one node. Ids 0 (none, a blank node) and kBorderNode are reserved.
    std::unique_ptr<PathNode[]> m_Nodes;
    uint32_t m_Used = 0;
    uint32_t m_Capacity = 0;
};

}  // namespace VexalPathfinderDll

#endif
