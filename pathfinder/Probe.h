// The probe: judges single moves, first by the host's override sets, then through its callbacks.
#ifndef VEXAL_PF_PROBE_H
#define VEXAL_PF_PROBE_H

#include <cstdint>

#include "Direction.h"
#include "ForceInline.h"
#include "TileDataCache.h"
#include "TileOverrideSet.h"
#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

// What the override sets say about a target tile.
enum OverrideBits : uint8_t { kOverrideNone = 0, kOverrideBlocked = 1, kOverrideWalkable = 2 };

// One move with its corner checks.
struct MoveVerdict {
    int8_t Reached;  // height on the target; meaningful when Possible
    bool Possible;
    bool CornerBlocked;  // the move itself was possible but a corner of the diagonal was not
};

class CPathfinderTestAccess;

class CMoveProbe {
   public:
    void SetTileDataCallback(TileDataCallback callback) { m_TileData = callback; }
    void SetSourceZCallback(SourceZCallback callback) { m_SourceZ = callback; }
    void SetTargetZCallback(TargetZCallback callback) { m_TargetZ = callback; }
    TileDataCallback GetTileDataCallback() const { return m_TileData; }
    SourceZCallback GetSourceZCallback() const { return m_SourceZ; }
    TargetZCallback GetTargetZCallback() const { return m_TargetZ; }

    // The sets change only through these, so a search can tell that its marks went stale.
    void AddBlockedTile(int32_t x, int32_t y, int32_t timeoutMs) {
        ++m_Version;
        m_BlockedTiles.Update(x, y, timeoutMs);
        if (timeoutMs > 0) m_WalkableTiles.Remove(x, y);
    }
    void AddWalkableTile(int32_t x, int32_t y, int32_t timeoutMs) {
        ++m_Version;
        m_WalkableTiles.Update(x, y, timeoutMs);
        if (timeoutMs > 0) m_BlockedTiles.Remove(x, y);
    }
    void ClearBlockedTiles() {
        ++m_Version;
        m_BlockedTiles.Clear();
    }
    void ClearWalkableTiles() {
        ++m_Version;
        m_WalkableTiles.Clear();
    }
    void RemoveExpiredBlockedTiles() {
        ++m_Version;
        m_BlockedTiles.RemoveExpired();
    }
    uint64_t Version() const { return m_Version; }

    const CTileOverrideSet& BlockedTiles() const { return m_BlockedTiles; }
    const CTileOverrideSet& WalkableTiles() const { return m_WalkableTiles; }
    bool HasOverrides() const { return !m_BlockedTiles.Empty() || !m_WalkableTiles.Empty(); }

    // The sets' verdict on a tile, from the sets themselves.
    uint8_t OverridesAt(int32_t x, int32_t y) const {
        if (m_BlockedTiles.Contains(x, y)) return kOverrideBlocked;
        return m_WalkableTiles.Contains(x, y) ? kOverrideWalkable : kOverrideNone;
    }

    // Judges one move; the result is the height reached, meaningful only when *movePossible.
    // fromX/fromY off the map mean a tile the host cannot be asked about (no source data).
    int8_t ProbeMove(int32_t fromX, int32_t fromY, int8_t fromZ, uint16_t toX, uint16_t toY, uint8_t direction,
                     bool* movePossible, bool mainMove, CTileDataCache* cache) {
        return Probe(fromX, fromY, fromZ, toX, toY, direction, movePossible, mainMove, *cache, nullptr,
                     OverridesAt(toX, toY), 0, 0);
    }

    // The move and, for a diagonal, its two corners, the second only while the first passes.
    // overridesOf(direction, x, y) gives the override bits of a target tile.
    // cache is a CTileDataCache or a view of one (CTileDataCache::View, CellView); a CellView finds
    // tiles by grid cell, fromCell and the cell steps of the directions, which the others ignore.
    // cornersOnMap: the caller knows every neighbour of the source to be on the map.
    template <class Cache, class OverridesOf>
    VEXAL_FORCE_INLINE MoveVerdict JudgeStep(int32_t fromX, int32_t fromY, int8_t fromZ, int32_t toX, int32_t toY,
                                             uint8_t direction, Cache& cache, TileData** sourceMemo,
                                             OverridesOf&& overridesOf, uint32_t fromCell = 0,
                                             const int32_t* cellSteps = nullptr, bool cornersOnMap = false) {
        MoveVerdict v{0, false, false};
        v.Reached = Probe(fromX, fromY, fromZ, static_cast<uint16_t>(toX), static_cast<uint16_t>(toY), direction,
                          &v.Possible, true, cache, sourceMemo, overridesOf(direction, toX, toY), fromCell,
                          CellOf(fromCell, cellSteps, direction));
        if (!v.Possible || !IsDiagonal(direction)) return v;
        // Written out rather than looped: the loop kept its two corners in memory.
        if (!Corner(fromX, fromY, fromZ, FirstCorner(direction), cache, sourceMemo, overridesOf, fromCell, cellSteps,
                    cornersOnMap) ||
            !Corner(fromX, fromY, fromZ, SecondCorner(direction), cache, sourceMemo, overridesOf, fromCell, cellSteps,
                    cornersOnMap)) {
            v.Possible = false;
            v.CornerBlocked = true;
        }
        return v;
    }

    uint64_t ProbeCount() const { return m_Probes; }

   private:
    friend class CPathfinderTestAccess;

    // The cell of a neighbour; 0 for a caller without a grid, whose direction may be kSameTile.
    static uint32_t CellOf(uint32_t fromCell, const int32_t* cellSteps, uint8_t direction) {
        return cellSteps ? fromCell + static_cast<uint32_t>(cellSteps[direction]) : 0;
    }

    // Whether the walker may pass the corner tile.
    template <class Cache, class OverridesOf>
    VEXAL_FORCE_INLINE bool Corner(int32_t fromX, int32_t fromY, int8_t fromZ, uint8_t corner, Cache& cache,
                                   TileData** sourceMemo, OverridesOf& overridesOf, uint32_t fromCell,
                                   const int32_t* cellSteps, bool cornersOnMap) {
        const int64_t kx = int64_t{fromX} + kDirectionOffsets[corner][0];
        const int64_t ky = int64_t{fromY} + kDirectionOffsets[corner][1];
        if (!cornersOnMap && !OnMap(kx, ky)) return false;
        const int32_t x = static_cast<int32_t>(kx), y = static_cast<int32_t>(ky);
        bool possible = false;
        Probe(fromX, fromY, fromZ, static_cast<uint16_t>(x), static_cast<uint16_t>(y), corner, &possible, false, cache,
              sourceMemo, overridesOf(corner, x, y), fromCell, CellOf(fromCell, cellSteps, corner));
        return possible;
    }

    // sourceMemo, when given, holds the source's cached handle across the probes of one expansion:
    // a stored handle never changes within a call, so it answers exactly as Get would.
    template <class Cache>
    VEXAL_FORCE_INLINE int8_t Probe(int32_t fromX, int32_t fromY, int8_t fromZ, uint16_t toX, uint16_t toY,
                                    uint8_t direction, bool* movePossible, bool mainMove, Cache& cache,
                                    TileData** sourceMemo, uint8_t overrides, uint32_t fromCell, uint32_t toCell) {
        ++m_Probes;
        *movePossible = false;
        // Overrides first, blocked before walkable, and only for the tile entered.
        if (overrides != kOverrideNone) {
            if (overrides & kOverrideBlocked) return fromZ;
            *movePossible = true;
            return fromZ;
        }

        int32_t sourceZA = -128;
        int32_t sourceZB = fromZ;
        const bool cached = cache.Enabled();
        TileData* source = sourceMemo ? *sourceMemo : nullptr;
        if (!source && OnMap(fromX, fromY)) {
            source = Fetch(cache, fromX, fromY, fromCell);
            if (sourceMemo && cached && cache.Inside(fromX, fromY)) *sourceMemo = source;
        }
        if (source && m_SourceZ) m_SourceZ(source, &sourceZA, &sourceZB, fromZ, direction);

        TileData* target = Fetch(cache, toX, toY, toCell);
        if (!target || !m_TargetZ) return fromZ;

        const int32_t reached = m_TargetZ(target, sourceZA, sourceZB, toX, toY, fromZ, mainMove ? 1 : 0);
        *movePossible = reached != -128;
        return static_cast<int8_t>(reached & 0xff);
    }

    // The cache's handle, else the host's, which an enabled cache then keeps.
    template <class Cache>
    VEXAL_FORCE_INLINE TileData* Fetch(Cache& cache, int32_t x, int32_t y, uint32_t cell) {
        const bool cached = cache.Enabled();
        TileData* handle = cached ? cache.Get(x, y, cell) : nullptr;
        if (!handle && m_TileData) {
            handle = m_TileData(x, y);
            if (handle && cached) cache.Put(x, y, cell, handle);
        }
        return handle;
    }

    TileDataCallback m_TileData = nullptr;
    SourceZCallback m_SourceZ = nullptr;
    TargetZCallback m_TargetZ = nullptr;
    CTileOverrideSet m_BlockedTiles;
    CTileOverrideSet m_WalkableTiles;
    uint64_t m_Probes = 0;
    uint64_t m_Version = 0;
};

}  // namespace VexalPathfinderDll

#endif
