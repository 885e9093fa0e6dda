// The search grid: S x S cells laid over the map around start and target, each cell holding up
// to seven nodes, one per height layer of its tile.
//
// Stored sparsely: a cell is empty unless it carries the current generation, nodes come from a
// pool and are chained per cell in slot order, and the border ring is answered without being
// stored. A new search bumps the generation instead of clearing S x S x 7 nodes, so a search
// costs the cells it touches. The pool is paged so node addresses never move during a search.
#ifndef VEXAL_PF_SEARCH_GRID_H
#define VEXAL_PF_SEARCH_GRID_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace VexalPathfinderDll {

// One height layer of one tile. The tile's coordinates follow from its cell, and the estimate
// H only ever feeds the heap key, so neither is stored.
struct PathNode {
    int32_t G;            // cost of the best known way from the start
    uint32_t Parent;      // node the best step came from; 0: none
    uint32_t Next;        // next slot of the same cell; 0: last
    int8_t Z;             // height of the walker on the tile in this node
    uint8_t Passability;  // 0, blocked mark or walkable mark
    uint8_t ListState;    // 0, open mark or closed mark
    uint8_t Direction;    // step that reached it; 255 for the start
    uint16_t GX, GY;      // the node's cell; stored so reading a tile needs no division
};

struct GridCell {
    uint32_t Stamp;  // generation that last touched the cell; older means empty
    uint32_t First;  // first slot; 0: none
};

struct TurnCosts {
    int32_t Cost[2];  // [0]: a step that changes direction, [1]: one that keeps it (0)
};

class SearchGrid {
   public:
    static constexpr int kMaxNodesPerCell = 7;
    static constexpr uint32_t kBorderNode = 1;  // stands for every slot of a border cell

    // A fresh grid of side S with its border ring; blockedMark marks the ring's nodes.
    void Build(int32_t side, uint8_t blockedMark);
    int32_t Side() const { return m_Side; }

    bool IsBorder(int32_t gx, int32_t gy) const {
        return gx == 0 || gy == 0 || gx == m_Side - 1 || gy == m_Side - 1;
    }
    bool Contains(int32_t gx, int32_t gy) const {
        return static_cast<uint32_t>(gx) < static_cast<uint32_t>(m_Side) &&
               static_cast<uint32_t>(gy) < static_cast<uint32_t>(m_Side);
    }
    uint32_t CellIndex(int32_t gx, int32_t gy) const {
        return static_cast<uint32_t>(gx) * static_cast<uint32_t>(m_Side) + static_cast<uint32_t>(gy);
    }

    PathNode& Node(uint32_t id) { return m_Pages[id >> kPageBits][id & (kPageSize - 1)]; }

    // First slot whose Z is z, in slot order; 0 when none.
    uint32_t Find(uint32_t cell, bool border, int8_t z);
    // Find, or claim the cell's next free slot (a fresh node, Z 0); 0 when the cell is full.
    uint32_t FindOrClaim(uint32_t cell, bool border, int8_t z);

    size_t NodesInUse() const { return m_NodeCount; }
    size_t BytesReserved() const;
    // Gives back what an unusually large search left behind.
    void Trim();

   private:
    static constexpr int kPageBits = 12;
    static constexpr uint32_t kPageSize = 1u << kPageBits;

    uint32_t Claim(uint32_t cell);
    uint16_t CellGX(uint32_t cell) const { return static_cast<uint16_t>(cell / static_cast<uint32_t>(m_Side)); }
    uint16_t CellGY(uint32_t cell) const { return static_cast<uint16_t>(cell % static_cast<uint32_t>(m_Side)); }

    int32_t m_Side = 0;
    uint32_t m_Generation = 0;
    std::vector<GridCell> m_Cells;
    std::vector<std::unique_ptr<PathNode[]>> m_Pages;
    uint32_t m_NodeCount = 0;          // ids 0 (none) and kBorderNode are reserved
};

}  // namespace VexalPathfinderDll

#endif
