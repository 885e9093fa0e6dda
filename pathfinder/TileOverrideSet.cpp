// The override sets' entries: adding, removing and purging them by their expiry.
#include "TileOverrideSet.h"

#include "Tick.h"

namespace VexalPathfinderDll {

// Keeps a map from packed tile coordinates to the tick at which each entry lapses. An update
// writes or erases one entry and then sweeps the map, while lookups ignore the time.
void CTileOverrideSet::Update(int32_t x, int32_t y, int64_t timeoutMs) {
    const uint32_t key = Key(x, y);
    if (timeoutMs > 0) {
        m_Entries[key] = CurrentTick() + static_cast<uint64_t>(timeoutMs);
    } else {
        m_Entries.erase(key);
    }
    RemoveExpired();
}

void CTileOverrideSet::Remove(int32_t x, int32_t y) { m_Entries.erase(Key(x, y)); }

void CTileOverrideSet::RemoveExpired() {
    if (m_Entries.empty()) return;
    const uint64_t now = CurrentTick();
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        // Strictly less: an entry expiring at 5000 survives a sweep at 5000 and goes at 5001.
        if (it->second < now) {
            it = m_Entries.erase(it);
        } else {
            ++it;
        }
    }
}

uint64_t CTileOverrideSet::ExpiryOf(int32_t x, int32_t y) const {
    auto it = m_Entries.find(Key(x, y));
    return it == m_Entries.end() ? 0 : it->second;
}

}  // namespace VexalPathfinderDll
