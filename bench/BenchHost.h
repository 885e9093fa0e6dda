// Generated maps and a host whose callbacks cost next to nothing, so that what a benchmark
// measures is the pathfinder. The callbacks are plain function pointers, so they answer from
// one "current map".
#ifndef VEXAL_BENCH_HOST_H
#define VEXAL_BENCH_HOST_H

#include <cstdint>
#include <vector>

#include "VexalPathfinder.h"

namespace vexalbench {

constexpr int32_t kMapSide = 2048;
constexpr int8_t kNoFloor = -128;
// Height of the upper floor of the two-floor map.
constexpr int8_t kDeckZ = 20;

enum class MapKind { Open, Random20, Random35, Rooms, Maze, TwoFloors };
const char* MapName(MapKind kind);
constexpr MapKind kAllMaps[] = {MapKind::Open,  MapKind::Random20, MapKind::Random35,
                                MapKind::Rooms, MapKind::Maze,     MapKind::TwoFloors};

struct Tile {
    int32_t X, Y;
};

// Up to two floors per tile; a tile with neither is a wall (it still has tile data).
struct BenchMap {
    MapKind Kind;
    std::vector<int8_t> Floor0, Floor1;  // indexed y * kMapSide + x
    Tile Start;                          // at z 0
    int8_t GoalZ = 0;                    // height of the FindPath targets
    bool SingleLayer = true;
    // Open map only: targets inside a closed ring of walls, one for each grid size.
    Tile WalledNear{0, 0}, WalledFar{0, 0};

    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * kMapSide + static_cast<size_t>(x); }
    bool Walkable0(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < kMapSide && y < kMapSide && Floor0[Index(x, y)] != kNoFloor;
    }
};

// Built on first use and kept for the process.
const BenchMap& GetMap(MapKind kind);

// Host calls made since the last reset.
struct HostCalls {
    uint64_t TileData = 0, SourceZ = 0, TargetZ = 0, Release = 0, Step = 0;
    uint64_t Total() const { return TileData + SourceZ + TargetZ + Release + Step; }
};
extern HostCalls g_Calls;

// Makes the map current and registers the four callbacks with the pathfinder.
void AttachHost(VexalPathfinderDll::IVexalPathfinderInterface& pf, const BenchMap& map);

// The walker that StepCallback moves: it accepts every turn and every step.
struct Walker {
    int32_t X = 0, Y = 0, Z = 0;
    uint8_t Facing = 0;
    uint32_t Steps = 0;
};
extern Walker g_Walker;

// A recording of host calls, so their cost alone can be measured by calling the same functions
// with the same arguments again. 8 bytes a call keeps long recordings affordable.
struct RecordedCall {
    uint32_t KindAndTile;  // kind << 28 | tile index
    int8_t A, B, C;        // SourceZ: fromZ; TargetZ: sourceZA, sourceZB, fromZ
    uint8_t D;             // SourceZ: direction; TargetZ: mainMove
};
class CallRecorder {
   public:
    // Records the calls of the next host calls until Stop; gives up past maxCalls.
    void Start(size_t maxCalls);
    void Stop();
    bool Complete() const { return !m_Overflow; }
    size_t Size() const { return m_Calls.size(); }
    // Makes the same calls again; returns a value to keep the work alive.
    int64_t Replay() const;
    void Add(const RecordedCall& c) {
        if (m_Calls.size() < m_Max) {
            m_Calls.push_back(c);
        } else {
            m_Overflow = true;
        }
    }

   private:
    std::vector<RecordedCall> m_Calls;
    size_t m_Max = 0;
    bool m_Overflow = false;
};
extern CallRecorder* g_Recorder;

}  // namespace vexalbench

#endif
