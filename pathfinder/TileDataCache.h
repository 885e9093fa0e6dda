// The tile data of one search call, fetched from the host at most once per tile and released
// once when the call ends, in order of x and, within a column, of y.
#ifndef VEXAL_PF_TILE_DATA_CACHE_H
#define VEXAL_PF_TILE_DATA_CACHE_H

#include <cstdint>
#include <vector>

#include "ForceInline.h"
#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

// Memory the caches of successive calls share, so a call costs what it fills rather than the
// area it covers. A square of side up to kFlatSide (the small grid) is one flat array with a bit
// per slot that is filled; the bits, in the array's own x-major order, give the release order.
// Larger squares get a page directory with pages of 16 x 16 handles handed out on first use: a
// flat array over the large grid would keep another 8.8 MB between calls and add it to every
// search on that grid. (Pages of 256 slots along y, found by cell, measured 15 % slower on a
// search over the whole large grid: a tile's neighbours lie on three pages instead of one.)
class CTileDataStore {
   public:
    static constexpr int32_t kFlatSide = 350;
    static constexpr int kPageBits = 4;
    static constexpr int kPageSide = 1 << kPageBits;
    static constexpr int kPageArea = kPageSide * kPageSide;

    // Gives memory back when one call filled far more than usual.
    void Trim();
    size_t BytesReserved() const;

   private:
    friend class CTileDataCache;
    std::vector<TileData*> m_Flat;       // kFlatSide x kFlatSide, x-major
    std::vector<uint64_t> m_FlatFilled;  // a bit per slot of m_Flat, all 0 between calls
    std::vector<uint32_t> m_Directory;   // page number + 1 per page of the square, 0: none
    std::vector<TileData*> m_Pages;      // kPageArea handles per page
    std::vector<uint32_t> m_PageOwners;  // directory slot of each page in use
};

class CTileDataCache {
   public:
    // Disabled: stores nothing, finds nothing, releases nothing.
    CTileDataCache() = default;
    // Enabled over the square of side tiles from (originX, originY); side at most 65535.
    CTileDataCache(int32_t originX, int32_t originY, int32_t side, CTileDataStore& store);
    ~CTileDataCache();
    CTileDataCache(const CTileDataCache&) = delete;
    CTileDataCache& operator=(const CTileDataCache&) = delete;

    bool Enabled() const { return m_Store != nullptr; }
    bool Inside(int32_t x, int32_t y) const {
        return static_cast<uint32_t>(x - m_OriginX) < static_cast<uint32_t>(m_Side) &&
               static_cast<uint32_t>(y - m_OriginY) < static_cast<uint32_t>(m_Side);
    }
    // The stored handle, or null (outside, or nothing stored). Ignores the enabled flag.
    VEXAL_FORCE_INLINE TileData* Get(int32_t x, int32_t y) const {
        if (!Inside(x, y)) return nullptr;
        if (m_Flat) {
            return m_Flat[static_cast<uint32_t>(x - m_OriginX) * static_cast<uint32_t>(m_Side) +
                          static_cast<uint32_t>(y - m_OriginY)];
        }
        return PagedGet(x, y);
    }
    // Stores the handle; a handle already stored there is released first. Outside: ignored.
    void Put(int32_t x, int32_t y, TileData* handle);
    // The same, for a probe that also names the tile's grid cell, which only a CellView uses.
    TileData* Get(int32_t x, int32_t y, uint32_t) const { return Get(x, y); }
    void Put(int32_t x, int32_t y, uint32_t, TileData* handle) { Put(x, y, handle); }

    template <bool Flat>
    class CellView;
    // The cache's fields copied for one search: the host's calls cannot change a copy, so the
    // search keeps them in registers instead of reloading them after every callback.
    class View {
       public:
        explicit View(CTileDataCache& cache)
            : m_Cache(&cache),
              m_Flat(cache.m_Flat),
              m_OriginX(cache.m_OriginX),
              m_OriginY(cache.m_OriginY),
              m_Side(cache.m_Side),
              m_Enabled(cache.Enabled()) {}
        bool Enabled() const { return m_Enabled; }
        bool Inside(int32_t x, int32_t y) const {
            return static_cast<uint32_t>(x - m_OriginX) < static_cast<uint32_t>(m_Side) &&
                   static_cast<uint32_t>(y - m_OriginY) < static_cast<uint32_t>(m_Side);
        }
        VEXAL_FORCE_INLINE TileData* Get(int32_t x, int32_t y, uint32_t) const {
            if (!m_Flat) return m_Cache->Get(x, y);
            if (!Inside(x, y)) return nullptr;
            return m_Flat[static_cast<uint32_t>(x - m_OriginX) * static_cast<uint32_t>(m_Side) +
                          static_cast<uint32_t>(y - m_OriginY)];
        }
        // Inline for an empty slot of the flat array, the common case.
        VEXAL_FORCE_INLINE void Put(int32_t x, int32_t y, uint32_t, TileData* handle) {
            if (m_Flat && Inside(x, y)) {
                const uint32_t i = static_cast<uint32_t>(x - m_OriginX) * static_cast<uint32_t>(m_Side) +
                                   static_cast<uint32_t>(y - m_OriginY);
                if (!m_Flat[i]) {
                    m_Flat[i] = handle;
                    m_Cache->MarkFilled(i);
                    return;
                }
            }
            m_Cache->Put(x, y, handle);
        }

        // Whether the grid of that side, placed at grid = world + offset, is the view's square.
        bool Covers(int32_t side, int32_t offsetX, int32_t offsetY) const {
            return m_Enabled && m_Side == side && m_OriginX == -offsetX && m_OriginY == -offsetY;
        }
        bool Flat() const { return m_Flat != nullptr; }

       private:
        template <bool Flat>
        friend class CellView;
        CTileDataCache* m_Cache;
        TileData** m_Flat;
        int32_t m_OriginX, m_OriginY, m_Side;
        bool m_Enabled;
    };

    // A view for a search whose grid is the cache's square, side for side: every tile such a
    // search asks about lies in the square, so none is checked, and in a flat square a tile's slot
    // is its grid cell (both x-major from the same corner). Flat: the view's.
    template <bool Flat>
    class CellView {
       public:
        explicit CellView(const View& view) : m_Cache(view.m_Cache), m_Flat(view.m_Flat) {}
        static constexpr bool Enabled() { return true; }
        static constexpr bool Inside(int32_t, int32_t) { return true; }
        VEXAL_FORCE_INLINE TileData* Get(int32_t x, int32_t y, uint32_t cell) const {
            return Flat ? m_Flat[cell] : m_Cache->PagedGet(x, y);
        }
        VEXAL_FORCE_INLINE void Put(int32_t x, int32_t y, uint32_t cell, TileData* handle) {
            if (Flat && !m_Flat[cell]) {
                m_Flat[cell] = handle;
                m_Cache->MarkFilled(cell);
                return;
            }
            m_Cache->Put(x, y, handle);
        }

       private:
        CTileDataCache* m_Cache;
        TileData** m_Flat;
    };
    // Releases every stored handle in order of x, then y, and empties the cache.
    void ReleaseAll();

   private:
    VEXAL_FORCE_INLINE void MarkFilled(uint32_t i) {
        m_Filled[i >> 6] |= uint64_t{1} << (i & 63);
        if ((i >> 6) < m_FirstWord) m_FirstWord = i >> 6;
        if ((i >> 6) > m_LastWord) m_LastWord = i >> 6;
    }
    uint32_t DirectorySlot(uint32_t rx, uint32_t ry) const {
        return (rx >> CTileDataStore::kPageBits) * m_PagesPerSide + (ry >> CTileDataStore::kPageBits);
    }
    static uint32_t PageOffset(uint32_t rx, uint32_t ry) {
        return ((rx & (CTileDataStore::kPageSide - 1)) << CTileDataStore::kPageBits) |
               (ry & (CTileDataStore::kPageSide - 1));
    }
    // Of a tile inside a paged square.
    VEXAL_FORCE_INLINE TileData* PagedGet(int32_t x, int32_t y) const {
        const uint32_t rx = static_cast<uint32_t>(x - m_OriginX), ry = static_cast<uint32_t>(y - m_OriginY);
        const uint32_t page = m_Store->m_Directory[DirectorySlot(rx, ry)];
        if (page == 0) return nullptr;
        return m_Store->m_Pages[(page - 1) * CTileDataStore::kPageArea + PageOffset(rx, ry)];
    }
    void ReleaseFlat();
    void ReleasePages();

    CTileDataStore* m_Store = nullptr;
    TileData** m_Flat = nullptr;   // the store's flat array when the square fits it
    uint64_t* m_Filled = nullptr;  // and its bits
    int32_t m_OriginX = 0;
    int32_t m_OriginY = 0;
    int32_t m_Side = 0;
    uint32_t m_PagesPerSide = 0;
    // Words of m_Filled that may hold bits; none when first > last.
    uint32_t m_FirstWord = UINT32_MAX, m_LastWord = 0;
};

}  // namespace VexalPathfinderDll

#endif
