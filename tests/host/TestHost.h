// A fake host for the pathfinder's tests: a small map drawn in ASCII, the four callbacks
// answering from it, a record of every call and Release, and checks that no TileData is
// released twice or used after its release.
//
// Map characters (one tile each; the map's top-left tile is at `origin`):
//   '.'  floor at z 0            '#'  wall: tile data, but nothing to stand on
//   ' '  no tile data at all     '1'..'9'  floor at z 2 * digit (stairs)
//   '='  bridge: a passage at z 0 under a deck at z 10
//   'U'  deck only, z 10         'S', 'T'  floor at z 0 (marked start, target)
// Tiles off the drawing are open floor at z 0 unless `outsideHasData` is false.
//
// Heights: a walker at fromZ leaves a tile through the floor nearest fromZ (SourceZ writes
// that floor to sourceZA, keeps sourceZB); it enters the neighbour's floor nearest sourceZA
// (or sourceZB when sourceZA is -128) within `climb`, else the move is impossible (-128).
#ifndef VEXAL_TEST_HOST_H
#define VEXAL_TEST_HOST_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VexalPathfinder.h"

namespace vexaltest {

enum class CallKind { Tile, Source, Target, Step, Release };

struct Call {
    CallKind Kind;
    int32_t X = 0, Y = 0;         // Tile: asked tile; Source/Target/Release: the object's tile
    int32_t A = 0, B = 0, C = 0;  // Source: zA, zB, fromZ in; Target: zA, zB, fromZ; Step: flag, dir, turnOnly
    int32_t D = 0;                // Source: direction; Target: mainMove
    int32_t Result = 0;           // Tile: 1 when data came back; Target: answer; Step: answer
    uint32_t Object = 0;          // id of the TileData involved (0: none)
    std::string ToString() const;
    bool operator==(const Call& o) const;
};

class HostTile;

class TestHost {
   public:
    explicit TestHost(const std::vector<std::string>& rows = {}, int32_t originX = 0, int32_t originY = 0);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Registers the four callbacks with the pathfinder and makes this host the current one.
    void Attach(VexalPathfinderDll::IVexalPathfinderInterface* pf);

    // Map editing.
    void SetFloors(int32_t x, int32_t y, std::vector<int8_t> floors);  // empty: a wall
    void SetNoData(int32_t x, int32_t y);
    std::vector<int8_t> Floors(int32_t x, int32_t y) const;
    bool HasData(int32_t x, int32_t y) const;
    bool outsideHasData = true;
    int32_t climb = 3;

    // Hooks: replace an answer; return nullopt-like by leaving the function empty.
    using TargetOverride =
        std::function<int32_t(int32_t toX, int32_t toY, int32_t zA, int32_t zB, int8_t fromZ, uint8_t mainMove)>;
    TargetOverride targetOverride;
    std::function<uint8_t(uint8_t stepFlag, int32_t direction, uint8_t turnOnly)> stepOverride;
    // Runs first in every callback and Release, with its kind: where a test makes calls of its
    // own from inside the pathfinder's.
    std::function<void(CallKind)> onCall;

    // The simulated walker StepCallback moves (accepted turns change facing, steps move it).
    struct Walker {
        int32_t X = 0, Y = 0, Z = 0;
        uint8_t Facing = 0;
    } walker;
    bool acceptSteps = true;

    // Records (off for searches too large to record).
    bool record = true;
    std::vector<Call> calls;
    void ClearCalls() { calls.clear(); }
    size_t Count(CallKind kind) const;
    std::vector<Call> Only(CallKind kind) const;
    // Objects handed out and not yet released.
    size_t Outstanding() const;
    // Objects handed out while this is set may stay out: the walk's own checks and a disabled
    // cache fetch tile data that nothing releases, by design.
    bool unreleasedByDesign = false;
    // Objects not yet released that were handed out without that allowance.
    size_t OutstandingUnexpected() const;
    size_t HandedOut() const { return m_Objects.size(); }
    // Faults seen: a second Release, or an object used after its Release.
    const std::vector<std::string>& Violations() const { return m_Violations; }
    // How often each object was released, by tile.
    std::map<std::pair<int32_t, int32_t>, int> ReleasesByTile() const;
    std::map<std::pair<int32_t, int32_t>, int> FetchesByTile() const;

    // The tile a walker reaches from (x, y, z) going in direction d, or -128 when it cannot:
    // what the callbacks answer, without recording.
    int32_t Reach(int32_t fromX, int32_t fromY, int32_t fromZ, int32_t toX, int32_t toY) const;

    static TestHost* Current() { return s_Current; }

   private:
    friend class HostTile;
    struct TileInfo {
        bool HasData = true;
        std::vector<int8_t> Floors;
    };
    const TileInfo* Find(int32_t x, int32_t y) const;
    int8_t NearestFloor(const std::vector<int8_t>& floors, int32_t z, bool* found) const;

    static VexalPathfinderDll::TileData* OnTileData(int32_t x, int32_t y);
    static void OnSourceZ(VexalPathfinderDll::TileData* from, int32_t* zA, int32_t* zB, int32_t fromZ,
                          int32_t direction);
    static int32_t OnTargetZ(VexalPathfinderDll::TileData* to, int32_t zA, int32_t zB, int32_t toX, int32_t toY,
                             int8_t fromZ, uint8_t mainMove);
    static uint8_t OnStep(uint8_t stepFlag, int32_t direction, uint8_t turnOnly);
    HostTile* Check(VexalPathfinderDll::TileData* object, const char* where);

    std::map<std::pair<int32_t, int32_t>, TileInfo> m_Tiles;
    std::vector<std::unique_ptr<HostTile>> m_Objects;
    std::vector<std::string> m_Violations;
    static TestHost* s_Current;
};

// The host's TileData: kept alive until the host goes, so a use after Release is seen, not a crash.
class HostTile final : public VexalPathfinderDll::TileData {
    VEXAL_PF_IMPLEMENT_SLOT0(HostTile)
    HostTile(TestHost* host, uint32_t id, int32_t x, int32_t y, bool mayStayOut)
        : m_Host(host), m_Id(id), m_X(x), m_Y(y), m_MayStayOut(mayStayOut) {}
    void Release() override;
    uint32_t Id() const { return m_Id; }
    int32_t X() const { return m_X; }
    int32_t Y() const { return m_Y; }
    int Releases() const { return m_Releases; }
    bool MayStayOut() const { return m_MayStayOut; }

   private:
    TestHost* m_Host;
    uint32_t m_Id;
    int32_t m_X, m_Y;
    bool m_MayStayOut;
    int m_Releases = 0;
};

// Direction offsets, as the pathfinder numbers them.
extern const int kDx[8];
extern const int kDy[8];

// A TargetZ answer that hashes the way in with `salt`: -128, heights past 8 bits and steps up
// and down among the usual answers. `smallHeights` also answers absolute heights 0 to 6.
TestHost::TargetOverride WildHeights(uint32_t salt, bool smallHeights);

}  // namespace vexaltest

#endif
