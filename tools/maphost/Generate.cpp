// Generated maps, octile shortest lengths and the scenarios made from them.
#include "Generate.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <queue>
#include <stdexcept>

namespace maphost {

namespace {

struct Random {
    uint64_t State;
    uint64_t Next() {
        uint64_t z = (State += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }  // [0, 1)
};

// Walls on every pitch-th row and column: cells of pitch - 1 tiles between them.
void Grid(TileMap& m, int pitch) {
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            if (x % pitch == 0 || y % pitch == 0) m.SetWall(x, y);
}

void Rooms(TileMap& m, Random& r) {
    constexpr int kPitch = 16;
    Grid(m, kPitch);
    // Whole rooms only (the map's edge may close one); the strip beyond them is wall.
    const int end = m.Width() / kPitch * kPitch;
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            if (x >= end || y >= end) m.SetWall(x, y);
    for (int wall = kPitch; wall < end; wall += kPitch)
        for (int room = 0; room < end; room += kPitch) {
            const int across = room + 2 + r.Below(kPitch - 4), along = room + 2 + r.Below(kPitch - 4);
            m.SetFloor(wall, across, 0), m.SetFloor(wall, across + 1, 0);
            m.SetFloor(along, wall, 0), m.SetFloor(along + 1, wall, 0);
        }
}

void Maze(TileMap& m, Random& r) {
    constexpr int kPitch = 4, kExtraOpenPercent = 30;
    Grid(m, kPitch);
    const int cells = (m.Width() - 1) / kPitch;  // whole cells only; the strip beyond them is wall
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            if (x > cells * kPitch || y > cells * kPitch) m.SetWall(x, y);
    std::vector<int> parent(static_cast<size_t>(cells) * static_cast<size_t>(cells));
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int c) {
        while (parent[static_cast<size_t>(c)] != c)
            c = parent[static_cast<size_t>(c)] = parent[static_cast<size_t>(parent[static_cast<size_t>(c)])];
        return c;
    };
    // Edge e joins cell e / 2 to its neighbour along x (even) or along y (odd).
    std::vector<int> edges(parent.size() * 2);
    std::iota(edges.begin(), edges.end(), 0);
    for (size_t i = edges.size(); i > 1; --i) std::swap(edges[i - 1], edges[static_cast<size_t>(r.Below(int(i)))]);
    for (int e : edges) {
        const int cx = (e / 2) % cells, cy = (e / 2) / cells;
        const bool alongX = e % 2 == 0;
        if ((alongX && cx + 1 >= cells) || (!alongX && cy + 1 >= cells)) continue;
        const int a = root(cy * cells + cx), b = root((cy + !alongX) * cells + cx + alongX);
        if (a != b)
            parent[static_cast<size_t>(a)] = b;
        else if (r.Below(100) >= kExtraOpenPercent)
            continue;
        for (int k = 1; k < kPitch; ++k) {
            if (alongX)
                m.SetFloor((cx + 1) * kPitch, cy * kPitch + k, 0);
            else
                m.SetFloor(cx * kPitch + k, (cy + 1) * kPitch, 0);
        }
    }
}

void RandomWalls(TileMap& m, Random& r) {
    const int side = m.Width();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (r.Below(100) < 20) m.SetWall(x, y);
    // One long wall per 64 x 64 tiles, each with a gap of two in its middle.
    const int walls = std::max(1, side * side / 4096);
    for (int i = 0; i < walls; ++i) {
        const int x = r.Below(side), y = r.Below(side), len = 20 + r.Below(61), gap = len / 2;
        const bool across = i % 2 == 0;
        for (int k = 0; k < len; ++k) {
            const int wx = across ? x + k : x, wy = across ? y : y + k;
            if (k != gap && k != gap + 1 && m.Contains(wx, wy)) m.SetWall(wx, wy);
        }
    }
}

constexpr double kSqrt2 = 1.4142135623730951;

}  // namespace

const char* KindName(MapKind kind) {
    switch (kind) {
        case MapKind::Rooms:
            return "rooms";
        case MapKind::Maze:
            return "maze";
        case MapKind::Random:
            return "random";
        case MapKind::Open:
            return "open";
    }
    return "?";
}

std::optional<MapKind> KindNamed(const std::string& name) {
    for (MapKind k : kMapKinds)
        if (name == KindName(k)) return k;
    return std::nullopt;
}

TileMap GenerateMap(MapKind kind, int side, uint64_t seed) {
    if (side < kMinGeneratedSide || side > kMaxGeneratedSide)
        throw std::invalid_argument("a generated map is " + std::to_string(kMinGeneratedSide) + " to " +
                                    std::to_string(kMaxGeneratedSide) + " tiles a side");
    TileMap m(side, side);
    m.format = MapFormat::Octile;  // the format holds all of it
    Random r{seed ^ (0x5eed0000ull + static_cast<uint64_t>(kind))};
    switch (kind) {
        case MapKind::Rooms:
            Rooms(m, r);
            break;
        case MapKind::Maze:
            Maze(m, r);
            break;
        case MapKind::Random:
            RandomWalls(m, r);
            break;
        case MapKind::Open:
            break;
    }
    return m;
}

OctileDistances::OctileDistances(const TileMap& map, const Point& start, double maxLength) : m_Map(map) {
    const size_t tiles = map.Tiles().size();
    m_First.resize(tiles + 1);
    for (size_t i = 0; i < tiles; ++i) m_First[i + 1] = m_First[i] + map.Tiles()[i].FloorCount;
    m_Length.assign(m_First.back(), INFINITY);
    m_Steps.assign(m_First.back(), -1);
    auto node = [&](int x, int y, int z) -> std::optional<size_t> {
        const size_t i = map.Index(x, y);
        const Tile& t = map.Tiles()[i];
        for (int k = 0; k < t.FloorCount; ++k)
            if (t.Floors[k] == z) return m_First[i] + static_cast<size_t>(k);
        return std::nullopt;
    };
    if (!map.Contains(start.X, start.Y)) return;
    const std::optional<size_t> first = node(start.X, start.Y, start.Z);
    if (!first) return;
    using Item = std::pair<double, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    m_Length[*first] = 0;
    m_Steps[*first] = 0;
    open.push({0, *first});
    std::vector<bool> listed(tiles);
    const size_t width = static_cast<size_t>(map.Width());
    while (!open.empty()) {
        const auto [length, n] = open.top();
        open.pop();
        if (length > m_Length[n]) continue;
        const size_t tile =
            static_cast<size_t>(std::upper_bound(m_First.begin(), m_First.end(), n) - m_First.begin()) - 1;
        if (!listed[tile]) listed[tile] = true, m_Order.push_back(tile);
        const int x = static_cast<int>(tile % width), y = static_cast<int>(tile / width);
        const int z = map.Tiles()[tile].Floors[n - m_First[tile]];
        for (int d = 0; d < 8; ++d) {
            const std::optional<int> to = map.Step(x, y, z, d);
            if (!to) continue;
            const std::optional<size_t> next = node(x + kDirDx[d], y + kDirDy[d], *to);
            const double l = length + (d & 1 ? kSqrt2 : 1.0);
            if (!next || l >= m_Length[*next] || l > maxLength) continue;
            m_Length[*next] = l;
            m_Steps[*next] = m_Steps[n] + 1;
            open.push({l, *next});
        }
    }
}

double OctileDistances::Length(int x, int y) const {
    if (!m_Map.Contains(x, y)) return INFINITY;
    const size_t i = m_Map.Index(x, y);
    double best = INFINITY;
    for (size_t n = m_First[i]; n < m_First[i + 1]; ++n) best = std::min(best, m_Length[n]);
    return best;
}

double OctileDistances::Length(const Point& p) const {
    if (!m_Map.Contains(p.X, p.Y)) return INFINITY;
    const size_t i = m_Map.Index(p.X, p.Y);
    for (size_t n = m_First[i]; n < m_First[i + 1]; ++n)
        if (m_Map.Tiles()[i].Floors[n - m_First[i]] == p.Z) return m_Length[n];
    return INFINITY;
}

int OctileDistances::Steps(int x, int y) const {
    if (!m_Map.Contains(x, y)) return -1;
    const size_t i = m_Map.Index(x, y);
    double best = INFINITY;
    int steps = -1;
    for (size_t n = m_First[i]; n < m_First[i + 1]; ++n)
        if (m_Length[n] < best) best = m_Length[n], steps = m_Steps[n];
    return steps;
}

std::vector<Scenario> GenerateScenarios(const TileMap& map, const std::string& mapName, int count, uint64_t seed) {
    constexpr int kGoalsPerStart = 8;
    // A path of more than 999 points is refused (-4); at this length no goal is farther than 1000
    // tiles on an axis either (-3).
    constexpr double kLongest = 900;
    std::vector<size_t> floors;
    for (size_t i = 0; i < map.Tiles().size(); ++i)
        if (map.Tiles()[i].IsPassable()) floors.push_back(i);
    Random r{seed ^ 0x5ce7a110ull};
    const size_t width = static_cast<size_t>(map.Width());
    std::vector<Scenario> out;
    int failures = 0;
    while (static_cast<int>(out.size()) < count) {
        if (floors.empty() || failures > 1000)
            throw std::invalid_argument("the map has no two floors joined by a step for a scenario");
        const size_t s = floors[static_cast<size_t>(r.Below(static_cast<int>(floors.size())))];
        const Point start{static_cast<int>(s % width), static_cast<int>(s / width), map.Tiles()[s].Floors[0]};
        const OctileDistances d(map, start, kLongest);
        // Goals: every tile but the start whose lowest floor, where bench searches to, is reached.
        std::vector<std::pair<double, size_t>> goals;
        for (size_t g : d.Order()) {
            const Point goal{static_cast<int>(g % width), static_cast<int>(g / width), map.Tiles()[g].Floors[0]};
            const double length = d.Length(goal);
            if (g != s && std::isfinite(length)) goals.push_back({length, g});
        }
        if (goals.empty()) {
            ++failures;
            continue;
        }
        std::sort(goals.begin(), goals.end());
        const double farthest = goals.back().first;
        for (int k = 0; k < kGoalsPerStart && static_cast<int>(out.size()) < count; ++k) {
            // Evenly over log(length) from below the nearest to the farthest, then the first goal at
            // least that far.
            const double low = std::log(0.75);
            const double want = std::exp(low + r.Unit() * (std::log(std::max(farthest, 1.0)) - low));
            const auto at = std::lower_bound(goals.begin(), goals.end(), std::pair{want, size_t{0}});
            const auto [length, g] = at == goals.end() ? goals.back() : *at;
            Scenario sc;
            sc.MapName = mapName;
            sc.MapWidth = map.Width(), sc.MapHeight = map.Height();
            sc.Start = {start.X, start.Y, 0};
            sc.Goal = {static_cast<int>(g % width), static_cast<int>(g / width), 0};
            sc.Optimal = length;
            sc.Decimals = 8;
            sc.Bucket = static_cast<int>(sc.Optimal / 4);
            sc.Line = static_cast<int>(out.size()) + 2;
            out.push_back(sc);
        }
    }
    return out;
}

void WriteScenarios(std::ostream& out, const std::vector<Scenario>& scenarios) {
    out << "version 1\n";
    for (const Scenario& s : scenarios) {
        char line[64];
        std::snprintf(line, sizeof line, "%.8f", s.Optimal);
        out << s.Bucket << '\t' << s.MapName << '\t' << s.MapWidth << '\t' << s.MapHeight << '\t' << s.Start.X << '\t'
            << s.Start.Y << '\t' << s.Goal.X << '\t' << s.Goal.Y << '\t' << line << '\n';
    }
}

}  // namespace maphost
