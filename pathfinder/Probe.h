// Judging one move. Inline: the search calls it up to three times per neighbour.
#ifndef VEXAL_PF_PROBE_H
#define VEXAL_PF_PROBE_H

#include "Pathfinder.h"

namespace VexalPathfinderDll {

inline bool ValidTile(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x) | static_cast<uint32_t>(y)) <= 0xffffu;
}

inline int8_t CVexalPathfinder::ProbeMove(int32_t fromX, int32_t fromY, int8_t fromZ, uint16_t toX, uint16_t toY,
                                          uint8_t direction, bool* movePossible, bool mainMove, CTileDataCache* cache,
                                          TileData** sourceMemo) {
    ++m_Counters.Probes;
    *movePossible = false;
    // Overrides first, blocked before walkable, and only for the tile entered.
    if (m_BlockedTiles.Contains(toX, toY)) return fromZ;
    if (m_WalkableTiles.Contains(toX, toY)) {
        *movePossible = true;
        return fromZ;
    }

    int32_t sourceZA = -128;
    int32_t sourceZB = fromZ;
    const bool cached = cache->Enabled();

    // A stored handle never changes within a call, so the memo answers exactly as Get would.
    TileData* source = sourceMemo ? *sourceMemo : nullptr;
    if (!source && ValidTile(fromX, fromY)) {
        if (cached) source = cache->Get(fromX, fromY);
        if (!source && m_TileDataCallback) {
            source = m_TileDataCallback(fromX, fromY);
            if (source && cached) cache->Put(fromX, fromY, source);
        }
        if (sourceMemo && cached && cache->Inside(fromX, fromY)) *sourceMemo = source;
    }
    if (source && m_SourceZCallback) m_SourceZCallback(source, &sourceZA, &sourceZB, fromZ, direction);

    TileData* target = cached ? cache->Get(toX, toY) : nullptr;
    if (!target && m_TileDataCallback) {
        target = m_TileDataCallback(toX, toY);
        if (target && cached) cache->Put(toX, toY, target);
    }
    if (!target || !m_TargetZCallback) return fromZ;

    const int32_t reached = m_TargetZCallback(target, sourceZA, sourceZB, toX, toY, fromZ, mainMove ? 1 : 0);
    *movePossible = reached != -128;
    return static_cast<int8_t>(reached & 0xff);
}

}  // namespace VexalPathfinderDll

#endif
