// The tile map: floors per tile and the height rule of a step.
#include "TileMap.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace maphost {

// Matches unit steps only: (1, -1) gives 1, while (2, 0) gives -1.
int DirectionOf(int dx, int dy) {
    for (int d = 0; d < 8; ++d)
        if (kDirDx[d] == dx && kDirDy[d] == dy) return d;
    return -1;
}

TileMap::TileMap(int width, int height) : m_Width(width), m_Height(height) {
    // The pathfinder's coordinates are unsigned 16-bit.
    if (width < 1 || height < 1 || width > 65536 || height > 65536)
        throw std::invalid_argument("map size must be 1 to 65536 tiles a side");
    Tile open;
    open.FloorCount = 1;
    // Widened before multiplying, because 65536 * 65536 does not fit in a 32-bit int.
    m_Tiles.assign(static_cast<size_t>(width) * static_cast<size_t>(height), open);
}

// MakeTile runs first, so floors it rejects leave the map's tile as it was.
void TileMap::SetFloors(int x, int y, std::vector<int> floors) { SetTile(x, y, MakeTile(std::move(floors))); }

Tile TileMap::MakeTile(std::vector<int> floors) {
    // unique drops only adjacent repeats, so the sort must come first; it also gives the ascending
    // order that LowestFloor and HeightRange depend on. {5, 0, 5} becomes {0, 5}. Repeats go
    // before the count is checked and do not use up the limit.
    std::sort(floors.begin(), floors.end());
    floors.erase(std::unique(floors.begin(), floors.end()), floors.end());
    if (floors.size() > static_cast<size_t>(kMaxFloors)) throw std::invalid_argument("a tile has at most 7 floors");
    Tile tile;
    for (int z : floors) {
        // -128 is left out because it is kNoHeight, the answer for no floor.
        if (z < -127 || z > 127) throw std::invalid_argument("heights lie in -127..127");
        tile.Floors[tile.FloorCount++] = static_cast<int8_t>(z);
    }
    return tile;
}

void TileMap::SetMissing(int x, int y) {
    // A fresh tile also drops the old floors. Reach looks at floors and not at HasData, so this is
    // what keeps the tile from being entered.
    Tile tile;
    tile.HasData = false;
    m_Tiles.at(Index(x, y)) = tile;
}

int TileMap::Reach(const Tile& tile, int fromZ, int climb) {
    int best = kNoHeight;
    // One more than climb, so that the strict test below still accepts a floor exactly climb away.
    // With climb 2 and fromZ 4, floors 2 and 6 both differ by 2; 2 is taken first and 6 does not
    // replace it.
    int bestDiff = climb + 1;
    for (int i = 0; i < tile.FloorCount; ++i) {
        const int diff = std::abs(tile.Floors[i] - fromZ);
        if (diff < bestDiff) {  // strict: ties keep the lower floor
            best = tile.Floors[i];
            bestDiff = diff;
        }
    }
    return best;
}

int TileMap::Reach(int x, int y, int fromZ) const {
    if (!Contains(x, y)) return kNoHeight;
    return Reach(At(x, y), fromZ, climb);
}

int TileMap::LowestFloor(int x, int y) const {
    if (!Contains(x, y)) return kNoHeight;
    const Tile& t = At(x, y);
    return t.FloorCount > 0 ? t.Floors[0] : kNoHeight;
}

// Blocked replaces walkable, but walkable leaves a blocked tile blocked. Such a tile must be set
// to kNone before it can become walkable.
void TileOverrides::Set(int x, int y, Kind kind) {
    if (kind == kNone)
        m_Tiles.erase(Key(x, y));
    else if (kind == kBlocked || At(x, y) != kBlocked)
        m_Tiles[Key(x, y)] = kind;
}

TileOverrides::Kind TileOverrides::At(int x, int y) const {
    if (m_Tiles.empty()) return kNone;
    const auto it = m_Tiles.find(Key(x, y));
    return it == m_Tiles.end() ? kNone : it->second;
}

std::optional<int> TileMap::Step(int x, int y, int z, int direction, const TileOverrides* overrides) const {
    if (direction < 0 || direction > 7) return std::nullopt;
    const bool anyOverride = overrides && !overrides->Empty();
    // Off a walkable tile, the host answers the height it is left from by the tile's own floors.
    int from = z;
    // With climb 2, a walker at 4 on a walkable tile whose own floor is 5 leaves from 5 and can
    // enter a plain floor at 7, which 4 alone would not reach.
    if (anyOverride && overrides->At(x, y) == TileOverrides::kWalkable) {
        const int here = Reach(x, y, z);
        if (here != kNoHeight) from = here;
    }
    auto enter = [&](int tx, int ty) {
        // Contains keeps coordinates off the map out of the lookup: Key holds 16 bits of x, so -1
        // would read as 65535. It also means no override can open a tile outside the map.
        if (anyOverride && Contains(tx, ty)) {
            const TileOverrides::Kind k = overrides->At(tx, ty);
            if (k == TileOverrides::kBlocked) return kNoHeight;
            // The walker keeps its own height z here, not the adjusted one in from.
            if (k == TileOverrides::kWalkable) return z;
        }
        return Reach(tx, ty, from);
    };
    if (direction & 1) {
        // Odd directions are diagonal, and their corners are the directions on either side. Adding
        // 7 steps back by one without going negative: direction 7 has corners 0 and 6. The corners
        // only need to be enterable; their heights are not used.
        const int a = (direction + 1) & 7, b = (direction + 7) & 7;
        if (enter(x + kDirDx[a], y + kDirDy[a]) == kNoHeight) return std::nullopt;
        if (enter(x + kDirDx[b], y + kDirDy[b]) == kNoHeight) return std::nullopt;
    }
    const int to = enter(x + kDirDx[direction], y + kDirDy[direction]);
    if (to == kNoHeight) return std::nullopt;
    return to;
}

std::pair<int, int> TileMap::HeightRange() const {
    // Starts inverted, so lo stays above hi exactly when no tile has a floor.
    int lo = 127, hi = -127;
    for (const Tile& t : m_Tiles)
        if (t.FloorCount > 0) {
            lo = std::min<int>(lo, t.Floors[0]);
            hi = std::max<int>(hi, t.Floors[t.FloorCount - 1]);
        }
    if (lo > hi) return {0, 0};
    return {lo, hi};
}

}  // namespace maphost
