// The four host callbacks answered from a TileMap, and the walker that step requests move.
#include "MapHost.h"

namespace maphost {

namespace {
MapHost* g_Current = nullptr;
}

namespace {
// A trace record opens with its kind, so two callbacks given equal values still fold differently.
// Counting starts at 1 because folding a 0 into a trace that is still 0 would leave it at 0.
enum TraceKind : uint64_t { kTileCall = 1, kSourceCall, kTargetCall, kReleaseCall, kStepCall };
// All ones is a value no index into the handle array takes, so a null answer stays distinct from
// tile 0 in the trace.
constexpr uint64_t kNoHandle = ~uint64_t{0};
}  // namespace

// Nothing is freed here: the handle stays in the host's array, and the same pointer goes out again
// at the next request for its tile.
void TileHandle::Release() {
    ++m_Host->counters.Releases;
    m_Host->Trace(kReleaseCall, m_Host->IndexOf(this));
}

MapHost::MapHost(const TileMap& map) : m_Map(map) {
    m_Handles.reserve(map.Tiles().size());
    // Handle i points at tile i, which lets IndexOf turn a handle's address back into a tile index
    // by subtraction. The handles must keep their order and their place, because their raw
    // addresses are given out.
    for (const Tile& tile : map.Tiles()) m_Handles.emplace_back(this, &tile);
}

MapHost::~MapHost() {
    // Another host may have attached in the meantime, and that one has to stay current.
    if (g_Current == this) g_Current = nullptr;
}

void MapHost::Attach(VexalPathfinderDll::IVexalPathfinderInterface* pf) {
    g_Current = this;
    pf->SetTileDataCallback(&MapHost::OnTileData);
    pf->SetSourceZCallback(&MapHost::OnSourceZ);
    pf->SetTargetZCallback(&MapHost::OnTargetZ);
    pf->SetStepCallback(&MapHost::OnStep);
}

MapHost* MapHost::Current() { return g_Current; }

VexalPathfinderDll::TileData* MapHost::OnTileData(int32_t x, int32_t y) {
    MapHost* host = g_Current;
    if (!host) return nullptr;
    ++host->counters.TileRequests;
    if (host->onTileData) host->onTileData(x, y);
    VexalPathfinderDll::TileData* answer = nullptr;
    // Halting runs first and counts the refusal as it answers; Contains must come before Index,
    // which checks no bounds.
    if (!host->Halting() && host->m_Map.Contains(x, y)) {
        const size_t i = host->m_Map.Index(x, y);
        if (host->m_Map.Tiles()[i].HasData) {
            ++host->counters.HandedOut;
            answer = &host->m_Handles[i];
        }
    }
    host->Trace(kTileCall, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                answer ? host->IndexOf(answer) : kNoHandle);
    return answer;
}

// The walker leaves through the floor it stands on (the one nearest fromZ), which TargetZ then
// climbs from; off any floor, sourceZA stays -128 and TargetZ climbs from fromZ.
void MapHost::OnSourceZ(VexalPathfinderDll::TileData* from, int32_t* sourceZA, int32_t* sourceZB, int32_t fromZ,
                        int32_t direction) {
    MapHost* host = g_Current;
    if (!host || !from) return;
    ++host->counters.SourceCalls;
    const Tile& tile = static_cast<TileHandle*>(from)->Get();
    if (host->onSource) {
        // Undoes Index, where i = y * w + x: with w = 10, tile 37 is x 7, y 3.
        const size_t i = host->IndexOf(from);
        const size_t w = static_cast<size_t>(host->m_Map.Width());
        host->onSource(static_cast<int>(i % w), static_cast<int>(i / w), fromZ);
    }
    // Folded before the answer is written, so the trace holds the heights as they came in; the
    // resulting sourceZA is folded after them.
    host->Trace(kSourceCall, host->IndexOf(from), static_cast<uint32_t>(*sourceZA), static_cast<uint32_t>(*sourceZB),
                static_cast<uint32_t>(fromZ), static_cast<uint32_t>(direction));
    const int floor = TileMap::Reach(tile, fromZ, host->m_Map.climb);
    if (floor != kNoHeight) *sourceZA = floor;
    host->Trace(static_cast<uint32_t>(*sourceZA));
}

int32_t MapHost::OnTargetZ(VexalPathfinderDll::TileData* to, int32_t sourceZA, int32_t sourceZB, int32_t toX,
                           int32_t toY, int8_t fromZ, uint8_t mainMove) {
    MapHost* host = g_Current;
    if (!host || !to) return kNoHeight;
    ++host->counters.TargetCalls;
    // sourceZB matters only when sourceZA holds no height: -128 and 4 climb from 4, while 6 and 4
    // climb from 6.
    const int from = sourceZA != kNoHeight ? sourceZA : sourceZB;
    const int32_t reached =
        host->Halting() ? kNoHeight : TileMap::Reach(static_cast<TileHandle*>(to)->Get(), from, host->m_Map.climb);
    host->Trace(kTargetCall, host->IndexOf(to), static_cast<uint32_t>(sourceZA), static_cast<uint32_t>(sourceZB),
                static_cast<uint32_t>(toX), static_cast<uint32_t>(toY), static_cast<uint8_t>(fromZ), mainMove,
                static_cast<uint32_t>(reached));
    return reached;
}

uint8_t MapHost::OnStep(uint8_t stepFlag, int32_t direction, uint8_t turnOnly) {
    MapHost* host = g_Current;
    if (!host) return 0;
    ++host->counters.StepCalls;
    // Before and After both start as copies of the walker, so Before keeps the old position while
    // the walker moves. A direction outside 0 to 7 skips the block below but is still counted,
    // traced and reported as refused.
    StepRequest req{stepFlag, direction, turnOnly != 0, false, host->walker, host->walker};
    Walker& w = host->walker;
    if (direction >= 0 && direction <= 7) {
        std::optional<int> z;
        if (!req.TurnOnly) z = host->m_Map.Step(w.X, w.Y, w.Z, direction, host->overrides);
        const bool possible = req.TurnOnly || z.has_value();
        // The veto is asked only about requests the map allows. Past this test a real step has a
        // value in z, which the dereference below relies on.
        if (possible && (!host->accept || host->accept(stepFlag, direction, req.TurnOnly))) {
            req.Accepted = true;
            w.Facing = static_cast<uint8_t>(direction);
            if (!req.TurnOnly) {
                w.X += kDirDx[direction];
                w.Y += kDirDy[direction];
                w.Z = *z;
            }
        }
    }
    req.After = w;
    host->Trace(kStepCall, stepFlag, static_cast<uint32_t>(direction), turnOnly, req.Accepted);
    if (host->onStep) host->onStep(req);
    return req.Accepted ? 1 : 0;
}

}  // namespace maphost
