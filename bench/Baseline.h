// A plain array-based A* with FindPath's rules on a one-layer map, for comparison: the same grid
// window, step and turn costs, heuristic, corner rule, heap order and goal test, so it expands
// the same nodes, but with no probe cache, override sets, layers or host callbacks.
#ifndef VEXAL_BENCH_BASELINE_H
#define VEXAL_BENCH_BASELINE_H

#include <cstdint>
#include <vector>

#include "BenchHost.h"

namespace vexalbench {

struct BaselineResult {
    int32_t Status;  // points of the path, kPathUnreachable or kPathTooLong (PathStatus)
    uint64_t Expansions;
};

class BaselineAStar {
   public:
    BaselineResult Run(const BenchMap& map, Tile start, Tile target, int32_t distance);

   private:
    struct Entry {
        int32_t F;
        uint32_t Tile;
    };
    void Push(Entry e);
    Entry Pop();

    // Dense over the map; a stamp marks what the current search wrote.
    std::vector<int32_t> m_G;
    std::vector<uint32_t> m_Parent;
    std::vector<uint8_t> m_State;
    std::vector<uint8_t> m_Direction;
    std::vector<uint32_t> m_Stamp;
    uint32_t m_Generation = 0;
    std::vector<Entry> m_Heap;  // [0] unused
    size_t m_Size = 0;
};

}  // namespace vexalbench

#endif
