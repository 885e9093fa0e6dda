// Tiles the host declared blocked or walkable for a while; they overrule its map data.
#ifndef VEXAL_PF_TILE_OVERRIDE_SET_H
#define VEXAL_PF_TILE_OVERRIDE_SET_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace VexalPathfinderDll {

class CTileOverrideSet {
   public:
    // Positive timeout: add or refresh (later or earlier) to now + timeout; else remove.
    // Always purges lapsed entries afterwards.
    void Update(int32_t x, int32_t y, int64_t timeoutMs);
    void Remove(int32_t x, int32_t y);
    // Ignores expiry: a lapsed entry counts until the next purge.
    bool Contains(int32_t x, int32_t y) const {
        return !m_Entries.empty() && m_Entries.find(Key(x, y)) != m_Entries.end();
    }
    // Drops entries whose expiry tick lies before the current tick.
    void RemoveExpired();
    void Clear() { m_Entries.clear(); }

    size_t Size() const { return m_Entries.size(); }
    bool Empty() const { return m_Entries.empty(); }
    template <class Visit>
    void ForEachKey(Visit&& visit) const {
        for (const auto& entry : m_Entries) visit(entry.first);
    }
    // Expiry tick of the tile, or 0 when absent (for tests).
    uint64_t ExpiryOf(int32_t x, int32_t y) const;

    // Nothing masked: coordinates beyond 16 bits may share a key.
    static uint32_t Key(int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x); }

   private:
    struct KeyHash {
        size_t operator()(uint32_t key) const {
            uint64_t h = 0xcbf29ce484222325ull;
            for (int i = 0; i < 4; ++i) {
                h ^= (key >> (8 * i)) & 0xffu;
                h *= 0x100000001b3ull;
            }
            return static_cast<size_t>(h);
        }
    };
    std::unordered_map<uint32_t, uint64_t, KeyHash> m_Entries;
};

}  // namespace VexalPathfinderDll

#endif
