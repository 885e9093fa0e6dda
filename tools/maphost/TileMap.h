// A host's tile map: the world the pathfinder sees through the host callbacks.
//
// Each tile has data or not (no data: the host answers null, so nothing can enter it), and
// 0 to kMaxFloors floors, each a height. A tile with data but no floor is a wall.
//
// Height rule (shared by the callbacks and the simulated walker): a walker at height z enters
// the neighbour's floor nearest z, provided it lies within `climb` of z; otherwise the move is
// impossible. Ties go to the lower floor. So stairs are floors with graded heights, and a bridge
// is a tile with two floors far apart: the passage is reached from low neighbours, the deck
// from high ones.
#ifndef VEXAL_MAPHOST_TILEMAP_H
#define VEXAL_MAPHOST_TILEMAP_H

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace maphost {

constexpr int kMaxFloors = 7;  // the pathfinder keeps at most seven height layers per tile
constexpr int kNoHeight = -128;

struct Tile {
    bool HasData = true;
    uint8_t FloorCount = 0;
    int8_t Floors[kMaxFloors] = {};  // ascending, distinct

    bool IsWall() const { return HasData && FloorCount == 0; }
    bool IsPassable() const { return HasData && FloorCount > 0; }
};

struct Point {
    int X = 0, Y = 0, Z = 0;
    bool operator==(const Point& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
};

enum class MapFormat { Built, Octile, Vexal };

// Direction d (0 = y - 1, clockwise) as a unit step.
constexpr int kDirDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDirDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
int DirectionOf(int dx, int dy);  // -1 for (0, 0)

// Tiles the host declared blocked or walkable for a while, as the pathfinder's override sets hold
// them at one moment. They overrule the map's data for the tile entered: a blocked tile cannot be
// entered, a walkable one is entered at the height the walker comes from. Blocked wins.
class TileOverrides {
   public:
    enum Kind : uint8_t { kNone, kBlocked, kWalkable };
    void Set(int x, int y, Kind kind);
    Kind At(int x, int y) const;
    bool Empty() const { return m_Tiles.empty(); }
    size_t Size() const { return m_Tiles.size(); }
    template <class Visit>
    void ForEach(Visit&& visit) const {  // visit(x, y, kind)
        for (const auto& [key, kind] : m_Tiles) visit(int(key & 0xffffu), int(key >> 16), kind);
    }

   private:
    static uint32_t Key(int x, int y) { return uint32_t(y) << 16 | (uint32_t(x) & 0xffffu); }
    std::unordered_map<uint32_t, Kind> m_Tiles;
};

class TileMap {
   public:
    // Every tile starts as open floor at z 0.
    TileMap(int width, int height);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    const Tile& At(int x, int y) const { return m_Tiles[Index(x, y)]; }
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(m_Width) + static_cast<size_t>(x);
    }
    const std::vector<Tile>& Tiles() const { return m_Tiles; }

    void SetFloor(int x, int y, int z) { SetFloors(x, y, {z}); }
    // Sorts and de-duplicates; throws std::invalid_argument for more than kMaxFloors floors or a
    // height outside -127..127.
    void SetFloors(int x, int y, std::vector<int> floors);
    void SetWall(int x, int y) { SetFloors(x, y, {}); }
    void SetTile(int x, int y, const Tile& tile) { m_Tiles.at(Index(x, y)) = tile; }
    // The tile SetFloors would make; throws as SetFloors does.
    static Tile MakeTile(std::vector<int> floors);
    void SetMissing(int x, int y);

    // Floor reached on (x, y) by a walker at fromZ, or kNoHeight.
    int Reach(int x, int y, int fromZ) const;
    static int Reach(const Tile& tile, int fromZ, int climb);
    // The lowest floor of the tile, or kNoHeight.
    int LowestFloor(int x, int y) const;
    // Whether a walker at (x, y, z) can step in direction d, and where it lands. Diagonal steps
    // also need both corner tiles reachable, as the pathfinder demands. With overrides, the map
    // as they make it.
    std::optional<int> Step(int x, int y, int z, int direction, const TileOverrides* overrides = nullptr) const;
    // Lowest and highest floor on the map (0, 0 without floors).
    std::pair<int, int> HeightRange() const;

    int climb = 2;
    std::string name;
    MapFormat format = MapFormat::Built;
    std::optional<Point> start, goal;  // marked points, if the map file names them

   private:
    int m_Width, m_Height;
    std::vector<Tile> m_Tiles;
};

}  // namespace maphost

#endif
