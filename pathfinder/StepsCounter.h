// The steps counter: for every tile of a set, the steps a walker needs to reach it.
#ifndef VEXAL_PF_STEPS_COUNTER_H
#define VEXAL_PF_STEPS_COUNTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VexalPathfinderDll {

// The tiles of one count, each once, in the order their records come back.
class CStepsTargetSet {
   public:
    void Add(uint16_t x, uint16_t y) { m_Tiles.push_back({x, y}); }
    bool Empty() const { return m_Tiles.empty(); }
    size_t Size() const { return m_Tiles.size(); }
    struct Tile {
        uint16_t X, Y;
    };
    const std::vector<Tile>& Tiles() const { return m_Tiles; }

   private:
    std::vector<Tile> m_Tiles;
};

}  // namespace VexalPathfinderDll

#endif
