// The map as the view's page receives it: a palette of tile kinds and a packed index per tile.
#include <algorithm>
#include <map>

#include "view/Service.h"

namespace vexalpath::view {

// Turns a map into one JSON text small enough to send whole. MapJson gives each distinct tile a
// number in order of first appearance, packs those numbers with just as many bits as the largest
// needs, and passes the bytes through Base64. A reader needs the kinds, the bit width and the
// map's size to undo it.
std::string Base64(const uint8_t* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i < size) {
        // One byte left over gives two digits and two signs of padding, two bytes give three
        // digits and one: the single byte 0x4D becomes "TQ==".
        const bool two = i + 1 < size;
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += two ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string MapJson(const maphost::TileMap& map, const std::string& mapFile, size_t scenarios) {
    // Kinds in order of first appearance; a key holds the data flag, the count and the floors.
    std::map<std::string, uint32_t> index;
    nlohmann::json kinds = nlohmann::json::array();
    std::vector<uint32_t> ids;
    ids.reserve(map.Tiles().size());
    for (const maphost::Tile& t : map.Tiles()) {
        // The first byte is 0 without data and 1 plus the floor count with it, so a tile with data
        // but no floor (1) stays apart from one without data (0); they go out as an empty list and
        // as null.
        std::string key(1, t.HasData ? char(1 + t.FloorCount) : char(0));
        key.append(reinterpret_cast<const char*>(t.Floors), t.HasData ? t.FloorCount : 0);
        // The size is taken before the insertion, so a new key's number is also its position in
        // kinds.
        auto [it, fresh] = index.emplace(std::move(key), static_cast<uint32_t>(index.size()));
        if (fresh) {
            if (!t.HasData)
                kinds.push_back(nullptr);
            else
                kinds.push_back(std::vector<int>(t.Floors, t.Floors + t.FloorCount));
        }
        ids.push_back(it->second);
    }
    // At least one bit even for a single kind; 2 kinds still need 1, 3 need 2 and 5 need 3.
    int bits = 1;
    while ((size_t{1} << bits) < index.size()) ++bits;
    // Tile i takes bits i * bits .. i * bits + bits - 1, least significant first.
    std::vector<uint8_t> packed((ids.size() * size_t(bits) + 7) / 8, 0);
    size_t pos = 0;
    for (uint32_t id : ids) {
        for (int left = bits; left > 0;) {
            // A number may straddle bytes: at 3 bits each, tile 2 starts at bit 6, puts its low 2
            // bits in byte 0 and its last in byte 1.
            const int offset = int(pos % 8), take = std::min(8 - offset, left);
            packed[pos / 8] = static_cast<uint8_t>(packed[pos / 8] | (id & ((1u << take) - 1)) << offset);
            id >>= take;
            left -= take;
            pos += size_t(take);
        }
    }
    auto point = [](const std::optional<maphost::Point>& p) {
        return p ? nlohmann::json{p->X, p->Y, p->Z} : nlohmann::json(nullptr);
    };
    nlohmann::json j = {{"name", map.name},
                        {"file", mapFile},
                        {"width", map.Width()},
                        {"height", map.Height()},
                        {"format", map.format == maphost::MapFormat::Octile ? "octile" : "vexal-map"},
                        {"climb", map.climb},
                        {"start", point(map.start)},
                        {"goal", point(map.goal)},
                        {"scenarios", scenarios},
                        {"kinds", kinds},
                        {"bits", bits},
                        {"tiles", Base64(packed.data(), packed.size())}};
    return Dump(j);
}

}  // namespace vexalpath::view
