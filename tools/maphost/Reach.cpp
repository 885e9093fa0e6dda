// The search window of a query, flood fills of the floors a walker reaches, flat components.
#include "Reach.h"

#include <algorithm>
#include <cstdlib>

namespace maphost {

namespace {

// Gives -1 for a height that is no floor of the tile, and so for a tile without floors; mark
// relies on this to reject such states.
int FloorIndex(const Tile& t, int z) {
    for (int i = 0; i < t.FloorCount; ++i)
        if (t.Floors[i] == z) return i;
    return -1;
}

}  // namespace

std::optional<SearchWindow> SearchWindowFor(int startX, int startY, int targetX, int targetY) {
    const int dx = std::abs(startX - targetX), dy = std::abs(startY - targetY);
    const int far = std::max(dx, dy);
    if (far > 1000) return std::nullopt;
    const int grid = far <= 300 ? 350 : 1050;
    // A tile's grid cell is its coordinate plus the offset. For start (100, 100) and target (200,
    // 150), dx is 100 and dy is 50, so the grid is 350 and the offsets are 175 - 100 = 75 - 50 =
    // 25 in x and 150 - 100 = 50 in y.
    const int offsetX = (grid - dx) / 2 - std::min(startX, targetX);
    const int offsetY = (grid - dy) / 2 - std::min(startY, targetY);
    // Cell 1 is the first one that may be entered, hence the tile 1 - offset. Offsets of 25 and 50
    // give X0 = -24, Y0 = -49 and Side = 348. The window may reach past the map's edges; Step
    // refuses tiles out there.
    return SearchWindow{-offsetX + 1, -offsetY + 1, grid - 2};
}

// A flood fill with an explicit stack. A state is pushed only when mark sets its bit for the first
// time, which keeps loops on the map from running forever. One byte per tile is enough, as a tile
// has at most seven floors.
Reachable::Reachable(const TileMap& map, const Point& start, const SearchWindow* within, const TileOverrides* overrides)
    : m_Map(map), m_Floors(map.Tiles().size(), 0) {
    struct State {
        int X, Y, Z;
    };
    const bool anyOverride = overrides && !overrides->Empty();
    // Marks the state; false when it was marked already or is no floor of a plain tile.
    auto mark = [&](int x, int y, int z) {
        const size_t index = map.Index(x, y);
        if (anyOverride && overrides->At(x, y) == TileOverrides::kWalkable) {
            std::bitset<256>& heights = m_Walkable[index];
            // Shifts heights -128..127 to bits 0..255.
            if (heights[size_t(z + 128)]) return false;
            heights[size_t(z + 128)] = true;
            return true;
        }
        const int i = FloorIndex(map.At(x, y), z);
        uint8_t& bits = m_Floors[index];
        if (i < 0 || (bits & (1u << i))) return false;
        bits = static_cast<uint8_t>(bits | (1u << i));
        return true;
    };
    // The start is expanded even if mark rejects it for standing on no floor, so its neighbours
    // are still explored from its height.
    std::vector<State> todo{{start.X, start.Y, start.Z}};
    if (map.Contains(start.X, start.Y)) mark(start.X, start.Y, start.Z);
    while (!todo.empty()) {
        const State s = todo.back();
        todo.pop_back();
        for (int d = 0; d < 8; ++d) {
            const int x = s.X + kDirDx[d], y = s.Y + kDirDy[d];
            if (within && !within->Contains(x, y)) continue;
            const std::optional<int> z = map.Step(s.X, s.Y, s.Z, d, overrides);
            // A step that succeeds always lands on the map, so mark can index the tile without a
            // bounds check of its own.
            if (z && mark(x, y, *z)) todo.push_back({x, y, *z});
        }
    }
}

// A tile overridden as walkable keeps its heights in m_Walkable and sets no bit here, so this
// answers false for it even when it was entered.
bool Reachable::Floor(int x, int y, int floorIndex) const {
    return m_Map.Contains(x, y) && (m_Floors[m_Map.Index(x, y)] >> floorIndex & 1u);
}

bool Reachable::Meets(int x, int y, int z, int distance, int zTolerance) const {
    // The square is clipped to the map: x = 2 with distance 5 looks at columns 0 to 7, if the map
    // is that wide.
    for (int ty = std::max(0, y - distance); ty <= std::min(m_Map.Height() - 1, y + distance); ++ty)
        for (int tx = std::max(0, x - distance); tx <= std::min(m_Map.Width() - 1, x + distance); ++tx) {
            const size_t index = m_Map.Index(tx, ty);
            if (!m_Walkable.empty()) {
                const auto it = m_Walkable.find(index);
                if (it != m_Walkable.end()) {
                    // Clipped to the heights the bitset can hold: z = 126 with tolerance 5 tests
                    // 121 to 127.
                    for (int h = std::max(-128, z - zTolerance); h <= std::min(127, z + zTolerance); ++h)
                        if (it->second[size_t(h + 128)]) return true;
                    // An entered walkable tile is judged by its recorded heights alone; its own
                    // floors were never marked.
                    continue;
                }
            }
            const Tile& t = m_Map.At(tx, ty);
            const uint8_t bits = m_Floors[index];
            for (int i = 0; i < t.FloorCount; ++i)
                if ((bits >> i & 1u) && std::abs(t.Floors[i] - z) <= zTolerance) return true;
        }
    return false;
}

std::vector<int32_t> FlatComponents(const TileMap& map) {
    // Stays empty on a map without floors. The fill below then finds no passable tile to start
    // from, so the height is never dereferenced and every label remains -1.
    std::optional<int> height;
    for (const Tile& t : map.Tiles()) {
        if (t.FloorCount > 1) return {};
        if (t.FloorCount == 1) {
            if (height && *height != t.Floors[0]) return {};
            height = t.Floors[0];
        }
    }
    std::vector<int32_t> label(map.Tiles().size(), -1);
    int32_t next = 0;
    std::vector<std::pair<int, int>> todo;
    for (int y0 = 0; y0 < map.Height(); ++y0)
        for (int x0 = 0; x0 < map.Width(); ++x0) {
            // Skips walls, tiles without data and tiles an earlier fill has labelled. Components
            // are thus numbered from 0 in the row order of their first tile.
            if (!map.At(x0, y0).IsPassable() || label[map.Index(x0, y0)] >= 0) continue;
            label[map.Index(x0, y0)] = next;
            todo.assign(1, {x0, y0});
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (int d = 0; d < 8; ++d) {
                    const int nx = x + kDirDx[d], ny = y + kDirDy[d];
                    // Step has to be asked before the label is read, since its success proves that
                    // (nx, ny) is on the map.
                    if (!map.Step(x, y, *height, d) || label[map.Index(nx, ny)] >= 0) continue;
                    // Labelled when pushed, not when popped, so a tile enters the stack once.
                    label[map.Index(nx, ny)] = next;
                    todo.push_back({nx, ny});
                }
            }
            ++next;
        }
    return label;
}

}  // namespace maphost
