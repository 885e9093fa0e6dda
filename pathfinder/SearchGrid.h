// The search grid: S x S cells laid over the map around start and target, each cell holding up
// to seven nodes, one per height layer of its tile.
//
// A cell is one 16-byte record: its stamp and its first node inline, so the test of a neighbour
// at the walker's height is one load. Further layers come from an overflow pool, chained in slot
// order. The small grid's records are one flat array. The large grid's live in chunks of 64
// cells handed out on first write, a cell of a chunk never written reading as empty, so a far
// search costs the chunks it touches and not the whole grid (a flat array would keep 17.6 MB).
// A new search bumps the generation instead of clearing anything. Each cell also carries the
// override marks of the running search.
//
// The border ring is not stored: its cells read as full, all seven slots standing for one shared
// blocked node. Find and FindOrClaim test for it; the search tests only around cells next to it
// and otherwise uses the Interior variants.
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
    int8_t Z;             // height of the walker on the tile in this node
    uint8_t Passability;  // 0, blocked mark or walkable mark
    uint8_t ListState;    // 0, open mark or closed mark
    uint8_t Direction;    // step that reached it; 255 for the start
};

struct TurnCosts {
    int32_t Cost[2];  // [0]: a step that changes direction, [1]: one that keeps it (0)
};

class SearchGrid {
   public:
    static constexpr int kMaxNodesPerCell = 7;

    SearchGrid();
    // A fresh grid of side S (at most 2048); blockedMark marks the ring's node.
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
    // Whether grid tile (gx, gy), inside the grid, is on the border ring.
    bool OnRing(int32_t gx, int32_t gy) const { return gx == 0 || gy == 0 || gx == m_Side - 1 || gy == m_Side - 1; }
    bool IsBorderNode(uint32_t id) const { return id == kBorderNode; }

    // Node 0 is a blank (all fields 0) that nothing writes.
    VEXAL_FORCE_INLINE PathNode& Node(uint32_t id) {
        if (id - kFirstNode < m_Area) return Record(id - kFirstNode).First;
        if (id >= kOverflowBase) return m_Overflow[id - kOverflowBase].Node;
        return id == 0 ? m_Blank : m_Border;
    }
    VEXAL_FORCE_INLINE const PathNode& Node(uint32_t id) const { return const_cast<SearchGrid*>(this)->Node(id); }
    // The cell a node belongs to (not for nodes 0 and kBorderNode).
    uint32_t CellOf(uint32_t id) const {
        return id >= kOverflowBase ? m_Overflow[id - kOverflowBase].Cell : id - kFirstNode;
    }
    // The node of a cell's first slot.
    static uint32_t FirstNodeOf(uint32_t cell) { return cell + kFirstNode; }

    // First slot whose Z is z, in slot order; 0 when none.
    uint32_t Find(uint32_t cell, int8_t z) const {
        if (OnRing(CellX(cell), CellY(cell))) return z == 0 ? kBorderNode : 0;
        return FindInterior(cell, z);
    }
    VEXAL_FORCE_INLINE uint32_t FindInterior(uint32_t cell, int8_t z) const {
        const CellRecord& r = Record(cell);
        if ((r.Stamp & kGenerationMask) != m_Generation || (r.Stamp & kCountMask) == 0) return 0;
        if (r.First.Z == z) return FirstNodeOf(cell);
        return (r.Stamp & kCountMask) > kCountOne ? FindOverflow(cell, z) : 0;
    }
    // FindInterior for the search's pre-test, which also tells whether the node found is to be
    // passed by: refused or expanded at that height.
    VEXAL_FORCE_INLINE uint32_t FindSettled(uint32_t cell, int8_t z, uint8_t blocked, uint8_t closed,
                                            bool* settled) const {
        // Without a branch on the common outcomes: whether a neighbour was seen in this search
        // is a coin toss along the frontier. A record never written reads as zero, stale.
        const CellRecord& r = Record(cell);
        const uint32_t stamp = r.Stamp;
        const bool current = (stamp & kGenerationMask) == m_Generation;
        const bool match = current & ((stamp & kCountMask) != 0) & (r.First.Z == z);
        if (VEXAL_UNLIKELY(current & !match & ((stamp & kCountMask) > kCountOne))) {
            return FindSettledOverflow(cell, z, blocked, closed, settled);
        }
        *settled = match & ((r.First.Passability == blocked) | (r.First.ListState == closed));
        return match ? FirstNodeOf(cell) : 0;
    }
    // Find, or claim the cell's next free slot (a fresh node, Z 0); 0 when the cell is full.
    // A claim may move the overflow pool: node references taken before it are stale.
    uint32_t FindOrClaim(uint32_t cell, int8_t z) {
        if (OnRing(CellX(cell), CellY(cell))) return z == 0 ? kBorderNode : 0;
        return FindOrClaimInterior(cell, z);
    }
    VEXAL_FORCE_INLINE uint32_t FindOrClaimInterior(uint32_t cell, int8_t z) {
        CellRecord& r = Record(cell);
        const uint32_t stamp = r.Stamp;
        if ((stamp & kGenerationMask) == m_Generation) {
            if ((stamp & kCountMask) != 0 && r.First.Z == z) return FirstNodeOf(cell);
        } else if (Writable(cell)) {
            // A cell untouched by this search, in a chunk already handed out: the common claim.
            r.Stamp = m_Generation | kCountOne;
            r.First = PathNode{0, 0, 0, 0, 0, 0};
            return FirstNodeOf(cell);
        }
        return ClaimSlow(cell, z);
    }

    // Override marks of the running search (OverrideBits), 0 unless set since the last Build.
    uint8_t Marks(uint32_t cell) const {
        // Without a branch: measured, the test mispredicts on every other tile.
        const uint32_t stamp = Record(cell).Stamp;
        const uint32_t current = static_cast<uint32_t>((stamp & kGenerationMask) == m_Generation);
        return static_cast<uint8_t>(stamp & kMarkMask & (0u - current));
    }
    void AddMarks(uint32_t cell, uint8_t marks);

    size_t BytesReserved() const;
    // Gives back what an unusually large search left behind.
    void Trim();

   private:
    // Stamp: generation << 6 | slot count << 3 | marks.
    struct CellRecord {
        uint32_t Stamp;
        PathNode First;
    };
    static_assert(sizeof(CellRecord) == 16, "one record per cell, four to a cache line");
    struct OverflowNode {
        PathNode Node;
        uint32_t Next;  // next slot of the same cell; 0: last
        uint32_t Cell;
    };
    static constexpr int kChunkBits = 6;
    static constexpr uint32_t kChunkCells = 1u << kChunkBits;
    struct Chunk {
        CellRecord Records[kChunkCells];
    };
    static constexpr uint32_t kMarkMask = 3;
    static constexpr uint32_t kCountShift = 3;
    static constexpr uint32_t kCountOne = 1u << kCountShift;
    static constexpr uint32_t kCountMask = 7u << kCountShift;
    static constexpr uint32_t kGenerationMask = ~uint32_t{63};
    static constexpr uint32_t kGenerationStep = 64;
    static constexpr uint32_t kBorderNode = 1;  // every slot of a border cell
    static constexpr uint32_t kFirstNode = 2;   // node of a cell's first slot: cell + 2
    static constexpr uint32_t kOverflowBase = 1u << 31;

    VEXAL_FORCE_INLINE CellRecord& Record(uint32_t cell) const {
        if (m_Flat) return m_Flat[cell];
        return m_Directory[cell >> kChunkBits]->Records[cell & (kChunkCells - 1)];
    }
    // Whether the cell's record may be written as it is (no chunk to hand out first).
    bool Writable(uint32_t cell) const { return m_Flat || m_Directory[cell >> kChunkBits] != m_Empty.get(); }
    // Written once the cell has a second slot; read only then.
    uint32_t& OverflowHead(uint32_t cell) const {
        return m_HeadDirectory[cell >> kChunkBits][cell & (kChunkCells - 1)];
    }
    uint32_t FindOverflow(uint32_t cell, int8_t z) const;
    uint32_t FindSettledOverflow(uint32_t cell, int8_t z, uint8_t blocked, uint8_t closed, bool* settled) const;
    uint32_t ClaimSlow(uint32_t cell, int8_t z);
    CellRecord& Touch(uint32_t cell);
    void ReleaseChunks();

    int32_t m_Side = 0;
    uint32_t m_Area = 0;
    int32_t m_CellSteps[8] = {};
    uint64_t m_Reciprocal = 0;  // ceil(2^32 / side)
    uint32_t m_Generation = 0;
    PathNode m_Blank{};
    PathNode m_Border{};
    CellRecord* m_Flat = nullptr;  // the small grid's records, null on the large grid
    std::vector<CellRecord> m_FlatRecords;
    // The large grid: a chunk per 64 cells; chunks never written point at m_Empty, all zero.
    std::vector<Chunk*> m_Directory;
    std::unique_ptr<Chunk> m_Empty;
    std::vector<std::unique_ptr<Chunk[]>> m_Blocks;  // chunks in use, handed out kBlockChunks at a time
    size_t m_FreeInBlock = 0;
    // The second slot of each cell that has one, 64 cells a piece, handed out on first use.
    std::vector<uint32_t*> m_HeadDirectory;
    std::vector<std::unique_ptr<uint32_t[]>> m_HeadBlocks;
    std::vector<OverflowNode> m_Overflow;
};

}  // namespace VexalPathfinderDll

#endif
