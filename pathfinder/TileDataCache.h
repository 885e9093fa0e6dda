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
// area it covers. A tile's slot is its place in the square, x-major (x * side + y), which is
// the release order. A square of side up to kFlatSide (the small grid) is one flat array with a
// bit per slot that is filled. Larger squares get a page directory with pages of 256 slots in a
// row handed out on first use: a flat array over the large grid would keep another 8.8 MB between
// calls and add it to every search on that grid.
class CTileDataStore {
   public:
    static constexpr int32_t kFlatSide = 350;
    static constexpr int kPageBits = 8;
    static constexpr uint32_t kPageArea = 1u << kPageBits;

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
        const uint32_t slot = Slot(x, y);
        return m_Flat ? m_Flat[slot] : PagedGet(slot);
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

    // A view for a search whose grid is the cache's square, side for side: then a tile's slot is
    // its grid cell (both x-major from the same corner), so no coordinates are checked or turned
    // into a slot. Every tile such a search asks about lies in the square. Flat: the view's.
    template <bool Flat>
    class CellView {
       public:
        explicit CellView(const View& view) : m_Cache(view.m_Cache), m_Flat(view.m_Flat) {}
        static constexpr bool Enabled() { return true; }
        static constexpr bool Inside(int32_t, int32_t) { return true; }
        VEXAL_FORCE_INLINE TileData* Get(int32_t, int32_t, uint32_t cell) const {
            return Flat ? m_Flat[cell] : m_Cache->PagedGet(cell);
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
    // Of a tile inside the square.
    uint32_t Slot(int32_t x, int32_t y) const {
        return static_cast<uint32_t>(x - m_OriginX) * static_cast<uint32_t>(m_Side) +
               static_cast<uint32_t>(y - m_OriginY);
    }
    VEXAL_FORCE_INLINE TileData* PagedGet(uint32_t slot) const {
        const uint32_t page = m_Store->m_Directory[slot >> CTileDataStore::kPageBits];
        if (page == 0) return nullptr;
        return m_Store->m_Pages[(page - 1) * CTileDataStore::kPageArea + (slot & (CTileDataStore::kPageArea - 1))];
    }
    void ReleaseFlat();
    void ReleasePages();

    CTileDataStore* m_Store = nullptr;
    TileData** m_Flat = nullptr;   // the store's flat array when the square fits it
    uint64_t* m_Filled = nullptr;  // and its bits
    int32_t m_OriginX = 0;
    int32_t m_OriginY = 0;
    int32_t m_Side = 0;
    // Words of m_Filled that may hold bits; none when first > last.
    uint32_t m_FirstWord = UINT32_MAX, m_LastWord = 0;
};

}  // namespace VexalPathfinderDll

#endif
