// The tile-data cache and its store: storing handles and releasing them in order of x, then y.
#include "TileDataCache.h"

#include <algorithm>

#include "Direction.h"

namespace VexalPathfinderDll {

// A host's TileData may come from another compiler and carry no type information of ours, so
// the sanitizer's vtable check cannot apply to the Release calls.
#if defined(__clang__) || defined(__GNUC__)
#  define VEXAL_HOST_OBJECT_CALL __attribute__((no_sanitize("vptr")))
#else
#  define VEXAL_HOST_OBJECT_CALL
#endif

namespace {
// Beyond this a call's pages go back to the system (4 MB of handles).
constexpr size_t kKeepPages = 2048;
}  // namespace

void CTileDataStore::Trim() {
    if (m_Pages.size() > kKeepPages * kPageArea) std::vector<TileData*>().swap(m_Pages);
    if (m_PageOwners.capacity() > kKeepPages) std::vector<uint32_t>().swap(m_PageOwners);
}

size_t CTileDataStore::BytesReserved() const {
    return m_Flat.capacity() * sizeof(TileData*) + m_Directory.capacity() * sizeof(uint32_t) +
           m_Pages.capacity() * sizeof(TileData*) + m_PageOwners.capacity() * sizeof(uint32_t);
}

CTileDataCache::CTileDataCache(int32_t originX, int32_t originY, int32_t side, CTileDataStore& store)
    : m_Store(&store), m_OriginX(originX), m_OriginY(originY), m_Side(side < 0 ? 0 : side) {
    if (m_Side <= CTileDataStore::kFlatSide) {
        // Comes back all null from ReleaseFlat.
        const size_t area = size_t{CTileDataStore::kFlatSide} * CTileDataStore::kFlatSide;
        if (store.m_Flat.size() < area) {
            store.m_Flat.resize(area, nullptr);
            store.m_FlatFilled.resize((area + 63) / 64, 0);
        }
        m_Flat = store.m_Flat.data();
        m_Filled = store.m_FlatFilled.data();
        return;
    }
    m_PagesPerSide = (static_cast<uint32_t>(m_Side) + CTileDataStore::kPageSide - 1) >> CTileDataStore::kPageBits;
    const size_t slots = static_cast<size_t>(m_PagesPerSide) * m_PagesPerSide;
    if (store.m_Directory.size() < slots) store.m_Directory.resize(slots, 0);
}

CTileDataCache::~CTileDataCache() { ReleaseAll(); }

VEXAL_HOST_OBJECT_CALL void CTileDataCache::Put(int32_t x, int32_t y, TileData* handle) {
    if (!m_Store || !Inside(x, y)) return;
    const uint32_t rx = static_cast<uint32_t>(x - m_OriginX), ry = static_cast<uint32_t>(y - m_OriginY);
    TileData** slot = nullptr;
    if (m_Flat) {
        const uint32_t i = rx * static_cast<uint32_t>(m_Side) + ry;
        slot = &m_Flat[i];
        MarkFilled(i);
    } else {
        CTileDataStore& s = *m_Store;
        uint32_t& page = s.m_Directory[DirectorySlot(rx, ry)];
        if (page == 0) {
            const size_t used = s.m_PageOwners.size();
            // Pages come back from ReleasePages all null, and new ones start null.
            if (s.m_Pages.size() < (used + 1) * CTileDataStore::kPageArea) {
                s.m_Pages.resize((used + 1) * CTileDataStore::kPageArea);
            }
            s.m_PageOwners.push_back(DirectorySlot(rx, ry));
            page = static_cast<uint32_t>(used + 1);
        }
        slot = &s.m_Pages[(page - 1) * CTileDataStore::kPageArea + PageOffset(rx, ry)];
    }
    if (*slot) (*slot)->Release();
    *slot = handle;
}

// The slots in index order, which is x, then y; a slot's bit may outlive its handle (a null
// handle stored), so the handle is tested too.
VEXAL_HOST_OBJECT_CALL void CTileDataCache::ReleaseFlat() {
    for (uint32_t w = m_FirstWord; w <= m_LastWord && m_FirstWord <= m_LastWord; ++w) {
        uint64_t bits = m_Filled[w];
        m_Filled[w] = 0;
        for (; bits != 0; bits &= bits - 1) {
            const uint32_t i = (w << 6) | static_cast<uint32_t>(CountTrailingZeros64(bits));
            if (TileData* handle = m_Flat[i]) {
                m_Flat[i] = nullptr;
                handle->Release();
            }
        }
    }
}

// Pages sorted by directory slot run column of pages by column, each column top to bottom, so
// walking every x of a page column through its pages gives the order of x, then y.
VEXAL_HOST_OBJECT_CALL void CTileDataCache::ReleasePages() {
    CTileDataStore& s = *m_Store;
    std::vector<uint32_t>& owners = s.m_PageOwners;
    std::sort(owners.begin(), owners.end());
    for (size_t first = 0; first < owners.size();) {
        const uint32_t pageColumn = owners[first] / m_PagesPerSide;
        size_t end = first;
        while (end < owners.size() && owners[end] / m_PagesPerSide == pageColumn) ++end;
        for (uint32_t lx = 0; lx < CTileDataStore::kPageSide; ++lx) {
            for (size_t i = first; i < end; ++i) {
                TileData** page = &s.m_Pages[(s.m_Directory[owners[i]] - 1) * CTileDataStore::kPageArea];
                TileData** column = page + (lx << CTileDataStore::kPageBits);
                for (uint32_t ly = 0; ly < CTileDataStore::kPageSide; ++ly) {
                    if (TileData* handle = column[ly]) {
                        column[ly] = nullptr;
                        handle->Release();
                    }
                }
            }
        }
        first = end;
    }
    for (uint32_t owner : owners) s.m_Directory[owner] = 0;
    owners.clear();
}

void CTileDataCache::ReleaseAll() {
    if (!m_Store) return;
    if (m_Side != 0) {
        if (m_Flat) {
            ReleaseFlat();
        } else {
            ReleasePages();
        }
    }
    m_Store->Trim();
    m_Side = 0;
    m_Flat = nullptr;
    m_Store = nullptr;
}

}  // namespace VexalPathfinderDll
