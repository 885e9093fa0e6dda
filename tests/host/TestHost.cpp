// The fake host: the map, its four callbacks, the record of calls and the TileData bookkeeping.
#include "TestHost.h"

#include <cstdlib>
#include <sstream>

namespace vexaltest {

// Answers a pathfinder's four callbacks from a small tile map and records what was asked. The
// callbacks are static functions that reach the map through the one host set by Attach, so a host
// must be attached before a search runs and must outlive it. A tile request hands out a HostTile
// owned by the host, the two height callbacks check that object and choose floors, and the step
// callback moves the simulated walker. Releasing a HostTile only counts, which lets later misuse
// be noted as a violation.
const int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Paired by index with kDx, clockwise from up, with y growing downwards: 0 is (0,-1), 2 is (1,0),
// 7 is (-1,-1).
const int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

TestHost* TestHost::s_Current = nullptr;

std::string Call::ToString() const {
    std::ostringstream o;
    switch (Kind) {
        case CallKind::Tile:
            o << "Tile(" << X << "," << Y << ")=" << Result;
            break;
        case CallKind::Source:
            o << "Source(" << X << "," << Y << " zA=" << A << " zB=" << B << " fromZ=" << C << " dir=" << D << ")";
            break;
        case CallKind::Target:
            o << "Target(" << X << "," << Y << " zA=" << A << " zB=" << B << " fromZ=" << C << " main=" << D
              << ")=" << Result;
            break;
        case CallKind::Step:
            o << "Step(flag=" << A << " dir=" << B << " turn=" << C << ")=" << Result;
            break;
        case CallKind::Release:
            o << "Release(" << X << "," << Y << " #" << Object << ")";
            break;
    }
    return o.str();
}

// Object ids take no part, so two recordings match even when the same tiles were handed out under
// different ids.
bool Call::operator==(const Call& o) const {
    return Kind == o.Kind && X == o.X && Y == o.Y && A == o.A && B == o.B && C == o.C && D == o.D && Result == o.Result;
}

// Row index adds to y and column index to x; rows may differ in length, and positions past a row's
// end stay undrawn.
TestHost::TestHost(const std::vector<std::string>& rows, int32_t originX, int32_t originY) {
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const int32_t x = originX + static_cast<int32_t>(c), y = originY + static_cast<int32_t>(r);
            const char ch = rows[r][c];
            switch (ch) {
                case '.':
                case 'S':
                case 'T':
                    SetFloors(x, y, {0});
                    break;
                case '#':
                    // An empty list still counts as having data: the tile gets an object, but
                    // NearestFloor finds nothing and the move is answered with -128.
                    SetFloors(x, y, {});
                    break;
                case ' ':
                    SetNoData(x, y);
                    break;
                case '=':
                    SetFloors(x, y, {0, 10});
                    break;
                case 'U':
                    SetFloors(x, y, {10});
                    break;
                default:
                    if (ch >= '1' && ch <= '9') {
                        // '3' gives z 6 and '9' gives z 18. With the default climb of 3,
                        // neighbouring digits (2 apart) can be walked, while skipping a digit (4
                        // apart) cannot.
                        SetFloors(x, y, {static_cast<int8_t>(2 * (ch - '0'))});
                    } else {
                        SetFloors(x, y, {0});
                    }
            }
        }
    }
}

TestHost::~TestHost() {
    // Clears the pointer only if it is still this host's, so destroying an older host leaves a
    // newer attached one in place.
    if (s_Current == this) s_Current = nullptr;
}

void TestHost::Attach(VexalPathfinderDll::IVexalPathfinderInterface* pf) {
    s_Current = this;
    pf->SetTileDataCallback(&OnTileData);
    pf->SetSourceZCallback(&OnSourceZ);
    pf->SetTargetZCallback(&OnTargetZ);
    pf->SetStepCallback(&OnStep);
}

void TestHost::SetFloors(int32_t x, int32_t y, std::vector<int8_t> floors) {
    // Replaces whatever the tile held, and gives data back to a tile set by SetNoData.
    m_Tiles[{x, y}] = TileInfo{true, std::move(floors)};
}

void TestHost::SetNoData(int32_t x, int32_t y) { m_Tiles[{x, y}] = TileInfo{false, {}}; }

const TestHost::TileInfo* TestHost::Find(int32_t x, int32_t y) const {
    auto it = m_Tiles.find({x, y});
    return it == m_Tiles.end() ? nullptr : &it->second;
}

std::vector<int8_t> TestHost::Floors(int32_t x, int32_t y) const {
    const TileInfo* t = Find(x, y);
    if (!t) return outsideHasData ? std::vector<int8_t>{0} : std::vector<int8_t>{};
    return t->Floors;
}

bool TestHost::HasData(int32_t x, int32_t y) const {
    const TileInfo* t = Find(x, y);
    return t ? t->HasData : outsideHasData;
}

// On a tie the earlier floor in the list wins, because the comparison is strict: floors {0, 10}
// with z 5 give 0. For an empty list `found` is false and the returned 0 means nothing.
int8_t TestHost::NearestFloor(const std::vector<int8_t>& floors, int32_t z, bool* found) const {
    *found = false;
    int8_t best = 0;
    int32_t bestGap = 1 << 30;
    for (int8_t f : floors) {
        const int32_t gap = std::abs(f - z);
        if (gap < bestGap) {
            bestGap = gap;
            best = f;
            *found = true;
        }
    }
    return best;
}

// Repeats the default Source and Target answers in one go, without hooks, overrides or records.
// From z 2, a floor at 4 is reached (gap 2), but a floor at 6 gives -128 (gap 4 with climb 3).
int32_t TestHost::Reach(int32_t fromX, int32_t fromY, int32_t fromZ, int32_t toX, int32_t toY) const {
    if (!HasData(toX, toY)) return -128;
    int32_t zA = -128, zB = fromZ;
    if (HasData(fromX, fromY)) {
        bool found = false;
        const int8_t f = NearestFloor(Floors(fromX, fromY), fromZ, &found);
        if (found) zA = f;
    }
    // Without a floor under the start, the height the walker came with is the base.
    const int32_t base = zA != -128 ? zA : zB;
    bool found = false;
    const int8_t f = NearestFloor(Floors(toX, toY), base, &found);
    // The gap is absolute, so climb limits drops as well as rises.
    if (!found || std::abs(f - base) > climb) return -128;
    return f;
}

// Counts recorded calls, so it misses those made while `record` was off or before ClearCalls; the
// object counts below depend on neither.
size_t TestHost::Count(CallKind kind) const {
    size_t n = 0;
    for (const Call& c : calls) n += c.Kind == kind;
    return n;
}

std::vector<Call> TestHost::Only(CallKind kind) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.Kind == kind) out.push_back(c);
    return out;
}

size_t TestHost::Outstanding() const {
    size_t n = 0;
    for (const auto& o : m_Objects) n += o->Releases() == 0;
    return n;
}

size_t TestHost::OutstandingUnexpected() const {
    size_t n = 0;
    for (const auto& o : m_Objects) n += o->Releases() == 0 && !o->MayStayOut();
    return n;
}

// An object not yet released adds 0, so its tile still appears as a key, just as in FetchesByTile.
std::map<std::pair<int32_t, int32_t>, int> TestHost::ReleasesByTile() const {
    std::map<std::pair<int32_t, int32_t>, int> out;
    for (const auto& o : m_Objects) out[{o->X(), o->Y()}] += o->Releases();
    return out;
}

std::map<std::pair<int32_t, int32_t>, int> TestHost::FetchesByTile() const {
    std::map<std::pair<int32_t, int32_t>, int> out;
    for (const auto& o : m_Objects) out[{o->X(), o->Y()}] += 1;
    return out;
}

// The cast relies on the pathfinder passing back only objects that OnTileData gave it. A violation
// is noted and the call goes on, since the object lives as long as the host.
HostTile* TestHost::Check(VexalPathfinderDll::TileData* object, const char* where) {
    auto* tile = static_cast<HostTile*>(object);
    if (tile->Releases() > 0) {
        m_Violations.push_back(std::string(where) + " used tile data #" + std::to_string(tile->Id()) +
                               " after its release");
    }
    return tile;
}

VexalPathfinderDll::TileData* TestHost::OnTileData(int32_t x, int32_t y) {
    TestHost* h = s_Current;
    // The hook runs before this call is recorded, so calls it makes itself come earlier in the
    // record.
    if (h->onCall) h->onCall(CallKind::Tile);
    Call c{CallKind::Tile};
    c.X = x;
    c.Y = y;
    HostTile* tile = nullptr;
    if (h->HasData(x, y)) {
        // Ids start at 1, leaving 0 for "none". The unreleasedByDesign flag is copied now, so
        // changing it later does not affect this object.
        h->m_Objects.push_back(
            std::make_unique<HostTile>(h, static_cast<uint32_t>(h->m_Objects.size() + 1), x, y, h->unreleasedByDesign));
        tile = h->m_Objects.back().get();
        c.Result = 1;
        c.Object = tile->Id();
    }
    if (h->record) h->calls.push_back(c);
    return tile;
}

void TestHost::OnSourceZ(VexalPathfinderDll::TileData* from, int32_t* zA, int32_t* zB, int32_t fromZ,
                         int32_t direction) {
    TestHost* h = s_Current;
    if (h->onCall) h->onCall(CallKind::Source);
    HostTile* tile = h->Check(from, "SourceZCallback");
    Call c{CallKind::Source};
    c.X = tile->X();
    c.Y = tile->Y();
    // Inputs are copied before zA is overwritten below, so the record shows what the pathfinder
    // passed in.
    c.A = *zA;
    c.B = *zB;
    c.C = fromZ;
    c.D = direction;
    c.Object = tile->Id();
    if (h->record) h->calls.push_back(c);
    bool found = false;
    const int8_t f = h->NearestFloor(h->Floors(tile->X(), tile->Y()), fromZ, &found);
    // With no floor on the tile, zA keeps the caller's value.
    if (found) *zA = f;
}

int32_t TestHost::OnTargetZ(VexalPathfinderDll::TileData* to, int32_t zA, int32_t zB, int32_t toX, int32_t toY,
                            int8_t fromZ, uint8_t mainMove) {
    TestHost* h = s_Current;
    if (h->onCall) h->onCall(CallKind::Target);
    HostTile* tile = h->Check(to, "TargetZCallback");
    if (tile->X() != toX || tile->Y() != toY) {
        h->m_Violations.push_back("TargetZCallback got the tile data of another tile");
    }
    Call c{CallKind::Target};
    c.X = toX;
    c.Y = toY;
    c.A = zA;
    c.B = zB;
    c.C = fromZ;
    c.D = mainMove;
    c.Object = tile->Id();
    int32_t answer;
    // An override's answer is used as it is: neither the map nor climb is consulted.
    if (h->targetOverride) {
        answer = h->targetOverride(toX, toY, zA, zB, fromZ, mainMove);
    } else {
        const int32_t base = zA != -128 ? zA : zB;
        bool found = false;
        const int8_t f = h->NearestFloor(h->Floors(toX, toY), base, &found);
        answer = (!found || std::abs(f - base) > h->climb) ? -128 : f;
    }
    c.Result = answer;
    if (h->record) h->calls.push_back(c);
    return answer;
}

uint8_t TestHost::OnStep(uint8_t stepFlag, int32_t direction, uint8_t turnOnly) {
    TestHost* h = s_Current;
    if (h->onCall) h->onCall(CallKind::Step);
    Call c{CallKind::Step};
    c.A = stepFlag;
    c.B = direction;
    c.C = turnOnly;
    uint8_t answer;
    // An override also replaces the walker's movement; the walker stays put unless the override
    // moves it.
    if (h->stepOverride) {
        answer = h->stepOverride(stepFlag, direction, turnOnly);
    } else {
        answer = h->acceptSteps ? 1 : 0;
        // A direction outside 0 to 7 is still answered with acceptSteps, but moves nothing.
        if (answer && direction >= 0 && direction < 8) {
            if (turnOnly) {
                h->walker.Facing = static_cast<uint8_t>(direction);
            } else {
                const int32_t nx = h->walker.X + kDx[direction], ny = h->walker.Y + kDy[direction];
                // Reach ignores targetOverride, so the walker follows the drawn map even when the
                // search was given other heights.
                const int32_t z = h->Reach(h->walker.X, h->walker.Y, h->walker.Z, nx, ny);
                if (z == -128) {
                    answer = 0;  // the walker bumps into something
                } else {
                    h->walker.X = nx;
                    h->walker.Y = ny;
                    h->walker.Z = z;
                    h->walker.Facing = static_cast<uint8_t>(direction);
                }
            }
        }
    }
    c.Result = answer;
    if (h->record) h->calls.push_back(c);
    return answer;
}

void HostTile::Release() {
    if (m_Host->onCall) m_Host->onCall(CallKind::Release);
    // Checked before the count goes up, so the first release passes and each later one is noted.
    if (m_Releases > 0) {
        m_Host->m_Violations.push_back("tile data #" + std::to_string(m_Id) + " released twice");
    }
    ++m_Releases;
    Call c{CallKind::Release};
    c.X = m_X;
    c.Y = m_Y;
    c.Object = m_Id;
    if (m_Host->record) m_Host->calls.push_back(c);
}

// The answer depends only on the salt and the arguments, so the same question always gets the same
// height. Remainders 0 to 4 pick the odd answers; the rest give fromZ, except that 5 gives a small
// absolute height when `smallHeights` is set.
TestHost::TargetOverride WildHeights(uint32_t salt, bool smallHeights) {
    const uint32_t kinds = smallHeights ? 11 : 9;
    return [salt, kinds, smallHeights](int32_t x, int32_t y, int32_t zA, int32_t zB, int8_t fromZ,
                                       uint8_t main) -> int32_t {
        // The unsigned casts let negative coordinates and large products wrap in a defined way.
        uint32_t h = salt ^ (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                     (static_cast<uint32_t>(zA + 300) * 83492791u) ^ static_cast<uint32_t>(zB * 7 + main);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        switch (h % kinds) {
            case 0:
                return -128;
            case 1:
                // One past the int8_t range; cut to 8 bits it would read as -128.
                return 128;
            case 2:
                // Also too large for 8 bits: fromZ 5 gives 389, whose low byte reads as -123.
                return 384 + fromZ;
            case 3:
                return fromZ + 1;
            case 4:
                return fromZ - 1;
            case 5:
                return smallHeights ? static_cast<int32_t>(h % 7) : fromZ;
            default:
                return fromZ;
        }
    };
}

}  // namespace vexaltest
