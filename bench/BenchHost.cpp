// The benchmark maps, generated once each, and the host callbacks that answer from them.
#include "BenchHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <numeric>

namespace vexalbench {

using VexalPathfinderDll::TileData;

HostCalls g_Calls;
Walker g_Walker;
CallRecorder* g_Recorder = nullptr;

namespace {

// Largest height difference, up or down, that one step bridges: the ramp's rise of 2 passes, the
// deck's 20 above the ground does not.
constexpr int32_t kClimb = 3;
constexpr int32_t kOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// Fits the top four bits of KindAndTile. Tile indices stay below 2048 * 2048 = 2^22, so they leave
// those bits free.
enum CallKind : uint32_t { kTileCall = 1, kSourceCall, kTargetCall, kReleaseCall };

// One object per tile, so SourceZ can tell the tile from the object alone.
class BenchTile final : public TileData {
    VEXAL_PF_IMPLEMENT_SLOT0(BenchTile)
    void Release() override;
};

// The vector is never resized after its first use, which keeps the tile addresses handed to the
// pathfinder valid and lets TileOf subtract pointers.
std::vector<BenchTile>& Tiles() {
    static std::vector<BenchTile> tiles(static_cast<size_t>(kMapSide) * kMapSide);
    return tiles;
}
BenchTile* s_Tiles = nullptr;
const BenchMap* s_Map = nullptr;

inline uint32_t TileOf(const TileData* t) { return static_cast<uint32_t>(static_cast<const BenchTile*>(t) - s_Tiles); }

// Callers must have checked g_Recorder. Heights are cut to 8 bits, so they must lie in -128 to
// 127; kind 2 and tile 5 pack to 0x20000005.
inline void Record(uint32_t kind, uint32_t tile, int32_t a = 0, int32_t b = 0, int32_t c = 0, uint32_t d = 0) {
    g_Recorder->Add(RecordedCall{kind << 28 | tile, static_cast<int8_t>(a), static_cast<int8_t>(b),
                                 static_cast<int8_t>(c), static_cast<uint8_t>(d)});
}

// The floor of tile i within climbing reach of z, the nearer one when both are; -128 when none.
inline int32_t ReachableFloor(size_t i, int32_t z) {
    const int32_t a = s_Map->Floor0[i], b = s_Map->Floor1[i];
    // A missing floor counts as 1000 away, out of reach. Without this, its marker -128 would
    // itself pass for a height near a z of -126.
    const int32_t da = a == kNoFloor ? 1000 : std::abs(a - z), db = b == kNoFloor ? 1000 : std::abs(b - z);
    if (da <= db) return da <= kClimb ? a : kNoFloor;
    return db <= kClimb ? b : kNoFloor;
}

TileData* OnTileData(int32_t x, int32_t y) {
    ++g_Calls.TileData;
    // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends. Off-map calls are
    // counted but not recorded.
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(kMapSide) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(kMapSide))
        return nullptr;
    const uint32_t tile = static_cast<uint32_t>(y) * kMapSide + static_cast<uint32_t>(x);
    if (g_Recorder) Record(kTileCall, tile);
    return &s_Tiles[tile];
}

void OnSourceZ(TileData* from, int32_t* sourceZA, int32_t*, int32_t fromZ, int32_t direction) {
    ++g_Calls.SourceZ;
    const uint32_t tile = TileOf(from);
    if (g_Recorder) Record(kSourceCall, tile, fromZ, 0, 0, static_cast<uint32_t>(direction));
    const int32_t floor = ReachableFloor(tile, fromZ);
    // Without a reachable floor the caller's value stays as it was; the second output is not
    // written in either case.
    if (floor != kNoFloor) *sourceZA = floor;
}

int32_t OnTargetZ(TileData* to, int32_t sourceZA, int32_t sourceZB, int32_t, int32_t, int8_t fromZ, uint8_t mainMove) {
    ++g_Calls.TargetZ;
    const uint32_t tile = TileOf(to);
    if (g_Recorder) Record(kTargetCall, tile, sourceZA, sourceZB, fromZ, mainMove);
    // Climbing starts from sourceZA, and from sourceZB only when sourceZA is the no-floor marker.
    return ReachableFloor(tile, sourceZA != kNoFloor ? sourceZA : sourceZB);
}

// A turn changes only Facing; a step moves the walker and leaves Facing alone. Both are counted in
// g_Calls but not recorded, so Replay leaves the walker untouched.
uint8_t OnStep(uint8_t, int32_t direction, uint8_t turnOnly) {
    ++g_Calls.Step;
    Walker& w = g_Walker;
    if (turnOnly) {
        w.Facing = static_cast<uint8_t>(direction);
        return 1;
    }
    w.X += kOffsets[direction & 7][0];
    w.Y += kOffsets[direction & 7][1];
    // The test must come before Index, which has no bounds check. A walker off the map, or with no
    // floor in reach, keeps its Z.
    if (w.X >= 0 && w.Y >= 0 && w.X < kMapSide && w.Y < kMapSide) {
        const int32_t floor = ReachableFloor(s_Map->Index(w.X, w.Y), w.Z);
        if (floor != kNoFloor) w.Z = floor;
    }
    ++w.Steps;
    return 1;
}

void BenchTile::Release() {
    ++g_Calls.Release;
    if (g_Recorder) Record(kReleaseCall, TileOf(this));
}

// splitmix64: the same maps on every machine and standard library.
struct Random {
    uint64_t State;
    uint64_t Next() {
        uint64_t z = (State += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

void Fill(BenchMap& m, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int8_t z) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) m.Floor0[m.Index(x, y)] = z;
}

void RandomObstacles(BenchMap& m, uint32_t percent, uint64_t seed) {
    Random r{seed};
    for (int8_t& f : m.Floor0) f = r.Below(100) < percent ? kNoFloor : 0;
}

// Rooms of 15 x 15 tiles behind one-tile walls, a two-tile door at a random place in every wall.
void Rooms(BenchMap& m) {
    constexpr int32_t kPitch = 16;
    Random r{16};
    for (int32_t y = 0; y < kMapSide; ++y)
        for (int32_t x = 0; x < kMapSide; ++x) m.Floor0[m.Index(x, y)] = (x % kPitch && y % kPitch) ? 0 : kNoFloor;
    for (int32_t wall = kPitch; wall < kMapSide; wall += kPitch) {
        for (int32_t room = 0; room < kMapSide; room += kPitch) {
            // Draws 0 to 11, so the door starts 2 to 13 tiles past the crossing wall and its
            // second tile lies at 14 at most, clear of the next wall at 16.
            const int32_t door = room + 2 + static_cast<int32_t>(r.Below(kPitch - 4));
            m.Floor0[m.Index(wall, door)] = m.Floor0[m.Index(wall, door + 1)] = 0;  // in a wall along y
            const int32_t door2 = room + 2 + static_cast<int32_t>(r.Below(kPitch - 4));
            m.Floor0[m.Index(door2, wall)] = m.Floor0[m.Index(door2 + 1, wall)] = 0;  // in a wall along x
        }
    }
}

// A random spanning-tree maze of 3-tile corridors, then a share of the remaining walls opened
// so that far targets stay within the 999 points a path may have.
void Maze(BenchMap& m, uint32_t extraOpenPercent) {
    constexpr int32_t kPitch = 4, kCells = kMapSide / kPitch;
    for (int32_t y = 0; y < kMapSide; ++y)
        for (int32_t x = 0; x < kMapSide; ++x) m.Floor0[m.Index(x, y)] = (x % kPitch && y % kPitch) ? 0 : kNoFloor;
    std::vector<uint32_t> parent(static_cast<size_t>(kCells) * kCells);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    };
    // Edge e: cell e / 2, towards x + 1 (even) or y + 1 (odd).
    std::vector<uint32_t> edges(parent.size() * 2);
    std::iota(edges.begin(), edges.end(), 0u);
    Random r{0x3a2e};
    // Shuffles with Random::Below; the order std::shuffle gives for the same generator can differ
    // between standard libraries, which would change the maze.
    for (size_t i = edges.size() - 1; i > 0; --i) std::swap(edges[i], edges[r.Below(static_cast<uint32_t>(i + 1))]);
    for (uint32_t e : edges) {
        const int32_t cx = static_cast<int32_t>((e / 2) % kCells), cy = static_cast<int32_t>((e / 2) / kCells);
        const bool alongX = (e & 1) == 0;
        if ((alongX && cx + 1 >= kCells) || (!alongX && cy + 1 >= kCells)) continue;
        const uint32_t a = root(static_cast<uint32_t>(cy * kCells + cx));
        const uint32_t b = root(static_cast<uint32_t>((cy + !alongX) * kCells + cx + alongX));
        // Cells in different groups are joined without a draw, which makes every cell reachable in
        // the end. Only a wall between cells already connected draws a number, and about
        // extraOpenPercent of those open.
        const bool join = a != b;
        if (join) parent[a] = b;
        if (!join && r.Below(100) >= extraOpenPercent) continue;
        // Opens the wall's three tiles between the corner posts: for cell (0, 0) along x that is x
        // 4, y 1 to 3.
        for (int32_t k = 1; k < kPitch; ++k) {
            if (alongX) {
                m.Floor0[m.Index((cx + 1) * kPitch, cy * kPitch + k)] = 0;
            } else {
                m.Floor0[m.Index(cx * kPitch + k, (cy + 1) * kPitch)] = 0;
            }
        }
    }
}

// Ground with 35 % obstacles under an open deck at z 20; every 64 tiles a ten-tile ramp climbs
// from the ground to the deck in steps of 2.
void TwoFloors(BenchMap& m) {
    RandomObstacles(m, 35, 0x2f100);
    constexpr int32_t kPitch = 64, kRampX = 8, kRampY = 8, kRampLength = 10;
    std::fill(m.Floor1.begin(), m.Floor1.end(), kDeckZ);
    for (int32_t by = 0; by < kMapSide; by += kPitch) {
        for (int32_t bx = 0; bx < kMapSide; bx += kPitch) {
            const int32_t x = bx + kRampX;
            // Clears obstacles around the ramp so that its foot can be reached. It must run before
            // the loop below, as it would level the ramp to 0.
            Fill(m, x - 2, by + kRampY - 2, x + 2, by + kRampY + kRampLength + 1, 0);
            for (int32_t k = 0; k < kRampLength; ++k) {
                const size_t i = m.Index(x, by + kRampY + k);
                // Rises 2, 4 and so on up to 20 for k = 9, which equals kDeckZ, so the last ramp
                // tile meets the deck at its own height.
                m.Floor0[i] = static_cast<int8_t>(2 * (k + 1));
                m.Floor1[i] = kNoFloor;
            }
        }
    }
}

// Turns the outline of a 5 x 5 square into wall and leaves the 3 x 3 inside as it was. t must be
// at least two tiles from the map's edge.
void WallIn(BenchMap& m, Tile t) {
    for (int32_t d = -2; d <= 2; ++d) {
        m.Floor0[m.Index(t.X + d, t.Y - 2)] = m.Floor0[m.Index(t.X + d, t.Y + 2)] = kNoFloor;
        m.Floor0[m.Index(t.X - 2, t.Y + d)] = m.Floor0[m.Index(t.X + 2, t.Y + d)] = kNoFloor;
    }
}

std::unique_ptr<BenchMap> Build(MapKind kind) {
    auto m = std::make_unique<BenchMap>();
    m->Kind = kind;
    const size_t area = static_cast<size_t>(kMapSide) * kMapSide;
    m->Floor0.assign(area, 0);
    m->Floor1.assign(area, kNoFloor);
    // Inside a room and a maze corridor, two tiles from the foot of a ramp.
    m->Start = Tile{1030, 1030};
    switch (kind) {
        case MapKind::Open:
            // The larger axis picks the search window: 200 tiles stays within the 300 limit of the
            // small one, 700 needs the large one.
            m->WalledNear = Tile{m->Start.X - 200, m->Start.Y - 100};
            m->WalledFar = Tile{m->Start.X - 700, m->Start.Y - 300};
            WallIn(*m, m->WalledNear);
            WallIn(*m, m->WalledFar);
            break;
        case MapKind::Random20:
            RandomObstacles(*m, 20, 20);
            break;
        case MapKind::Random35:
            RandomObstacles(*m, 35, 35);
            break;
        case MapKind::Rooms:
            Rooms(*m);
            break;
        case MapKind::Maze:
            Maze(*m, 40);
            break;
        case MapKind::TwoFloors:
            TwoFloors(*m);
            m->GoalZ = kDeckZ;
            m->SingleLayer = false;
            break;
    }
    // Random obstacles may have covered the start. Rooms and mazes are open there already: 1030 is
    // 6 past a multiple of 16 and 2 past a multiple of 4.
    if (kind != MapKind::Rooms && kind != MapKind::Maze) {
        Fill(*m, m->Start.X - 1, m->Start.Y - 1, m->Start.X + 1, m->Start.Y + 1, 0);
    }
    return m;
}

}  // namespace

const char* MapName(MapKind kind) {
    switch (kind) {
        case MapKind::Open:
            return "open";
        case MapKind::Random20:
            return "random20";
        case MapKind::Random35:
            return "random35";
        case MapKind::Rooms:
            return "rooms";
        case MapKind::Maze:
            return "maze";
        case MapKind::TwoFloors:
            return "twofloors";
    }
    return "?";
}

const BenchMap& GetMap(MapKind kind) {
    // One slot per MapKind, indexed by its value, so a new kind needs a larger array. The maps sit
    // behind pointers and keep their address.
    static std::unique_ptr<BenchMap> maps[6];
    std::unique_ptr<BenchMap>& m = maps[static_cast<int>(kind)];
    if (!m) m = Build(kind);
    return *m;
}

// Keeps only the map's address, so the map must outlive its use by the callbacks. Attaching
// another map redirects every callback, whichever pathfinder calls it.
void AttachHost(VexalPathfinderDll::IVexalPathfinderInterface& pf, const BenchMap& map) {
    s_Tiles = Tiles().data();
    s_Map = &map;
    pf.SetTileDataCallback(OnTileData);
    pf.SetSourceZCallback(OnSourceZ);
    pf.SetTargetZCallback(OnTargetZ);
    pf.SetStepCallback(OnStep);
}

// Reserves the full length up front so that no recorded call pays for moving the vector. The
// recorder must stay alive until Stop, since the callbacks reach it through g_Recorder.
void CallRecorder::Start(size_t maxCalls) {
    m_Calls.clear();
    m_Calls.reserve(maxCalls);
    m_Max = maxCalls;
    m_Overflow = false;
    g_Recorder = this;
}

void CallRecorder::Stop() { g_Recorder = nullptr; }

// Call it after Stop: while recording, the callbacks would append to the list being walked. The
// map recorded from must still be attached, and the replayed calls add to g_Calls again.
int64_t CallRecorder::Replay() const {
    // Through opaque pointers, as the pathfinder calls them, so nothing is inlined.
    VexalPathfinderDll::TileDataCallback tileData = OnTileData;
    VexalPathfinderDll::SourceZCallback sourceZ = OnSourceZ;
    VexalPathfinderDll::TargetZCallback targetZ = OnTargetZ;
    benchmark::DoNotOptimize(tileData);
    benchmark::DoNotOptimize(sourceZ);
    benchmark::DoNotOptimize(targetZ);
    int64_t sink = 0;
    for (const RecordedCall& c : m_Calls) {
        const uint32_t tile = c.KindAndTile & 0x0fffffffu;
        switch (c.KindAndTile >> 28) {
            case kTileCall:
                sink +=
                    tileData(static_cast<int32_t>(tile % kMapSide), static_cast<int32_t>(tile / kMapSide)) != nullptr;
                break;
            case kSourceCall: {
                int32_t za = kNoFloor, zb = c.A;
                sourceZ(&s_Tiles[tile], &za, &zb, c.A, c.D);
                sink += za;
                break;
            }
            case kTargetCall:
                sink += targetZ(&s_Tiles[tile], c.A, c.B, static_cast<int32_t>(tile % kMapSide),
                                static_cast<int32_t>(tile / kMapSide), c.C, c.D);
                break;
            case kReleaseCall: {
                TileData* t = &s_Tiles[tile];
                benchmark::DoNotOptimize(t);
                t->Release();
                break;
            }
            default:
                break;
        }
    }
    return sink;
}

}  // namespace vexalbench
