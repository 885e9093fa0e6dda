#include "TileDataCache.h"

#include <algorithm>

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
    if (m_Filled.capacity() > kKeepPages * kPageArea) std::vector<uint32_t>().swap(m_Filled);
    if (m_PageOwners.capacity() > kKeepPages) std::vector<uint32_t>().swap(m_PageOwners);
}

size_t CTileDataStore::BytesReserved() const {
    return m_Directory.capacity() * sizeof(uint32_t) + m_Pages.capacity() * sizeof(TileData*) +
           m_PageOwners.capacity() * sizeof(uint32_t) + m_Filled.capacity() * sizeof(uint32_t);
}

CTileDataCache::CTileDataCache(int32_t originX, int32_t originY, int32_t side, CTileDataStore& store)
    : m_Store(&store), m_OriginX(originX), m_OriginY(originY), m_Side(side < 0 ? 0 : side) {
    m_PagesPerSide = (static_cast<uint32_t>(m_Side) + CTileDataStore::kPageSide - 1) >> CTileDataStore::kPageBits;
    const size_t slots = static_cast<size_t>(m_PagesPerSide) * m_PagesPerSide;
    if (store.m_Directory.size() < slots) store.m_Directory.resize(slots, 0);
}

CTileDataCache::~CTileDataCache() { ReleaseAll(); }

VEXAL_HOST_OBJECT_CALL void CTileDataCache::Put(int32_t x, int32_t y, TileData* handle) {
    if (!m_Store || !Inside(x, y)) return;
    CTileDataStore& s = *m_Store;
    const uint32_t rx = static_cast<uint32_t>(x - m_OriginX), ry = static_cast<uint32_t>(y - m_OriginY);
    uint32_t& page = s.m_Directory[DirectorySlot(rx, ry)];
    if (page == 0) {
        const size_t used = s.m_PageOwners.size();
        // Pages come back from ReleaseAll all null, and new ones start null.
        if (s.m_Pages.size() < (used + 1) * CTileDataStore::kPageArea) {
            s.m_Pages.resize((used + 1) * CTileDataStore::kPageArea);
        }
        s.m_PageOwners.push_back(DirectorySlot(rx, ry));
        page = static_cast<uint32_t>(used + 1);
    }
    TileData*& slot = s.m_Pages[(page - 1) * CTileDataStore::kPageArea + PageOffset(rx, ry)];
    if (slot) {
        slot->Release();
    } else if (handle) {
        s.m_Filled.push_back((rx << 16) | ry);
    }
    slot = handle;
}

VEXAL_HOST_OBJECT_CALL void CTileDataCache::ReleaseAll() {
    if (!m_Store) return;
    CTileDataStore& s = *m_Store;
    if (m_Side != 0) {
        std::sort(s.m_Filled.begin(), s.m_Filled.end());
        for (uint32_t key : s.m_Filled) {
            const uint32_t rx = key >> 16, ry = key & 0xffffu;
            const uint32_t page = s.m_Directory[DirectorySlot(rx, ry)];
            TileData*& slot = s.m_Pages[(page - 1) * CTileDataStore::kPageArea + PageOffset(rx, ry)];
            // A Put of null over a stored handle leaves a key behind without a handle.
            if (slot) {
                TileData* handle = slot;
                slot = nullptr;
                handle->Release();
            }
        }
    }
    for (uint32_t owner : s.m_PageOwners) s.m_Directory[owner] = 0;
    s.m_PageOwners.clear();
    s.m_Filled.clear();
    s.Trim();
    m_Side = 0;
    m_Store = nullptr;
}

}  // namespace VexalPathfinderDll
