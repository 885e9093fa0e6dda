// Answers the pathfinder's four host callbacks from a TileMap, and plays the walker that the
// automatic walk's step requests move.
//
// The callbacks are plain function pointers without a user pointer, so they answer from one
// process-wide *current* host, which Attach sets. Hence: one current host at a time, used from
// the thread that calls the pathfinder. Destroying the current host detaches it; the callbacks
// then answer "no data" and refuse every request.
//
// The callbacks allocate nothing: each tile's TileData object is made once, in the constructor,
// and handed out again for every search. The pathfinder's Release only counts.
#ifndef VEXAL_MAPHOST_MAPHOST_H
#define VEXAL_MAPHOST_MAPHOST_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "TileMap.h"
#include "VexalPathfinder.h"

namespace maphost {

class MapHost;

// The host's object for one tile. It lives in the host's array; the pathfinder only releases it.
class TileHandle final : public VexalPathfinderDll::TileData {
    VEXAL_PF_IMPLEMENT_SLOT0(TileHandle)
    TileHandle(MapHost* host, const Tile* tile) : m_Host(host), m_Tile(tile) {}
    void Release() override;
    const Tile& Get() const { return *m_Tile; }

   private:
    MapHost* m_Host;
    const Tile* m_Tile;
};

class MapHost {
   public:
    // The map must outlive the host. Tile edits are seen at once; the map's size is fixed.
    explicit MapHost(const TileMap& map);
    ~MapHost();
    MapHost(const MapHost&) = delete;
    MapHost& operator=(const MapHost&) = delete;

    // Registers the four callbacks with pf and makes this the current host.
    void Attach(VexalPathfinderDll::IVexalPathfinderInterface* pf);
    static MapHost* Current();
    const TileMap& Map() const { return m_Map; }

    struct Walker {
        int X = 0, Y = 0, Z = 0;
        uint8_t Facing = 0;
    };
    struct StepRequest {
        uint8_t StepFlag;
        int Direction;
        bool TurnOnly;
        bool Accepted;
        Walker Before, After;
    };
    // The walker StepCallback moves: an accepted turn sets Facing, an accepted step moves it by
    // the map's height rule. A step the map (as the overrides make it) does not allow is refused.
    Walker walker;
    // The host's own overrides, which its walker obeys as the search does: it cannot step onto a
    // blocked tile and can onto a walkable one. Null: none. Must outlive the walk.
    const TileOverrides* overrides = nullptr;
    // While *halt is true, the host answers every tile as without data and every move as
    // impossible, so that a search in progress ends at once (its answer is then worthless:
    // counters.Halted tells). Null: never.
    const std::atomic<bool>* halt = nullptr;
    // Optional veto over requests the walker could carry out (false: refuse).
    std::function<bool(uint8_t stepFlag, int direction, bool turnOnly)> accept;
    // Called after every request, carried out or refused.
    std::function<void(const StepRequest&)> onStep;
    // Called on every SourceZCallback with the tile left and the height it is left from.
    std::function<void(int x, int y, int fromZ)> onSource;
    // Called on every TileDataCallback with the tile asked about, on the map or not: what a
    // search touched.
    std::function<void(int x, int y)> onTileData;
    // When set, every callback and every Release folds what it was asked and what it answered
    // into *trace, so that two searches can be compared call for call by one number.
    uint64_t* trace = nullptr;

    struct Counters {
        uint64_t TileRequests = 0;  // TileDataCallback calls
        uint64_t HandedOut = 0;     // of them answered with an object
        uint64_t Releases = 0;
        uint64_t SourceCalls = 0;
        uint64_t TargetCalls = 0;
        uint64_t StepCalls = 0;
        uint64_t Halted = 0;  // callbacks answered "no" because of halt
        // The map's callbacks: what a query costs the host.
        uint64_t MapCalls() const { return TileRequests + SourceCalls + TargetCalls; }
        // What was counted after `earlier`, a copy taken before.
        Counters Since(const Counters& earlier) const {
            return Counters{TileRequests - earlier.TileRequests,
                            HandedOut - earlier.HandedOut,
                            Releases - earlier.Releases,
                            SourceCalls - earlier.SourceCalls,
                            TargetCalls - earlier.TargetCalls,
                            StepCalls - earlier.StepCalls,
                            Halted - earlier.Halted};
        }
    } counters;

   private:
    friend class TileHandle;
    size_t IndexOf(const VexalPathfinderDll::TileData* t) const {
        return static_cast<size_t>(static_cast<const TileHandle*>(t) - m_Handles.data());
    }
    template <class... Values>
    void Trace(Values... values) {
        if (trace)
            ((*trace = (*trace ^ static_cast<uint64_t>(values)) * 0x9e3779b97f4a7c15ull, *trace ^= *trace >> 29), ...);
    }
    bool Halting() {
        if (!halt || !halt->load(std::memory_order_relaxed)) return false;
        ++counters.Halted;
        return true;
    }
    static VexalPathfinderDll::TileData* OnTileData(int32_t x, int32_t y);
    static void OnSourceZ(VexalPathfinderDll::TileData* from, int32_t* sourceZA, int32_t* sourceZB, int32_t fromZ,
                          int32_t direction);
    static int32_t OnTargetZ(VexalPathfinderDll::TileData* to, int32_t sourceZA, int32_t sourceZB, int32_t toX,
                             int32_t toY, int8_t fromZ, uint8_t mainMove);
    static uint8_t OnStep(uint8_t stepFlag, int32_t direction, uint8_t turnOnly);

    const TileMap& m_Map;
    std::vector<TileHandle> m_Handles;
};

}  // namespace maphost

#endif
