// The four host callbacks answered from a TileMap, and the walker that step requests move.
#include "MapHost.h"

namespace maphost {

namespace {
MapHost* g_Current = nullptr;
}

void TileHandle::Release() { ++m_Host->counters.Releases; }

MapHost::MapHost(const TileMap& map) : m_Map(map) {
    m_Handles.reserve(map.Tiles().size());
    for (const Tile& tile : map.Tiles()) m_Handles.emplace_back(this, &tile);
}

MapHost::~MapHost() {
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
    if (host->Halting()) return nullptr;
    if (!host->m_Map.Contains(x, y)) return nullptr;
    const size_t i = host->m_Map.Index(x, y);
    if (!host->m_Map.Tiles()[i].HasData) return nullptr;
    ++host->counters.HandedOut;
    return &host->m_Handles[i];
}

// The walker leaves through the floor it stands on (the one nearest fromZ), which TargetZ then
// climbs from; off any floor, sourceZA stays -128 and TargetZ climbs from fromZ.
void MapHost::OnSourceZ(VexalPathfinderDll::TileData* from, int32_t* sourceZA, int32_t*, int32_t fromZ, int32_t) {
    MapHost* host = g_Current;
    if (!host || !from) return;
    ++host->counters.SourceCalls;
    const Tile& tile = static_cast<TileHandle*>(from)->Get();
    if (host->onSource) {
        const size_t i = static_cast<size_t>(static_cast<TileHandle*>(from) - host->m_Handles.data());
        const size_t w = static_cast<size_t>(host->m_Map.Width());
        host->onSource(static_cast<int>(i % w), static_cast<int>(i / w), fromZ);
    }
    const int floor = TileMap::Reach(tile, fromZ, host->m_Map.climb);
    if (floor != kNoHeight) *sourceZA = floor;
}

int32_t MapHost::OnTargetZ(VexalPathfinderDll::TileData* to, int32_t sourceZA, int32_t sourceZB, int32_t, int32_t,
                           int8_t, uint8_t) {
    MapHost* host = g_Current;
    if (!host || !to) return kNoHeight;
    ++host->counters.TargetCalls;
    if (host->Halting()) return kNoHeight;
    const int from = sourceZA != kNoHeight ? sourceZA : sourceZB;
    return TileMap::Reach(static_cast<TileHandle*>(to)->Get(), from, host->m_Map.climb);
}

uint8_t MapHost::OnStep(uint8_t stepFlag, int32_t direction, uint8_t turnOnly) {
    MapHost* host = g_Current;
    if (!host) return 0;
    ++host->counters.StepCalls;
    StepRequest req{stepFlag, direction, turnOnly != 0, false, host->walker, host->walker};
    Walker& w = host->walker;
    if (direction >= 0 && direction <= 7) {
        std::optional<int> z;
        if (!req.TurnOnly) z = host->m_Map.Step(w.X, w.Y, w.Z, direction, host->overrides);
        const bool possible = req.TurnOnly || z.has_value();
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
    if (host->onStep) host->onStep(req);
    return req.Accepted ? 1 : 0;
}

}  // namespace maphost
