// The view's list of timed tile overrides, kept beside the library's own sets.
#include <algorithm>

#include "MapFiles.h"
#include "common/Tool.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Lists, clears and adds timed tile overrides, keeping m_Overrides in step with the library's
// blocked and walkable sets. The handlers that change something check the request first, then
// touch the sets, then the list, and answer with the list as it stands. Neither the sets nor
// m_Overrides is guarded here: Dispatch holds the library lock for the whole of these calls.
constexpr long kMaxOverrideMs = 3600L * 1000;  // an hour: longer than any session at the page

}  // namespace

// One clock reading serves the whole list. An entry lapses only after its expiry: with Expiry
// 5000, a now of 5000 gives ms_left 0 and lapsed false, and 5001 gives ms_left 0 and lapsed true.
json Service::OverridesLocked() {
    const int64_t now = NowTick();
    json list = json::array();
    for (const Override& o : m_Overrides) {
        const long long left = o.Expiry - now;
        list.push_back({{"x", o.X},
                        {"y", o.Y},
                        {"kind", o.Blocked ? "blocked" : "walkable"},
                        {"ms_left", std::max(0LL, left)},
                        {"lapsed", o.Expiry < now}});
    }
    return {{"overrides", list}};
}

namespace {

// Which sets a GET or DELETE names: both unless kind says one.
std::pair<bool, bool> KindsOf(const Request& r) {
    const Params p(r, {"kind"});
    if (!p.Has("kind")) return {true, true};
    const std::string kind = p.Text("kind");
    if (kind != "blocked" && kind != "walkable") throw ApiError(400, "kind", "kind is 'blocked' or 'walkable'");
    return {kind == "blocked", kind == "walkable"};
}

}  // namespace

Response Service::GetOverrides(const Request& r) {
    KindsOf(r);
    return JsonResponse(200, OverridesLocked());
}

Response Service::DeleteOverrides(const Request& r) {
    const auto [blocked, walkable] = KindsOf(r);
    if (blocked) Pathfinder()->ClearBlockedTiles();
    if (walkable) Pathfinder()->ClearWalkableTiles();
    // The flags are copied by init-capture because a C++17 lambda cannot capture structured
    // bindings. With kind=walkable, b is false and w true, so the blocked entries stay listed.
    m_Overrides.erase(std::remove_if(m_Overrides.begin(), m_Overrides.end(),
                                     [&, b = blocked, w = walkable](const Override& o) { return o.Blocked ? b : w; }),
                      m_Overrides.end());
    return JsonResponse(200, OverridesLocked());
}

// Each check throws before the library or the list is touched, so a 400 or 409 changes nothing. ms
// picks the action: 0 takes the override away, 1 to 3600000 sets or renews it.
Response Service::PostOverride(const Request& r) {
    auto* pf = Pathfinder();
    NoParams(r);
    const json body = json::parse(r.Body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw ApiError(400, "body", "the body must be a JSON object {\"x\", \"y\", \"kind\", \"ms\"}");
    for (const auto& [key, value] : body.items())
        if (key != "x" && key != "y" && key != "kind" && key != "ms")
            throw ApiError(400, maphost::Escape(key.substr(0, Params::kMaxValue)),
                           "unknown field '" + maphost::Escape(key.substr(0, Params::kMaxValue)) + "'");
    auto integer = [&](const char* key, long lo, long hi) {
        if (!body.contains(key)) throw ApiError(400, key, std::string(key) + " is required");
        const json& v = body[key];
        // The range is tested as long long, before the cast to int, so 4294967296 is refused and
        // not cut to 0. 1.0 is a JSON float and is refused too.
        if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
            throw ApiError(
                400, key,
                std::string(key) + " must be an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
        return static_cast<int>(v.get<long long>());
    };
    const int x = integer("x", 0, m_Map.Width() - 1), y = integer("y", 0, m_Map.Height() - 1);
    const int ms = integer("ms", 0, kMaxOverrideMs);
    if (!body.contains("kind") || !body["kind"].is_string() ||
        (body["kind"] != "blocked" && body["kind"] != "walkable"))
        throw ApiError(400, "kind", "kind is 'blocked' or 'walkable'");
    const bool blocked = body["kind"] == "blocked";

    // The list holds at most one entry per tile and kind, so one search finds it. The iterator
    // must be used before anything else changes the vector.
    auto mine = std::find_if(m_Overrides.begin(), m_Overrides.end(),
                             [&](const Override& o) { return o.Blocked == blocked && o.X == x && o.Y == y; });
    // The limit stops new entries only: a renewal or a removal goes through when the list is full.
    // Lapsed entries still listed count towards it.
    if (ms > 0 && mine == m_Overrides.end() && long(m_Overrides.size()) >= m_Options.MaxOverrides)
        throw ApiError(409, "", "at most " + std::to_string(m_Options.MaxOverrides) + " overrides at a time");
    if (blocked)
        pf->AddBlockedTile(x, y, ms);
    else
        pf->AddWalkableTile(x, y, ms);
    // The list follows the sets' own rules: a time of 0 removes the tile from its set, a positive
    // one takes it out of the other set, and every add drops its own set's lapsed entries.
    const int64_t now = NowTick();
    if (ms > 0) {
        if (mine != m_Overrides.end())
            mine->Expiry = now + ms;
        else
            m_Overrides.push_back({x, y, blocked, now + ms});
    } else if (mine != m_Overrides.end()) {
        m_Overrides.erase(mine);
    }
    // The entry just written survives, its expiry being at least now + 1. Blocking a tile listed
    // as walkable drops the walkable entry; lapsed entries of the other kind on other tiles stay
    // listed.
    m_Overrides.erase(std::remove_if(m_Overrides.begin(), m_Overrides.end(),
                                     [&](const Override& o) {
                                         return (o.Blocked == blocked && o.Expiry < now) ||
                                                (ms > 0 && o.Blocked != blocked && o.X == x && o.Y == y);
                                     }),
                      m_Overrides.end());
    return JsonResponse(200, OverridesLocked());
}

}  // namespace vexalpath::view
