// Differential target: a small layered world and up to eight operations on the library's one
// pathfinder, every result compared with the plain reference search, every host call checked.
//
// Input: a world header (base corner, size, climb, flags), one byte per tile (0xFF: no tile
// data, else the low three bits count its floors, whose heights follow), then the operations.
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CallbackCatcher.h"
#include "FuzzCheck.h"
#include "Reference.h"
#include "TestHost.h"
#include "Tick.h"
#include "VexalPathfinder.h"

using namespace VexalPathfinderDll;
using vexaltest::Call;
using vexaltest::CallKind;
using vexaltest::ReferenceSearch;
using vexaltest::TestHost;

namespace {

// The clock of a run. The library reads it through FuzzTick and the model reads it directly, so
// both judge expiry at the same instant. It changes only in Go and in the clock operation, hence
// time stands still during a library call.
uint64_t g_Tick = 1000;
uint64_t FuzzTick() { return g_Tick; }

// The override sets as the rules describe them: tile key to expiry tick.
struct Overrides {
    // Both maps mirror what the library should hold. They are updated beside every override call
    // and turned into tile sets for the reference search.
    std::map<uint32_t, uint64_t> blocked, walkable;
    // Packs y into the high and x into the low 16 bits: (3,2) becomes 0x00020003. Coordinates
    // outside 0 to 65535 are not refused but fold onto other tiles, so (65536,0) shares its key
    // with (0,1).
    static uint32_t Key(int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x); }
    static void Purge(std::map<uint32_t, uint64_t>& set) {
        // The comparison is strict: an entry made at tick 1000 for 5 ticks still holds at 1005 and
        // goes at 1006. Continuing from erase's result keeps the iterator valid.
        for (auto it = set.begin(); it != set.end();) it = it->second < g_Tick ? set.erase(it) : std::next(it);
    }
    static void Update(std::map<uint32_t, uint64_t>& set, int32_t x, int32_t y, int32_t timeout) {
        // A positive timeout adds the tile or replaces its old expiry, even with an earlier one.
        // Zero or a negative value removes it. Whichever happened, the whole set is then purged.
        // The sum is made in 64 bits, so INT32_MAX can't overflow.
        if (timeout > 0) {
            set[Key(x, y)] = g_Tick + static_cast<uint64_t>(static_cast<int64_t>(timeout));
        } else {
            set.erase(Key(x, y));
        }
        Purge(set);
    }
    // Unpacks the keys and ignores expiry, so a caller that wants expired entries gone must purge
    // first.
    static std::set<std::pair<int, int>> Tiles(const std::map<uint32_t, uint64_t>& set) {
        std::set<std::pair<int, int>> out;
        for (const auto& [key, expiry] : set) out.insert({static_cast<int>(key & 0xFFFF), static_cast<int>(key >> 16)});
        return out;
    }
};

// Serves both messages and comparisons: two paths count as equal when their texts match, which
// covers length, order and all three coordinates.
std::string Points(const PathPoint* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "(" + std::to_string(p[i].X) + "," + std::to_string(p[i].Y) + "," + std::to_string(p[i].Z) + ")";
    return s;
}

std::string Points(const std::vector<PathPoint>& p) { return Points(p.data(), static_cast<int>(p.size())); }

// Holds everything that belongs to one input: the byte reader, the host with its world, the model
// of overrides and walk, and the log. The pathfinder itself outlives it, so Go has to bring that
// back to a known state first.
class Run {
   public:
    Run(const uint8_t* data, size_t size) : in(data, size) {}

    void Go() {
        pf = GetPathfinder();
        g_Tick = 1000;
        // Installed before any pathfinder call, so that no expiry is computed from the real clock.
        SetTickSourceForTesting(&FuzzTick);
        BuildWorld();
        // The catcher is attached to the same host as the pathfinder, and Reference() later takes
        // its callbacks from there. Library and reference thus ask the same world, and their
        // questions land in the same call list.
        host->Attach(&catcher);
        host->Attach(pf);
        // What an earlier input left behind: no overrides and no walk (a start at its goal).
        pf->ClearBlockedTiles();
        pf->ClearWalkableTiles();
        pf->StartWalk(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        // Start and goal are the same tile, so this must end any earlier walk without asking about
        // the world. An empty call list is also what the first operation counts from.
        Expect(host->calls.empty(), "resetting the walk called the host");
        for (int op = 0; op < 8 && !in.Empty(); ++op) Operation();
        // Rules that the host itself watches are collected while it runs and reported once, after
        // the last operation.
        for (const std::string& v : host->Violations()) Fault(v);
        SetTickSourceForTesting(nullptr);
        if (std::getenv("VEXAL_FUZZ_TRACE")) std::fprintf(stderr, "%s", log.str().c_str());
    }

   private:
    // --- decoding ---
    void BuildWorld() {
        // One byte sets up the world: bits 0 and 1 choose the x base, bits 2 to 5 the y base, bit
        // 6 makes the host refuse steps and bit 7 turns on wild heights.
        const uint8_t flags = in.U8();
        width = 1 + in.U8() % 24;
        height = 1 + in.U8() % 24;
        // The bases put the world at the low edge, against the high edge, in open ground or near
        // the signed 16-bit boundary. With a width of 24 the second one covers x from 65512 to
        // 65535, and the last one crosses from 32767 to 32768.
        const int32_t bases[4] = {0, 65536 - width, 1000, 32760};
        baseX = bases[flags & 3];
        // Bit 2 takes precedence over bit 3, and only when both are clear do bits 4 and 5 pick
        // from the table.
        baseY = flags & 4 ? 65536 - height : (flags & 8 ? 0 : bases[(flags >> 4) & 3]);
        host = std::make_unique<TestHost>(std::vector<std::string>{}, 0, 0);
        host->outsideHasData = false;  // keeps every search inside the small world
        host->climb = in.U8() % 12;
        host->acceptSteps = (flags & 0x40) == 0;
        log << "world " << width << "x" << height << " at " << baseX << "," << baseY << " climb " << host->climb
            << (host->acceptSteps ? "" : " refusing steps");
        if (flags & 0x80) {
            // Heights that depend on the way in and on the salt, past 8 bits and -128 included.
            const uint32_t salt = in.U32();
            log << " wild heights " << salt;
            host->targetOverride = vexaltest::WildHeights(salt, false);
        }
        log << "\n";
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // 0x0A, for instance, means two floors, whose signed heights are the next two
                // bytes. A low part of zero gives a tile that has data but no floor, which differs
                // from 0xFF. Heights are passed on in input order, neither sorted nor freed of
                // duplicates.
                const uint8_t t = in.U8();
                if (t == 0xFF) {
                    host->SetNoData(baseX + x, baseY + y);
                    continue;
                }
                std::vector<int8_t> floors;
                for (int i = 0; i < (t & 7); ++i) floors.push_back(static_cast<int8_t>(in.U8()));
                host->SetFloors(baseX + x, baseY + y, floors);
            }
        }
    }
    // A tile coordinate: mostly in or near the world, sometimes at the map's edges, the grid
    // limits or anywhere.
    int32_t Coord(bool isX) {
        const int32_t base = isX ? baseX : baseY, side = isX ? width : height;
        const uint8_t c = in.U8();
        // Reaches from four tiles before the world to four past it: with a side of 10 the
        // remainder is 0 to 17 and the result base - 4 to base + 13. At base 0 this includes
        // negative values.
        if (c < 0xE0) return base + c % (side + 8) - 4;
        switch (c) {
            case 0xE0:
                return 0;
            case 0xE1:
                return 65535;
            case 0xE2:
                return 32767;
            case 0xE3:
                return 32768;
            case 0xE4:
                return base + 300;
            case 0xE5:
                return base + 301;
            case 0xE6:
                return base - 1000;
            case 0xE7:
                return base - 1001;
            case 0xE8:
                return in.U16();
            case 0xE9:
                return in.I32();
            default:
                // Multiples of 40 up to 280 beyond the base: 0xEB gives base + 120. A world is at
                // most 24 tiles wide, so all but the zero multiple lie outside it.
                return base + (c & 7) * 40;
        }
    }
    // Narrowing wraps instead of clamping, so -4 becomes 65532. Callers that need the unwrapped
    // value use Coord.
    uint16_t Tile(bool isX) { return static_cast<uint16_t>(Coord(isX)); }
    // Mostly -4 to 19, where heights are likely to be in reach of one another; bytes from 0xF0 up
    // read another byte for the full signed range.
    int8_t Z() {
        const uint8_t c = in.U8();
        return c < 0xF0 ? static_cast<int8_t>(c % 24 - 4) : static_cast<int8_t>(in.U8());
    }
    // Ordinary bytes map into lo to hi, both included: with 0 and 21, byte 50 gives 6. The special
    // bytes give values at or beyond the limits, so callers must expect results outside the range.
    // The remainder needs hi to be no less than lo.
    int32_t Small(int32_t lo, int32_t hi) {
        const uint8_t c = in.U8();
        switch (c) {
            case 0xF8:
                return -1;
            case 0xF9:
                return hi + 1;
            case 0xFA:
                return INT32_MIN;
            case 0xFB:
                return INT32_MAX;
            case 0xFC:
                return 255;
            case 0xFD:
                return 256;
            case 0xFE:
                return in.I32();
            default:
                return lo + c % (hi - lo + 1);
        }
    }
    int32_t Timeout() {
        // Short timeouts stand beside clock steps of up to 239, so entries do expire within one
        // input. The zero and negative ones make the call a removal.
        static const int32_t table[16] = {-1, 0, 1, 2, 5, 10, 50, 100, 1000, 60000, INT32_MAX, INT32_MIN, 3, 7, 20, 0};
        const uint8_t c = in.U8();
        return c == 0xFF ? in.I32() : table[c & 15];
    }

    // --- checks ---
    [[noreturn]] void Fault(const std::string& what) { vexalfuzz::Fail("pathfinder", what, log.str()); }
    // The message is built even when the check passes. Checks whose message is costly, or valid
    // only on failure, therefore test first and call Fault themselves.
    void Expect(bool ok, const std::string& what) {
        if (!ok) Fault(what);
    }
    // Calls the host saw during one operation, from `since` on.
    std::vector<Call> CallsSince(size_t since) const {
        // Returns a copy, because callers cut the host's list back afterwards and still need the
        // calls.
        return std::vector<Call>(host->calls.begin() + static_cast<std::ptrdiff_t>(since), host->calls.end());
    }
    void NoCalls(size_t since, const char* during) {
        // calls[since] exists only once the sizes differ, so the message may be built only inside
        // this branch.
        if (host->calls.size() != since)
            Fault(std::string("the host was called during ") + during + ": " + host->calls[since].ToString());
    }
    void SameCalls(const std::vector<Call>& mine, const std::vector<Call>& ref, const char* what) {
        // The shared part is compared before the lengths, so a report names the first call where
        // the two part ways. When one list is just a longer version of the other, the size check
        // below catches it.
        for (size_t i = 0; i < std::min(mine.size(), ref.size()); ++i)
            if (!(mine[i] == ref[i]))
                Fault(std::string(what) + ": host call " + std::to_string(i) + " is " + mine[i].ToString() +
                      ", the reference makes " + ref[i].ToString());
        if (mine.size() != ref.size())
            Fault(std::string(what) + ": " + std::to_string(mine.size()) + " host calls, the reference makes " +
                  std::to_string(ref.size()));
    }
    // Planning and counting may ask about tiles but must not move the character, so a step request
    // in one of these lists is an error.
    void NoStepCalls(const std::vector<Call>& calls, const char* during) {
        for (const Call& c : calls)
            if (c.Kind == CallKind::Step) Fault(std::string("StepCallback called during ") + during);
    }
    // One reference for the whole process: its grids keep their memory between searches.
    static ReferenceSearch& Shared() {
        static ReferenceSearch ref;
        return ref;
    }
    ReferenceSearch& Reference() {
        ReferenceSearch& ref = Shared();
        // Set anew for each search, because the catcher belongs to this Run while the reference
        // lives for the whole process; pointers from an earlier input would lead to a host that is
        // gone.
        ref.tileData = catcher.tile;
        ref.sourceZ = catcher.source;
        ref.targetZ = catcher.target;
        Overrides::Purge(model.blocked);  // every search purges the blocked tiles first
        ref.blocked = Overrides::Tiles(model.blocked);
        // Walkable tiles are not purged here, unlike the blocked ones. One added at tick 1000 for
        // 5 ticks still counts in a search at 1010 and leaves the model only at the next
        // AddWalkableTile, or when it is cleared or blocked.
        ref.walkable = Overrides::Tiles(model.walkable);
        return ref;
    }
    // The reference's answer to a FindPath, with the host calls it makes.
    ReferenceSearch::Result RefFind(int sx, int sy, int sz, int tx, int ty, int tz, int distance, int zTol,
                                    int stepFlag, int turnFlag, std::vector<Call>* calls) {
        // The reference's questions go through the same host and are appended to its list. They
        // are copied out and cut off again, so the caller finds the list as it was.
        ReferenceSearch& ref = Reference();
        const size_t before = host->calls.size();
        ReferenceSearch::Result r = ref.FindPath(sx, sy, sz, tx, ty, tz, distance, zTol, stepFlag, turnFlag);
        *calls = CallsSince(before);
        host->calls.resize(before);
        return r;
    }
    // Reads a list as a host would; checks its records lie back to back and that reading it
    // asks the host nothing.
    std::vector<PathPoint> Read(IVexalPathResultList* list, bool release) {
        std::vector<PathPoint> out;
        const size_t before = host->calls.size();
        const int n = list->GetCount();
        for (int i = 0; i < n; ++i) {
            const PathPoint* p = list->GetItem(static_cast<uint32_t>(i));
            // Records must be packed without padding, since a host may step through them by their
            // size instead of calling GetItem for each. The points are copied out, so they stay
            // usable after Release.
            if (i > 0 && reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(list->GetItem(i - 1)) != 5)
                Fault("path records are not 5 bytes apart");
            out.push_back(*p);
        }
        // A list from FindPath is released by its reader. The one from GetWalkPath is passed with
        // false, because the walk goes on using it.
        if (release) list->Release();
        NoCalls(before, "reading a path list");
        return out;
    }
    // Heights of a path were judged on the way; its tiles must at least follow one another.
    void Connected(uint16_t x, uint16_t y, const std::vector<PathPoint>& pts, const char* what) {
        // Neighbours are tiles whose larger coordinate difference is exactly 1, so diagonals pass,
        // while a gap and a repeated tile both fail. (x, y) is the tile before the first point.
        // Differences are taken in int, so going from 65535 to 0 counts as a jump.
        int px = x, py = y;
        for (const PathPoint& p : pts) {
            if (std::max(std::abs(p.X - px), std::abs(p.Y - py)) != 1)
                Fault(std::string(what) + " has a jump at (" + std::to_string(p.X) + "," + std::to_string(p.Y) +
                      "): " + Points(pts));
            px = p.X;
            py = p.Y;
        }
    }

    // --- operations ---
    void Operation() {
        // FindPath and Walk own two of the eleven values each, which makes them twice as likely as
        // the others.
        const uint8_t kind = in.U8() % 11;
        switch (kind) {
            case 0:
            case 1:
                FindPath();
                break;
            case 2:
                AddOverride(true);
                break;
            case 3:
                AddOverride(false);
                break;
            case 4:
                Clear();
                break;
            case 5: {
                const uint32_t dt = in.U8();
                // Time only moves forward: by up to 239 ticks, or by any 32-bit amount for bytes
                // from 0xF0. The log shows the time since the run's start rather than the size of
                // this step.
                g_Tick += dt < 0xF0 ? dt : static_cast<uint64_t>(in.U32());
                log << "clock +" << (g_Tick - 1000) << "\n";
                break;
            }
            case 6:
            case 7:
                Walk();
                break;
            case 8:
                ShowWalkPath();
                break;
            case 9:
                Area();
                break;
            case 10:
                Ring();
                break;
        }
    }

    void FindPath() {
        // Each value is read in its own declarator. As arguments of one call the reads could
        // happen in any order, and the same input would then decode differently from one compiler
        // to another.
        const uint16_t sx = Tile(true), sy = Tile(false);
        const int8_t sz = Z();
        const uint16_t tx = Tile(true), ty = Tile(false);
        const int8_t tz = Z();
        const int32_t distance = Small(0, 21), zTol = Small(0, 12);
        const uint8_t flags = in.U8();
        // The step flag keeps the low four bits and the turn flag the high four in place: 0x35
        // gives 5 and 0x30.
        const uint8_t stepFlag = flags & 0x0F, turnFlag = flags & 0xF0;
        log << "FindPath " << sx << "," << sy << "," << int(sz) << " -> " << tx << "," << ty << "," << int(tz)
            << " distance " << distance << " zTolerance " << zTol << " flags " << int(flags) << "\n";
        const size_t before = host->calls.size();
        const size_t outstanding = host->Outstanding();
        // A start value that no result is expected to have, so a status left unwritten shows up as
        // a difference from the reference.
        int32_t status = 12345;
        IVexalPathResultList* list = pf->FindPath(&status, sx, sy, sz, tx, ty, tz, distance, zTol, stepFlag, turnFlag);
        // Taken before the list is read and before the host's list is cut back, so it holds the
        // search's own calls alone.
        const std::vector<Call> mine = CallsSince(before);
        std::vector<PathPoint> pts;
        if (list) pts = Read(list, true);
        host->calls.resize(before);
        // Tile data fetched during the search must be released by its end, whatever the status.
        Expect(host->Outstanding() == outstanding, "FindPath kept tile data it fetched");
        std::vector<Call> refCalls;
        const auto ref = RefFind(sx, sy, sz, tx, ty, tz, distance, zTol, stepFlag, turnFlag, &refCalls);
        if (status != ref.status)
            Fault("FindPath status " + std::to_string(status) + ", the reference gives " + std::to_string(ref.status));
        // Only the pointer is tested here; the list was already released in Read. A positive
        // status is the number of points, so a status of 3 requires a list of three records.
        Expect((list != nullptr) == (status > 0),
               "FindPath returned a list without a positive status or none with one");
        if (Points(pts) != Points(ref.points))
            Fault("FindPath path " + Points(pts) + ", the reference gives " + Points(ref.points));
        if (status > 0) Expect(static_cast<int>(pts.size()) == status, "FindPath list length differs from its status");
        SameCalls(mine, refCalls, "FindPath");
        Connected(sx, sy, pts, "the path");
    }

    void AddOverride(bool blocked) {
        // Coord and not Tile: the library takes 32-bit coordinates here, and those beyond the map
        // must fold onto the same tile as in the model's key.
        const int32_t x = Coord(true), y = Coord(false), timeout = Timeout();
        log << (blocked ? "AddBlockedTile " : "AddWalkableTile ") << x << "," << y << " for " << timeout << "\n";
        const size_t before = host->calls.size();
        if (blocked) {
            pf->AddBlockedTile(x, y, timeout);
            Overrides::Update(model.blocked, x, y, timeout);
            // The two kinds exclude each other, and the latest addition wins: blocking (3,2) and
            // then making it walkable leaves it only walkable. Removal acts on its own kind alone,
            // so AddWalkableTile with timeout 0 doesn't lift a block.
            if (timeout > 0) model.walkable.erase(Overrides::Key(x, y));
        } else {
            pf->AddWalkableTile(x, y, timeout);
            Overrides::Update(model.walkable, x, y, timeout);
            if (timeout > 0) model.blocked.erase(Overrides::Key(x, y));
        }
        NoCalls(before, "an override change");
    }

    void Clear() {
        const uint8_t which = in.U8();
        log << "Clear" << (which & 1 ? " blocked" : "") << (which & 2 ? " walkable" : "") << "\n";
        const size_t before = host->calls.size();
        // The bits are independent, so an input can clear either set, both or neither, and the set
        // left alone must keep its effect on later searches.
        if (which & 1) {
            pf->ClearBlockedTiles();
            model.blocked.clear();
        }
        if (which & 2) {
            pf->ClearWalkableTiles();
            model.walkable.clear();
        }
        NoCalls(before, "clearing overrides");
    }

    void Walk() {
        const uint16_t sx = Tile(true), sy = Tile(false);
        const int8_t sz = Z();
        const uint16_t tx = Tile(true), ty = Tile(false);
        const int8_t tz = in.U8() & 1 ? -1 : Z();
        const int32_t distance = Small(0, 21), zTol = Small(0, 12);
        const uint8_t flags = in.U8();
        // Kept in a member because WalkStep has no step flag parameter: later requests and new
        // plans must use the one given here.
        walkStepFlag = flags & 0x0F;
        const uint8_t turnFlag = flags & 0xF0;
        log << "StartWalk " << sx << "," << sy << "," << int(sz) << " -> " << tx << "," << ty << "," << int(tz)
            << " distance " << distance << " zTolerance " << zTol << " flags " << int(flags) << "\n";
        const size_t before = host->calls.size();
        const size_t outstanding = host->Outstanding();
        const bool started = pf->StartWalk(sx, sy, sz, tx, ty, tz, distance, zTol, walkStepFlag, turnFlag);
        const std::vector<Call> mine = CallsSince(before);
        host->calls.resize(before);
        Expect(host->Outstanding() == outstanding, "StartWalk kept tile data its search fetched");
        NoStepCalls(mine, "StartWalk");
        // The walk plans through FindPath with out-of-range values replaced.
        const int32_t d = distance < 0 || distance > 20 ? 1 : distance;
        const int32_t t = zTol < 0 || zTol > 255 ? 5 : zTol;
        std::vector<Call> refCalls;
        const auto ref = RefFind(sx, sy, sz, tx, ty, tz, d, t, walkStepFlag, turnFlag, &refCalls);
        SameCalls(mine, refCalls, "StartWalk");
        if (started != (ref.status > 0))
            Fault(std::string("StartWalk answered ") + (started ? "true" : "false") + ", the reference status is " +
                  std::to_string(ref.status));
        // From here the model knows the walk: whether one exists, the target with its corrected
        // limits and the current points. Step relies on these to recognise and recompute a new
        // plan.
        walking = started;
        walk = {tx, ty, tz, d, t};
        walkPoints = ref.points;
        // Negative start values reveal outputs that were never written, also in the case without a
        // walk, where both must become 0.
        int32_t count = -7, index = -7;
        IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
        Expect((list != nullptr) == started, "GetWalkPath after StartWalk disagrees with its answer");
        if (list) {
            const std::vector<PathPoint> pts = Read(list, false);
            if (Points(pts) != Points(ref.points))
                Fault("the walk's first plan is " + Points(pts) + ", the reference gives " + Points(ref.points));
            Expect(count == static_cast<int32_t>(pts.size()) && index == 0,
                   "GetWalkPath count or index after StartWalk");
        } else {
            Expect(count == 0 && index == 0, "GetWalkPath without a walk must give 0 and 0");
        }
        // The walker starts on the walk's first tile with any of the eight facings, so the first
        // request may be a turn or a step.
        host->walker = {sx, sy, sz, static_cast<uint8_t>(in.U8() & 7)};
        const int steps = in.U8() % 17;
        // Steps are taken even when StartWalk answered false, which checks that WalkStep does no
        // harm without a walk.
        for (int i = 0; i < steps && !in.Empty(); ++i) Step();
    }

    void Step() {
        // The bits of `mode`: 0x10 reports another position than the walker's, 0x20 then takes a
        // full 32-bit height, 0x40 reports any facing byte, 0x01 is the turn flag and 0x82 the
        // deferral.
        const uint8_t mode = in.U8();
        int32_t x = host->walker.X, y = host->walker.Y, z = host->walker.Z;
        uint8_t facing = host->walker.Facing;
        if (mode & 0x10) {
            x = Coord(true);
            y = Coord(false);
            z = mode & 0x20 ? in.I32() : Z();
        }
        if (mode & 0x40) facing = in.U8();
        const uint8_t turnFlag = mode & 1, defer = mode & 0x82;
        log << "  WalkStep " << x << "," << y << "," << z << " facing " << int(facing) << " turnFlag " << int(turnFlag)
            << " defer " << int(defer) << "\n";
        const size_t before = host->calls.size();
        // Tile data is numbered as it is handed out, so a released object with a number up to this
        // one came from an earlier call, and WalkStep may not touch it.
        const size_t handedOut = host->HandedOut();
        const bool result = pf->WalkStep(x, y, z, facing, turnFlag, defer);
        const std::vector<Call> calls = CallsSince(before);
        log << "    -> " << (result ? "true" : "false") << ", " << calls.size() << " host calls\n";
        const Call* step = nullptr;
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& c = calls[i];
            if (c.Kind == CallKind::Release && c.Object <= handedOut)
                Fault("WalkStep released tile data it did not fetch in the same call: " + c.ToString());
            if (c.Kind != CallKind::Step) continue;
            // A step gives at most one request, and it comes last: the host may move the walker
            // inside it, so an answer fetched afterwards could describe another position.
            Expect(step == nullptr, "WalkStep sent two requests");
            Expect(i + 1 == calls.size(), "WalkStep called the host after its request");
            // Points into the local copy, so it stays valid when the host's list is cut back
            // below.
            step = &c;
        }
        if (step) {
            Expect(result, "WalkStep sent a request but answered false");
            Expect(step->A == walkStepFlag, "the request carries another step flag than StartWalk's");
            Expect(step->B >= 0 && step->B < 8, "the request's direction is not 0 to 7");
            // The facing may be any byte and only its low three bits count: 10 means 2, so a
            // request in direction 2 is a step and not a turn.
            Expect(step->C == ((facing & 7) != step->B ? 1 : 0), "the request's turnOnly does not match the facing");
        } else if (result) {
            // True without a request means "wait", which is acceptable only if the caller allowed
            // deferral and nothing was asked of the host.
            Expect(defer && calls.empty(), "WalkStep answered true without a request or a deferral");
        }
        host->calls.resize(before);
        int32_t count = -7, index = -7;
        IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
        if (!list) {
            Expect(count == 0 && index == 0, "GetWalkPath without a walk must give 0 and 0");
            Expect(!step, "WalkStep sent a request and ended the walk");
            // The walk is over, because it arrived or couldn't go on. Only StartWalk sets this
            // back to true, so a list that turns up later is reported.
            walking = false;
            return;
        }
        Expect(walking, "a walk appeared without StartWalk");
        const std::vector<PathPoint> pts = Read(list, false);
        Expect(count == static_cast<int32_t>(pts.size()) && count >= 1 && count <= 999, "walk path count out of range");
        Expect(index >= 0 && index <= count, "walk index beyond its path");
        if (step) {
            // The request leads onto the next point: the one just stepped onto, or still ahead.
            const bool advanced = step->C == 0 && step->Result != 0;
            // An accepted step has already moved the index past its point: an index of 3 means the
            // request was for point 2. After a turn or a refused step the index still names the
            // point. On the last point the index equals the count, which the subtraction brings
            // back into range.
            const int at = advanced ? index - 1 : index;
            Expect(at >= 0 && at < count, "the request points past the walk's path");
            const PathPoint& p = pts[static_cast<size_t>(at)];
            // Both sides are reduced to 16 bits, because the reported position may be any 32-bit
            // value.
            Expect(p.X == static_cast<uint16_t>(x + vexaltest::kDx[step->B]) &&
                       p.Y == static_cast<uint16_t>(y + vexaltest::kDy[step->B]),
                   "the request's direction does not lead to the next point of the walk");
        }
        if (count > 1) {
            // The first point serves as the start for the rest. It isn't compared with the walker,
            // who may be well along the path by now.
            std::vector<PathPoint> tail(pts.begin() + 1, pts.end());
            Connected(pts[0].X, pts[0].Y, tail, "the walk's path");
        }
        if (Points(pts) != Points(walkPoints)) {
            // A new plan: the search from the reported position to the walk's target.
            std::vector<Call> refCalls;
            // The reported position is narrowed as the search takes it, and the turn flag is this
            // step's, not StartWalk's. Only the points are compared, because WalkStep may have
            // made calls of its own around the search.
            const auto ref = RefFind(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z), walk.X,
                                     walk.Y, walk.Z, walk.Distance, walk.ZTolerance, walkStepFlag, turnFlag, &refCalls);
            if (Points(pts) != Points(ref.points))
                Fault("the walk planned " + Points(pts) + ", the reference gives " + Points(ref.points) + " (status " +
                      std::to_string(ref.status) + ")");
            // The new plan becomes the one later steps are measured against; otherwise each
            // following step would be checked as a plan from its own position.
            walkPoints = pts;
        }
    }

    void ShowWalkPath() {
        log << "GetWalkPath\n";
        const size_t before = host->calls.size();
        int32_t count = -7, index = -7;
        IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
        NoCalls(before, "GetWalkPath");
        // `walking` follows StartWalk's answer and the steps since, so overrides, counts and
        // searches done in between must not have ended or started a walk.
        Expect((list != nullptr) == walking, "GetWalkPath disagrees with the walk's state");
        if (list) Expect(count == list->GetCount() && index >= 0 && index <= count, "GetWalkPath count or index");
    }

    // Steps counts, compared record for record and call for call.
    void Counted(IVexalStepsCounterResultList* list, int wx, int wy, int wz,
                 const std::vector<std::pair<int, int>>& tiles, uint8_t stepFlag, uint8_t turnFlag, size_t before,
                 size_t outstanding, const char* what) {
        // Callers take `before` and `outstanding` ahead of the library call, since the list
        // arrives here finished. The calls are copied first, because reading the list and running
        // the reference both work on the same host list.
        const std::vector<Call> mine = CallsSince(before);
        std::vector<ReferenceSearch::StepRecord> got;
        if (list) {
            const size_t readFrom = host->calls.size();
            for (int i = 0; i < list->GetCount(); ++i) {
                const StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
                if (i > 0 &&
                    reinterpret_cast<const char*>(e) - reinterpret_cast<const char*>(list->GetItem(i - 1)) != 9)
                    Fault("step records are not 9 bytes apart");
                got.push_back({e->X, e->Y, e->Z, e->Steps});
            }
            list->Release();
            NoCalls(readFrom, "reading a steps list");
        }
        host->calls.resize(before);
        Expect(host->Outstanding() == outstanding, std::string(what) + " kept tile data it fetched");
        NoStepCalls(mine, what);
        // No tiles must give null, not an empty list, and any tile at all must give a list. Only
        // the pointer is tested; the list has been released.
        Expect((list == nullptr) == tiles.empty(), std::string(what) + " returned null for tiles or a list for none");
        ReferenceSearch& ref = Reference();
        const auto expected = ref.CountSteps(wx, wy, wz, tiles, stepFlag, turnFlag);
        const std::vector<Call> refCalls = CallsSince(before);
        host->calls.resize(before);
        if (got.size() != expected.size())
            Fault(std::string(what) + " gave " + std::to_string(got.size()) + " records, the reference " +
                  std::to_string(expected.size()));
        for (size_t i = 0; i < got.size(); ++i) {
            // Records are matched by position, so the library must report tiles in the order in
            // which the caller listed them, x outermost and y within.
            const auto &a = got[i], &b = expected[i];
            if (a.x != b.x || a.y != b.y || a.z != b.z || a.steps != b.steps)
                Fault(std::string(what) + " record " + std::to_string(i) + " is (" + std::to_string(a.x) + "," +
                      std::to_string(a.y) + "," + std::to_string(a.z) + "," + std::to_string(a.steps) +
                      "), the reference gives (" + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
                      std::to_string(b.z) + "," + std::to_string(b.steps) + ")");
        }
        SameCalls(mine, refCalls, what);
    }

    static uint16_t Corner(uint16_t from, int delta) {
        // The delta is -1 to 2. Below zero the corner falls back to its start: 0 - 1 would
        // otherwise become 65535 and stretch the area over the whole map. Above 65535 it may wrap,
        // since that only puts the end before the start and leaves the area empty.
        const int to = from + delta;
        return static_cast<uint16_t>(to < 0 ? from : to);
    }

    void Area() {
        const uint16_t sx = Tile(true), sy = Tile(false);
        const int8_t sz = Z();
        const uint16_t x1 = Tile(true), y1 = Tile(false);
        const uint8_t span = in.U8();
        // A few tiles, or none when the corner wraps past 65535; never a band across the map.
        const uint16_t x2 = Corner(x1, (span & 3) - 1), y2 = Corner(y1, ((span >> 2) & 3) - 1);
        // Passed to the library but not to Counted, so the expected records don't depend on these
        // two heights.
        const int8_t z1 = static_cast<int8_t>(in.U8()), z2 = static_cast<int8_t>(in.U8());
        const uint8_t flags = in.U8();
        const uint8_t stepFlag = flags & 0x0F, turnFlag = flags & 0xF0;
        log << "CountStepsInArea from " << sx << "," << sy << "," << int(sz) << " over " << x1 << "," << y1 << ".."
            << x2 << "," << y2 << " flags " << int(flags) << "\n";
        std::vector<std::pair<int, int>> tiles;
        // The loop variables are int because x2 or y2 can be 65535, which a 16-bit counter could
        // never exceed.
        if (x1 <= x2 && y1 <= y2)
            for (int x = x1; x <= x2; ++x)
                for (int y = y1; y <= y2; ++y) tiles.push_back({x, y});
        const size_t before = host->calls.size(), outstanding = host->Outstanding();
        IVexalStepsCounterResultList* list =
            pf->CountStepsInArea(sx, sy, sz, x1, y1, z1, x2, y2, z2, stepFlag, turnFlag);
        Counted(list, sx, sy, sz, tiles, stepFlag, turnFlag, before, outstanding, "CountStepsInArea");
    }

    void Ring() {
        const uint16_t cx = Tile(true), cy = Tile(false);
        const int8_t cz = Z();
        const uint8_t radii = in.U8();
        // The low two bits give a radius of 0 to 2; when both are zero, the radius is any 16-bit
        // value.
        const uint16_t outer = radii & 3 ? static_cast<uint16_t>((radii & 3) - 1) : static_cast<uint16_t>(in.U16());
        const uint16_t inner = static_cast<uint16_t>((radii >> 2) & 3);
        const uint8_t flags = in.U8();
        const uint8_t stepFlag = flags & 0x0F, turnFlag = flags & 0xF0;
        log << "CountStepsInRing at " << cx << "," << cy << "," << int(cz) << " radii " << inner << ".." << outer
            << " flags " << int(flags) << "\n";
        // The corners wrap in 16 bits. With a centre at 1 and a radius of 2, x runs from 65535 to
        // 3, which is an empty range. A radius of 32768 makes both corners meet on a single tile.
        const uint16_t x1 = static_cast<uint16_t>(cx - outer), x2 = static_cast<uint16_t>(cx + outer);
        const uint16_t y1 = static_cast<uint16_t>(cy - outer), y2 = static_cast<uint16_t>(cy + outer);
        std::vector<std::pair<int, int>> tiles;
        // A side of five tiles is what a radius of 2 needs. Wrapped corners fall through both
        // conditions with no tiles and are still sent to the library, which must answer null.
        if (x1 <= x2 && y1 <= y2 && (x2 - x1) <= 4 && (y2 - y1) <= 4) {
            for (int x = x1; x <= x2; ++x)
                for (int y = y1; y <= y2; ++y)
                    if (x <= cx - inner || x >= cx + inner || y <= cy - inner || y >= cy + inner)
                        tiles.push_back({x, y});
        } else if (x1 <= x2 && y1 <= y2) {
            return;  // a large ring: too many searches for one input
        }
        const size_t before = host->calls.size(), outstanding = host->Outstanding();
        IVexalStepsCounterResultList* list = pf->CountStepsInRing(cx, cy, cz, inner, outer, stepFlag, turnFlag);
        Counted(list, cx, cy, cz, tiles, stepFlag, turnFlag, before, outstanding, "CountStepsInRing");
    }

    vexalfuzz::Bytes in;
    // Belongs to the library and is shared by all inputs, so it is not released here.
    IVexalPathfinderInterface* pf = nullptr;
    // Declared before the host, and so destroyed after it, because the host was given its address.
    vexaltest::CallbackCatcher catcher;
    std::unique_ptr<TestHost> host;
    Overrides model;
    int32_t baseX = 0, baseY = 0, width = 1, height = 1;
    uint8_t walkStepFlag = 0;
    // What GetWalkPath should say: a list while true, null while false.
    bool walking = false;
    // The target of the last StartWalk, with distance and tolerance as the walk uses them after
    // replacement, so that Step can repeat the search for a new plan.
    struct {
        uint16_t X = 0, Y = 0;
        int8_t Z = 0;
        int32_t Distance = 0, ZTolerance = 0;
    } walk;
    // The plan last seen. A difference from it is how Step notices that the walk has planned
    // again.
    std::vector<PathPoint> walkPoints;
    std::ostringstream log;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh Run for every input. Apart from the pathfinder, only the clock and the shared
    // reference search live on between inputs; Go resets the clock, and Reference() refills the
    // search's callbacks and overrides.
    Run(data, size).Go();
    return 0;
}
