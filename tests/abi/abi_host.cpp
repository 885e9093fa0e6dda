// A host that knows the pathfinder only as a binary: it loads the library by file name, calls every
// operation by vtable slot through plain function pointers and reads records by byte offset. It
// includes nothing of ours, so a slot or a record that moves breaks it as it would break a host
// built by another compiler. The same source runs on Linux and, cross-built, under Windows.
//
// Usage: abi_host [library]   (Windows default: VexalPathfinder64.dll beside the program)
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace {

// ---- Checks ---------------------------------------------------------------------------------

int g_Checks = 0;
// Callbacks and TileRelease raise this directly as well as through Check, so a run can report more
// failures than its checks alone would explain. Any non-zero value makes main return 1.
int g_Failures = 0;
// Printed in front of each failure. Only the pointer is kept, so a section name must outlive its
// section; the tests pass string literals or names from their case tables.
const char* g_Section = "";

// Silent on success, so the output holds failures and the final tally. The values are widened to
// long long so that 32-bit results, counts and pointer differences all go through one function.
void Check(bool ok, const char* what, long long expected, long long actual) {
    ++g_Checks;
    if (!ok) {
        ++g_Failures;
        printf("FAIL [%s] %s: expected %lld, got %lld\n", g_Section, what, expected, actual);
    }
}
void CheckEq(const char* what, long long expected, long long actual) {
    Check(expected == actual, what, expected, actual);
}
void CheckTrue(const char* what, bool ok) { Check(ok, what, 1, ok ? 1 : 0); }

// ---- The host's TileData: a hand-made vtable whose entry 1 is Release ---------------------------

typedef void (*AnyFn)();
typedef void (*TileSlot0Fn)(void* self, unsigned flags);
typedef void (*TileReleaseFn)(void* self);

// Stamped into each tile that HostTileData makes. The callbacks compare it before they rely on the
// other fields of a pointer the library hands back.
const uint32_t kTileMagic = 0x54494c45;

// One object handed to the library. It is never freed while the library is loaded, so Releases can
// still be read and raised if Release comes late or twice.
struct HostTile {
    const AnyFn* Vtable;  // must stay first: the library reads it as the object's vtable pointer
    uint32_t Magic;
    int32_t X, Y;
    int32_t Releases;
    int32_t Operation;  // the host operation during which it was handed out
};

// Fills entry 0 so that Release lands at index 1. A call that arrives here means the library's
// idea of the vtable layout differs from the host's.
void TileSlot0(void*, unsigned) {
    ++g_Failures;
    printf("FAIL [%s] the library called slot 0 of a host TileData\n", g_Section);
}

// Only counts the release and frees nothing. Freeing here would make a second release touch dead
// memory instead of being reported, and would take away the record that CheckOperationReleasedAll
// reads later.
void TileRelease(void* self) {
    HostTile* tile = static_cast<HostTile*>(self);
    // Returns before anything is written, because a foreign object has no Releases field to raise.
    if (tile->Magic != kTileMagic) {
        ++g_Failures;
        printf("FAIL [%s] Release called on something that is no host TileData\n", g_Section);
        return;
    }
    // The first release brings the count to 1 and passes; a second brings it to 2 and is reported
    // with the tile's coordinates.
    if (++tile->Releases > 1) {
        ++g_Failures;
        printf("FAIL [%s] TileData of (%d,%d) released %d times\n", g_Section, tile->X, tile->Y, tile->Releases);
    }
}

const AnyFn kTileVtable[2] = {reinterpret_cast<AnyFn>(&TileSlot0), reinterpret_cast<AnyFn>(&TileRelease)};

// ---- The host's map: flat and open except for tiles without data --------------------------------

HostTile** g_Tiles = nullptr;
// Tiles recorded so far over the whole run, not just the current operation. main walks the same
// range to free them.
size_t g_TileCount = 0;
size_t g_TileCapacity = 0;
// Raised by BeginOperation and stamped into each tile, which lets the release check pick out one
// operation's tiles from the shared array.
int g_Operation = 0;

// Upper bound for g_WallCount; IsWall scans just the first g_WallCount entries, so setting that to
// 0 removes all walls without clearing the arrays.
const int kMaxWalls = 16;
int32_t g_WallX[kMaxWalls], g_WallY[kMaxWalls];
int g_WallCount = 0;

// Running totals that are not reset between tests. A test copies them before a call and subtracts
// afterwards to get that call's share.
struct CallCounts {
    long TileData, SourceZ, TargetZ, Step;
};
CallCounts g_Calls = {0, 0, 0, 0};

bool IsWall(int32_t x, int32_t y) {
    for (int i = 0; i < g_WallCount; ++i)
        if (g_WallX[i] == x && g_WallY[i] == y) return true;
    return false;
}

// A call the host makes from inside one of its callbacks, once, at the next callback of a kind.
enum CallbackKind { kNoCallback, kInTileData, kInSourceZ, kInTargetZ, kInStep };
// Arms one nested call. kNoCallback matches no callback, since each one passes its own kind to
// MaybeNest.
CallbackKind g_NestIn = kNoCallback;
bool (*g_Nested)() = nullptr;  // true when the nested call gave the answer expected of it
int g_NestedAnswer = -1;       // -1: it never ran

// Each host callback calls this right after counting itself, so the nested call runs while the
// outer library call is still on the stack, at a point chosen by kind.
void MaybeNest(CallbackKind kind) {
    if (g_NestIn != kind) return;
    // Disarmed before the call, because a nested search can reach these same callbacks and would
    // otherwise nest again without end.
    g_NestIn = kNoCallback;
    // The nested call's own callbacks are not the outer call's.
    CallCounts outer = g_Calls;
    g_NestedAnswer = g_Nested() ? 1 : 0;
    // The snapshot already includes the outer callback that is running now, so restoring it drops
    // only what the nested call added. That lets TestNestedCalls compare the outer counts exactly
    // with an undisturbed run.
    g_Calls = outer;
}

// A fresh object on every call, so releases can be counted per fetch.
void* HostTileData(int32_t x, int32_t y) {
    ++g_Calls.TileData;
    MaybeNest(kInTileData);
    // Map coordinates fit unsigned 16 bits. A search at y 65535 has neighbours at y 65536 and must
    // not ask for them. The failure is recorded, but the call still goes on to give an answer.
    if (x < 0 || x > 65535 || y < 0 || y > 65535) {
        ++g_Failures;
        printf("FAIL [%s] TileDataCallback asked for (%d,%d)\n", g_Section, x, y);
    }
    // Null stands for a tile without data. Nothing is recorded for it, so no release is expected
    // either.
    if (IsWall(x, y)) return nullptr;
    if (g_TileCount == g_TileCapacity) {
        // Grows from 0 to 1024 and then doubles: 1024, 2048, 4096.
        g_TileCapacity = g_TileCapacity ? g_TileCapacity * 2 : 1024;
        // The array holds pointers, so moving it leaves the tiles themselves where they are. The
        // library may be holding some of them at this moment.
        g_Tiles = static_cast<HostTile**>(realloc(g_Tiles, g_TileCapacity * sizeof(HostTile*)));
        if (!g_Tiles) abort();
    }
    HostTile* tile = static_cast<HostTile*>(malloc(sizeof(HostTile)));
    if (!tile) abort();
    tile->Vtable = kTileVtable;
    tile->Magic = kTileMagic;
    tile->X = x;
    tile->Y = y;
    tile->Releases = 0;
    // A nested call does not start a new operation, so tiles it fetches carry the outer call's
    // number and must be released with them.
    tile->Operation = g_Operation;
    g_Tiles[g_TileCount++] = tile;
    return tile;
}

// Reports a pointer that is null, foreign or already released, and then returns normally. Callers
// that go on to read the tile must therefore test it again themselves. The null test comes first
// because the others dereference the pointer.
void CheckUsable(void* data, const char* callback) {
    HostTile* tile = static_cast<HostTile*>(data);
    if (!tile || tile->Magic != kTileMagic || tile->Releases != 0) {
        ++g_Failures;
        printf("FAIL [%s] %s got a TileData that is %s\n", g_Section, callback,
               !tile                       ? "null"
               : tile->Magic != kTileMagic ? "not the host's"
                                           : "already released");
    }
}

void HostSourceZ(void* from, int32_t* sourceZA, int32_t* sourceZB, int32_t fromZ, int32_t direction) {
    ++g_Calls.SourceZ;
    MaybeNest(kInSourceZ);
    CheckUsable(from, "SourceZCallback");
    // The library fills both outputs before the call, the first with -128 and the second with
    // fromZ. The host checks them and leaves them alone, so the presets are also its answer.
    // Directions 0 to 7 are accepted, and 100 besides.
    if (*sourceZA != -128 || *sourceZB != fromZ || ((direction < 0 || direction > 7) && direction != 100)) {
        ++g_Failures;
        printf("FAIL [%s] SourceZCallback presets %d/%d, fromZ %d, direction %d\n", g_Section, *sourceZA, *sourceZB,
               fromZ, direction);
    }
}

// The height stays what it was: a flat map at any z.
int32_t HostTargetZ(void* to, int32_t, int32_t, int32_t toX, int32_t toY, int8_t fromZ, uint8_t mainMove) {
    ++g_Calls.TargetZ;
    MaybeNest(kInTargetZ);
    CheckUsable(to, "TargetZCallback");
    HostTile* tile = static_cast<HostTile*>(to);
    // The pointer is tested again because CheckUsable does not stop on a bad one. The data must
    // belong to the very tile whose coordinates are passed, which catches a cache that mixes up
    // its entries.
    if (tile && tile->Magic == kTileMagic && (tile->X != toX || tile->Y != toY || mainMove > 1)) {
        ++g_Failures;
        printf("FAIL [%s] TargetZCallback for (%d,%d) got data of (%d,%d), mainMove %d\n", g_Section, toX, toY, tile->X,
               tile->Y, mainMove);
    }
    // Giving back the height it came from keeps a whole search at the start's z. CheckPathShape
    // and the area test, which expects z 3 in each record, depend on that.
    return fromZ;
}

// The walker the walk test plays; StepCallback moves it.
struct Walker {
    int32_t X, Y, Z;
    // A direction from 0 to 7, used as an index into kDx and kDy. Only a turn request changes it.
    uint8_t Facing;
    // The stepFlag that HostStep demands. It matches the next-to-last argument given to StartWalk:
    // 1 in TestWalk, 0 in RunOuter.
    uint8_t ExpectedStepFlag;
    // Mismatches counts steps requested in a direction the walker was not facing. Such a step is
    // still carried out.
    int Turns, Steps, Mismatches;
};
Walker g_Walker;
// Offsets by direction, clockwise from 0 with y growing downwards: 0 is (0,-1), 2 is (1,0), 3 is
// (1,1) and 5 is (-1,1). Both arrays must keep the same order.
const int32_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int32_t kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Plays a host that obeys at once: it moves or turns g_Walker and returns 1 for accepted. The walk
// loop then passes the changed position and facing into the next WalkStep.
uint8_t HostStep(uint8_t stepFlag, int32_t direction, uint8_t turnOnly) {
    ++g_Calls.Step;
    MaybeNest(kInStep);
    // The range test on direction also guards the table lookups below, so a bad request returns 0
    // before anything moves.
    if (stepFlag != g_Walker.ExpectedStepFlag || direction < 0 || direction > 7 || turnOnly > 1) {
        ++g_Failures;
        printf("FAIL [%s] StepCallback(%d, %d, %d)\n", g_Section, stepFlag, direction, turnOnly);
        return 0;
    }
    // A turn changes the facing and leaves the position alone; the step in that direction has to
    // come as a separate request.
    if (turnOnly) {
        g_Walker.Facing = static_cast<uint8_t>(direction);
        ++g_Walker.Turns;
        return 1;
    }
    if (direction != g_Walker.Facing) ++g_Walker.Mismatches;
    g_Walker.X += kDx[direction];
    g_Walker.Y += kDy[direction];
    ++g_Walker.Steps;
    return 1;
}

// Callbacks that must never run: registered first, then replaced.
void* StaleTileData(int32_t, int32_t) {
    ++g_Failures;
    printf("FAIL [%s] a replaced TileDataCallback ran\n", g_Section);
    return nullptr;
}
void StaleSourceZ(void*, int32_t*, int32_t*, int32_t, int32_t) {
    ++g_Failures;
    printf("FAIL [%s] a replaced SourceZCallback ran\n", g_Section);
}
int32_t StaleTargetZ(void*, int32_t, int32_t, int32_t, int32_t, int8_t, uint8_t) {
    ++g_Failures;
    printf("FAIL [%s] a replaced TargetZCallback ran\n", g_Section);
    return -128;
}
uint8_t StaleStep(uint8_t, int32_t, uint8_t) {
    ++g_Failures;
    printf("FAIL [%s] a replaced StepCallback ran\n", g_Section);
    return 0;
}

// Marks the start of a host operation; tiles handed out from now on belong to it.
void BeginOperation(const char* section) {
    g_Section = section;
    ++g_Operation;
}

// A search's cache releases every object it fetched, once, before the call returns.
void CheckOperationReleasedAll() {
    int unreleased = 0;
    // The test is for exactly one release, so a tile released twice counts here too, in addition
    // to the report made by TileRelease.
    for (size_t i = 0; i < g_TileCount; ++i)
        if (g_Tiles[i]->Operation == g_Operation && g_Tiles[i]->Releases != 1) ++unreleased;
    CheckEq("TileData fetched but not released", 0, unreleased);
}

// ---- The library, by slot ------------------------------------------------------------------

typedef void* (*TileDataCb)(int32_t, int32_t);
typedef void (*SourceZCb)(void*, int32_t*, int32_t*, int32_t, int32_t);
typedef int32_t (*TargetZCb)(void*, int32_t, int32_t, int32_t, int32_t, int8_t, uint8_t);
typedef uint8_t (*StepCb)(uint8_t, int32_t, uint8_t);

typedef void* (*GetPathfinderFn)();
// Slots used on the pathfinder: 1 to 4 set the callbacks, 5 is FindPath, 6 StartWalk, 7 WalkStep,
// 8 and 9 add and clear blocked tiles, 10 and 11 add and clear walkable tiles, 12 counts an area,
// 13 a ring, and 14 is GetWalkPath. The object itself travels as an explicit first argument.
typedef void (*SetTileDataFn)(void*, TileDataCb);
typedef void (*SetSourceZFn)(void*, SourceZCb);
typedef void (*SetTargetZFn)(void*, TargetZCb);
typedef void (*SetStepFn)(void*, StepCb);
// The second argument receives the status. A returned list belongs to the caller, who gives it
// back through the list's own slot 1.
typedef void* (*FindPathFn)(void*, int32_t*, uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t, int32_t, int32_t,
                            uint8_t, uint8_t);
typedef uint8_t (*StartWalkFn)(void*, uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t, int32_t, int32_t, uint8_t,
                               uint8_t);
typedef uint8_t (*WalkStepFn)(void*, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t);
typedef void (*AddTileFn)(void*, int32_t, int32_t, int32_t);
typedef void (*ClearTilesFn)(void*);
typedef void* (*CountAreaFn)(void*, uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t,
                             uint8_t, uint8_t);
typedef void* (*CountRingFn)(void*, uint16_t, uint16_t, int8_t, uint16_t, uint16_t, uint8_t, uint8_t);
// The two pointers receive the point count and the current index. Unlike the lists from FindPath
// and the counts, this one stays with the pathfinder, so the tests never release it.
typedef void* (*GetWalkPathFn)(void*, int32_t*, int32_t*);

// Path lists and steps lists share these slots: 1 releases, 2 gives the count, 3 gives the address
// of an item. Only the record size differs, 5 bytes against 9.
typedef void (*ListReleaseFn)(void*);
typedef int32_t (*ListCountFn)(void*);
typedef const uint8_t* (*ListItemFn)(void*, uint32_t);

// The first pointer-sized field of the object is the address of its function table, and slot
// counts entries in that table from 0. HostTile mirrors the same layout in the other direction.
AnyFn Slot(void* object, int slot) { return (*static_cast<AnyFn* const*>(object))[slot]; }

template <typename Fn>
Fn At(void* object, int slot) {
    return reinterpret_cast<Fn>(Slot(object, slot));
}

// Set once in main before the first test and used by all of them. The host never releases it;
// unloading the library ends its life.
void* g_Pf = nullptr;

// Put together byte by byte, low byte first, so the address needs no alignment. Bytes FC FF give
// 65532.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The shifts are done unsigned so that a high top byte does not overflow a signed int. Four FF
// bytes give -1, the steps value expected for a blocked tile.
int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

struct Point {
    int32_t X, Y, Z;
};

// Limit for the points arrays that the tests keep on the stack. ReadPath refuses a larger count
// before it writes anything.
const int kMaxPoints = 1000;

// Reads a path list by offset (5 bytes a point) and checks that its items lie back to back.
int ReadPath(void* list, Point* out) {
    // A count out of range or a wrong item distance is reported and gives 0, so callers then see
    // an empty path instead of half-read points.
    int32_t count = At<ListCountFn>(list, 2)(list);
    if (count < 0 || count > kMaxPoints) {
        CheckTrue("path count in 0..1000", false);
        return 0;
    }
    const uint8_t* first = At<ListItemFn>(list, 3)(list, 0);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* item = At<ListItemFn>(list, 3)(list, static_cast<uint32_t>(i));
        // A point is x in two bytes, y in two and z in one, with no padding: item 2 must start 10
        // bytes after item 0. A padded record of 6 bytes would already show at item 1.
        if (item != first + 5 * i) {
            CheckEq("byte distance of path item from item 0", 5 * i, item - first);
            return 0;
        }
        out[i].X = U16(item);
        out[i].Y = U16(item + 2);
        // The cast brings back the sign: byte FB becomes -5, the height used at the map's far
        // corner.
        out[i].Z = static_cast<int8_t>(item[4]);
    }
    return count;
}

// True for the eight surrounding tiles. The same tile gives dx and dy of 0 and is no neighbour, so
// a path that repeats a point counts as broken.
bool IsNeighbour(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    int32_t dx = ax > bx ? ax - bx : bx - ax, dy = ay > by ? ay - by : by - ay;
    return (dx | dy) != 0 && dx <= 1 && dy <= 1;
}

// Every point a neighbour of the one before it, the first of the start, the last the target.
void CheckPathShape(const Point* points, int count, Point start, Point target) {
    CheckTrue("path is not empty", count > 0);
    if (count == 0) return;
    int broken = 0;
    for (int i = 0; i < count; ++i) {
        // The list does not contain the start, so the first point is measured against start and
        // each later one against its predecessor.
        Point prev = i ? points[i - 1] : start;
        if (!IsNeighbour(prev.X, prev.Y, points[i].X, points[i].Y) || points[i].Z != start.Z) ++broken;
    }
    CheckEq("path points that are no step from the one before", 0, broken);
    CheckEq("last point x", target.X, points[count - 1].X);
    CheckEq("last point y", target.Y, points[count - 1].Y);
}

bool PathContains(const Point* points, int count, int32_t x, int32_t y) {
    for (int i = 0; i < count; ++i)
        if (points[i].X == x && points[i].Y == y) return true;
    return false;
}

// Calls slot 5 with both trailing flags 0. The status is first set to 12345, which no test
// expects, so a call that leaves it unwritten shows up as a failure.
void* FindPath(int32_t* status, uint16_t sx, uint16_t sy, int8_t sz, uint16_t tx, uint16_t ty, int8_t tz,
               int32_t distance, int32_t zTolerance) {
    *status = 12345;
    return At<FindPathFn>(g_Pf, 5)(g_Pf, status, sx, sy, sz, tx, ty, tz, distance, zTolerance, 0, 0);
}

void ReleaseList(void* list) { At<ListReleaseFn>(list, 1)(list); }

// ---- The checks ------------------------------------------------------------------------------

void TestObject(GetPathfinderFn getPathfinder) {
    g_Section = "object";
    CheckTrue("GetPathfinder returns the same object twice", getPathfinder() == g_Pf);
    int missing = 0;
    // Slots 0 to 15 are only tested for null here. This runs before the other tests start calling
    // through them.
    for (int slot = 0; slot < 16; ++slot)
        if (!Slot(g_Pf, slot)) ++missing;
    CheckEq("null entries among vtable slots 0..15", 0, missing);
}

// Must run before the first search, since it installs the callbacks that the remaining tests rely
// on.
void TestSetters() {
    // The stale set goes in first; the second call of each setter must win.
    At<SetTileDataFn>(g_Pf, 1)(g_Pf, &StaleTileData);
    At<SetSourceZFn>(g_Pf, 2)(g_Pf, &StaleSourceZ);
    At<SetTargetZFn>(g_Pf, 3)(g_Pf, &StaleTargetZ);
    At<SetStepFn>(g_Pf, 4)(g_Pf, &StaleStep);
    At<SetTileDataFn>(g_Pf, 1)(g_Pf, &HostTileData);
    At<SetSourceZFn>(g_Pf, 2)(g_Pf, &HostSourceZ);
    At<SetTargetZFn>(g_Pf, 3)(g_Pf, &HostTargetZ);
    At<SetStepFn>(g_Pf, 4)(g_Pf, &HostStep);
}

// Three steps east on an open map, and the same moves at the map's far corner, where coordinates
// only fit unsigned 16 bits and heights are negative.
void TestFindPathStraightLine() {
    struct Case {
        const char* Name;
        uint16_t X, Y;
        int8_t Z;
    };
    const Case cases[] = {
        {"FindPath three steps east", 100, 100, 0},
        {"FindPath at the map's far corner", 65532, 65535, -5},
    };
    for (const Case& c : cases) {
        BeginOperation(c.Name);
        CallCounts before = g_Calls;
        int32_t status = 0;
        // The sum is formed as int and narrowed again: 65532 + 3 is 65535, the largest x that
        // still fits.
        void* list = FindPath(&status, c.X, c.Y, c.Z, static_cast<uint16_t>(c.X + 3), c.Y, c.Z, 0, 0);
        CheckEq("status", 3, status);
        CheckTrue("a list is returned", list != nullptr);
        // A right path alone would not prove that the callbacks were used, so each of the three
        // counters must have grown during the call.
        CheckTrue("the host was asked about tiles", g_Calls.TileData > before.TileData &&
                                                        g_Calls.SourceZ > before.SourceZ &&
                                                        g_Calls.TargetZ > before.TargetZ);
        if (list) {
            Point points[kMaxPoints];
            int count = ReadPath(list, points);
            CheckEq("GetCount", 3, count);
            // Bounded by 3 as well as by count, because a wrong count is only reported above and
            // the loop still runs.
            for (int i = 0; i < count && i < 3; ++i) {
                // The start is not part of the list, so point 0 is one step on. From 65532 the
                // expected values are 65533, 65534 and 65535.
                CheckEq("point x", c.X + 1 + i, points[i].X);
                CheckEq("point y", c.Y, points[i].Y);
                CheckEq("point z", c.Z, points[i].Z);
            }
            ReleaseList(list);
        }
        CheckOperationReleasedAll();
    }
}

void TestFindPathRefusals() {
    struct Case {
        const char* Name;
        uint16_t StartX, TargetX;
        int32_t Distance, ZTolerance, Status;
    };
    const Case cases[] = {
        // Limits; negative values travel as signed 32-bit and fail as unsigned.
        {"distance 21", 100, 103, 21, 0, -2},
        {"distance -1", 100, 103, -1, 0, -2},
        {"zTolerance 256", 100, 103, 0, 256, -2},
        {"zTolerance -1", 100, 103, 0, -1, -2},
        // Already there, and too far apart.
        {"start within distance 3 of the target", 100, 103, 3, 0, 0},
        {"start 1001 tiles from the target", 100, 1101, 0, 0, -3},
    };
    for (const Case& c : cases) {
        BeginOperation(c.Name);
        CallCounts before = g_Calls;
        int32_t status = 0;
        void* list = FindPath(&status, c.StartX, 100, 0, c.TargetX, 100, 0, c.Distance, c.ZTolerance);
        CheckEq("status", c.Status, status);
        CheckTrue("no list", list == nullptr);
        // Both the refusals and the already-there case must be decided from the arguments alone,
        // before a single tile is fetched. Status 0 for distance 3 follows from 103 - 100 = 3.
        CheckEq(
            "callbacks made", 0,
            g_Calls.TileData - before.TileData + g_Calls.SourceZ - before.SourceZ + g_Calls.TargetZ - before.TargetZ);
        if (list) ReleaseList(list);
    }
}

// Runs the three-step search and reports whether (102, 100) lies on the path found.
bool SearchCrosses102(const char* section, int* count) {
    BeginOperation(section);
    int32_t status = 0;
    void* list = FindPath(&status, 100, 100, 0, 103, 100, 0, 0, 0);
    CheckTrue("a path is found", status > 0 && list != nullptr);
    // Stays false when there is no list too. Callers that expect a detour would accept that, which
    // is why the check above demands a path in its own right.
    bool crosses = false;
    *count = 0;
    if (list) {
        Point points[kMaxPoints];
        *count = ReadPath(list, points);
        // On success the status is the number of points, 3 for the straight path.
        CheckEq("status equals GetCount", status, *count);
        CheckPathShape(points, *count, Point{100, 100, 0}, Point{103, 100, 0});
        crosses = PathContains(points, *count, 102, 100);
        ReleaseList(list);
    }
    CheckOperationReleasedAll();
    return crosses;
}

// Each part undoes its own change, so the later tests start with empty override sets and no walls.
void TestOverrideSets() {
    AddTileFn addBlocked = At<AddTileFn>(g_Pf, 8), addWalkable = At<AddTileFn>(g_Pf, 10);
    ClearTilesFn clearBlocked = At<ClearTilesFn>(g_Pf, 9), clearWalkable = At<ClearTilesFn>(g_Pf, 11);
    int count = 0;

    addBlocked(g_Pf, 102, 100, 600000);
    CheckTrue("a blocked tile turns the path aside", !SearchCrosses102("blocked tile", &count));
    // Any three-step detour would have to end with a diagonal from (102,99) or (102,101) to
    // (103,100), right past the blocked tile. Asking for more than 3 therefore also checks that
    // the search does not cut that corner.
    CheckTrue("the way round is longer", count > 3);
    clearBlocked(g_Pf);
    CheckTrue("ClearBlockedTiles restores the straight path", SearchCrosses102("blocked set cleared", &count));
    CheckEq("straight path length", 3, count);

    addBlocked(g_Pf, 102, 100, 600000);
    // Adding the same tile again with 0 must cancel the earlier entry instead of standing beside
    // it, or the path would still turn aside.
    addBlocked(g_Pf, 102, 100, 0);
    CheckTrue("timeout 0 removes a blocked tile", SearchCrosses102("blocked tile removed", &count));

    // The host has no data for (102, 100): the walkable set overrules that.
    g_WallX[0] = 102;
    g_WallY[0] = 100;
    g_WallCount = 1;
    CheckTrue("a tile without data turns the path aside", !SearchCrosses102("host wall", &count));
    // HostTileData goes on returning null for this tile. CheckUsable reports a null pointer, so
    // the library must cross the tile without passing it to the height callbacks.
    addWalkable(g_Pf, 102, 100, 600000);
    CheckTrue("a walkable tile opens a tile without data", SearchCrosses102("walkable tile", &count));
    CheckEq("straight path length", 3, count);
    clearWalkable(g_Pf);
    CheckTrue("ClearWalkableTiles closes it again", !SearchCrosses102("walkable set cleared", &count));
    // The tests after this one count steps on an open map and would fail with the wall still
    // standing.
    g_WallCount = 0;
}

void TestWalk() {
    GetWalkPathFn getWalkPath = At<GetWalkPathFn>(g_Pf, 14);
    StartWalkFn startWalk = At<StartWalkFn>(g_Pf, 6);
    WalkStepFn walkStep = At<WalkStepFn>(g_Pf, 7);
    // Started at -1 so that the zeros checked below must have been written by the library.
    int32_t count = -1, index = -1;

    // These checks hold only while no walk has been started, so TestWalk has to come before
    // TestNestedCalls, which starts several.
    g_Section = "walk: before any walk";
    CheckTrue("GetWalkPath without a walk is null", getWalkPath(g_Pf, &count, &index) == nullptr);
    CheckEq("count without a walk", 0, count);
    CheckEq("index without a walk", 0, index);
    CheckTrue("WalkStep without a walk is false", walkStep(g_Pf, 100, 100, 0, 0, 0, 0) == 0);

    BeginOperation("walk: StartWalk");
    // Starts at (100,100,0) facing direction 0 and expects stepFlag 1, the value passed to
    // StartWalk below.
    g_Walker = Walker{100, 100, 0, 0, 1, 0, 0, 0};
    // Six tiles east and three down need at least max(6,3) = 6 steps. Each step of a shortest path
    // goes in direction 1, 2 or 3, so a walker facing 0 has to turn first.
    const Point target = {106, 103, 0};
    uint8_t started = startWalk(g_Pf, 100, 100, 0, 106, 103, 0, 0, 0, 1, 0);
    CheckEq("StartWalk", 1, started);
    CheckOperationReleasedAll();
    void* list = getWalkPath(g_Pf, &count, &index);
    CheckTrue("GetWalkPath shows the walk's list", list != nullptr);
    if (list) {
        Point points[kMaxPoints];
        int read = ReadPath(list, points);
        // The same length reached in two ways: through the out parameter and through the list's
        // own count slot.
        CheckEq("GetWalkPath count is the list's GetCount", read, count);
        CheckEq("index after StartWalk", 0, index);
        CheckPathShape(points, read, Point{100, 100, 0}, target);
    }

    BeginOperation("walk: deferred step");
    CallCounts before = g_Calls;
    // The last argument 1 asks for a deferred step: WalkStep answers true, so the walk goes on,
    // but makes no request and fetches no tile.
    CheckEq("WalkStep deferred right after StartWalk", 1, walkStep(g_Pf, 100, 100, 0, 0, 0, 1));
    CheckEq("callbacks made by a deferred step", 0, g_Calls.TileData - before.TileData + g_Calls.Step - before.Step);

    // The host carries out every request; WalkStep ends the walk at the goal with false.
    BeginOperation("walk: walking");
    int calls = 0;
    bool indexAdvanced = false;
    // HostStep has moved g_Walker during the previous call, so each round reports the position and
    // facing that the last request produced. The limit of 100 ends the loop if the walk never
    // does.
    while (calls < 100 && walkStep(g_Pf, g_Walker.X, g_Walker.Y, g_Walker.Z, g_Walker.Facing, 0, 0)) {
        ++calls;
        // Watched during the walk, so the check does not depend on what the index is after
        // arrival.
        if (getWalkPath(g_Pf, &count, &index) && index > 0) indexAdvanced = true;
    }
    CheckTrue("WalkStep returns false within 100 calls", calls < 100);
    CheckEq("walker x at the end", target.X, g_Walker.X);
    CheckEq("walker y at the end", target.Y, g_Walker.Y);
    CheckTrue("at least 6 steps were requested", g_Walker.Steps >= 6);
    CheckTrue("the walker was asked to turn", g_Walker.Turns > 0);
    CheckEq("steps requested against the walker's facing", 0, g_Walker.Mismatches);
    CheckTrue("an accepted step advances GetWalkPath's index", indexAdvanced);
    CheckEq("WalkStep at the goal stays false", 0,
            walkStep(g_Pf, g_Walker.X, g_Walker.Y, g_Walker.Z, g_Walker.Facing, 0, 0));
    CheckTrue("the list stays after arrival", getWalkPath(g_Pf, &count, &index) != nullptr && count > 0);
}

// A steps record widened to int32_t. Steps is -1 for a tile that cannot be reached and 0 for the
// start tile.
struct Record {
    int32_t X, Y, Z, Steps;
};

// Reads a steps list by offset (9 bytes a record) and checks that its items lie back to back.
int ReadSteps(void* list, Record* out, int capacity) {
    // Works like ReadPath, but the caller gives the array size. A count above it is reported and
    // gives 0 before anything is written to out.
    int32_t count = At<ListCountFn>(list, 2)(list);
    if (count < 0 || count > capacity) {
        CheckEq("steps record count", capacity, count);
        return 0;
    }
    const uint8_t* first = At<ListItemFn>(list, 3)(list, 0);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* item = At<ListItemFn>(list, 3)(list, static_cast<uint32_t>(i));
        // A record is x in two bytes, y in two, z in one and steps in four, 9 in all. Steps
        // therefore sits at offset 5, unaligned, and is read through I32.
        if (item != first + 9 * i) {
            CheckEq("byte distance of steps record from record 0", 9 * i, item - first);
            return 0;
        }
        out[i] = Record{U16(item), U16(item + 2), static_cast<int8_t>(item[4]), I32(item + 5)};
    }
    return count;
}

// Looks records up by position, so the tests do not depend on the order in which the library lists
// them. Null means the tile is absent.
const Record* FindRecord(const Record* records, int count, int32_t x, int32_t y) {
    for (int i = 0; i < count; ++i)
        if (records[i].X == x && records[i].Y == y) return &records[i];
    return nullptr;
}

void TestStepsCounts() {
    CountRingFn ring = At<CountRingFn>(g_Pf, 13);
    CountAreaFn area = At<CountAreaFn>(g_Pf, 12);
    Record records[64];

    BeginOperation("steps: ring 1..1");
    void* list = ring(g_Pf, 100, 100, 0, 1, 1, 0, 0);
    CheckTrue("a list is returned", list != nullptr);
    if (list) {
        int count = ReadSteps(list, records, 64);
        CheckEq("records", 8, count);
        int wrong = 0;
        // Radius 1 to 1 leaves the start out and covers its eight neighbours. With exactly 8
        // records and each neighbour found, there is no room for a duplicate or a stray tile.
        for (int d = 0; d < 8; ++d) {
            const Record* r = FindRecord(records, count, 100 + kDx[d], 100 + kDy[d]);
            if (!r || r->Steps != 1 || r->Z != 0) ++wrong;
        }
        CheckEq("neighbours missing or not 1 step away at z 0", 0, wrong);
        ReleaseList(list);
    }
    CheckOperationReleasedAll();

    // Walker at z 3 in a 3 x 4 rectangle with one blocked tile; z1 and z2 change nothing.
    BeginOperation("steps: area");
    At<AddTileFn>(g_Pf, 8)(g_Pf, 99, 102, 600000);
    list = area(g_Pf, 100, 100, 3, 99, 99, 5, 101, 102, -7, 0, 0);
    // Cleared straight after the call and before the checks, so the blocked tile cannot reach the
    // tests that follow, whatever the checks find.
    At<ClearTilesFn>(g_Pf, 9)(g_Pf);
    CheckTrue("a list is returned", list != nullptr);
    if (list) {
        int count = ReadSteps(list, records, 64);
        // 3 columns by 4 rows. The start tile and the blocked one are listed too, not left out.
        CheckEq("records", 12, count);
        int wrong = 0;
        for (int32_t x = 99; x <= 101; ++x) {
            for (int32_t y = 99; y <= 102; ++y) {
                const Record* r = FindRecord(records, count, x, y);
                int32_t dx = x > 100 ? x - 100 : 100 - x, dy = y > 100 ? y - 100 : 100 - y;
                // A diagonal counts as one step, so the distance is the larger of dx and dy:
                // (101,102) gives max(1,2) = 2 and (100,100) gives 0. The blocked tile (99,102)
                // gives -1.
                int32_t expected = x == 99 && y == 102 ? -1 : dx > dy ? dx : dy;
                if (!r || r->Steps != expected || r->Z != 3) {
                    ++wrong;
                    printf("  (%d,%d): expected steps %d at z 3, got %s %d at z %d\n", x, y, expected,
                           r ? "" : "no record", r ? r->Steps : 0, r ? r->Z : 0);
                }
            }
        }
        CheckEq("records with wrong steps or z", 0, wrong);
        ReleaseList(list);
    }
    CheckOperationReleasedAll();

    BeginOperation("steps: empty sets");
    CheckTrue("ring with inner radius above outer is null", ring(g_Pf, 100, 100, 0, 2, 1, 0, 0) == nullptr);
    CheckTrue("area with x1 > x2 is null", area(g_Pf, 100, 100, 0, 101, 99, 0, 99, 101, 0, 0, 0) == nullptr);
    CheckOperationReleasedAll();
}

// ---- Calls from inside a callback -------------------------------------------------------------

bool NestedFindPathIsRefused() {
    // Searches for a different target than the outer call, so an answer mixed up between the two
    // would show.
    int32_t status = 0;
    void* list = FindPath(&status, 100, 100, 0, 102, 101, 0, 0, 0);
    // Released even when the refusal failed to come, so an unexpected list is not left behind.
    if (list) ReleaseList(list);
    return status == -5 && !list;
}
bool NestedFindPathWorks() {
    int32_t status = 0;
    void* list = FindPath(&status, 100, 100, 0, 102, 101, 0, 0, 0);
    if (list) ReleaseList(list);
    // From (100,100) to (102,101) takes one diagonal and one straight step, hence status 2.
    return status == 2 && list;
}
// Uses a route of its own, down from (102,100) to (102,105), unlike the outer walk towards
// (106,100).
bool NestedStartWalk() { return At<StartWalkFn>(g_Pf, 6)(g_Pf, 102, 100, 0, 102, 105, 0, 0, 0, 0, 0) != 0; }
bool NestedStartWalkIsRefused() { return !NestedStartWalk(); }
bool NestedWalkStepIsRefused() {
    return At<WalkStepFn>(g_Pf, 7)(g_Pf, g_Walker.X, g_Walker.Y, g_Walker.Z, g_Walker.Facing, 0, 0) == 0;
}
bool NestedCountIsRefused() {
    void* list = At<CountAreaFn>(g_Pf, 12)(g_Pf, 100, 100, 0, 101, 101, 0, 102, 102, 0, 0, 0);
    if (list) ReleaseList(list);
    return list == nullptr;
}

// The values run from 0 without gaps because TestNestedCalls uses them as indexes into its array
// of undisturbed results.
enum OuterCall { kOuterFindPath, kOuterRing, kOuterWalkStep };

// One outer call, its answer as a number, and the walk's index afterwards.
struct OuterSeen {
    long long Answer;
    CallCounts Calls;
    // Preset to -1 by RunOuter and then filled through GetWalkPath. It is compared only for the
    // WalkStep rows.
    int32_t WalkIndex;
};

// nested runs from the first callback of kind `in` after the outer call's preparation.
OuterSeen RunOuter(OuterCall outer, CallbackKind in, bool (*nested)()) {
    OuterSeen seen = {0, {0, 0, 0, 0}, -1};
    int32_t count = 0;
    if (outer == kOuterWalkStep) {
        // Faces direction 2, straight along the route to (106,100), and expects stepFlag 0 because
        // StartWalk gets 0 in that place.
        g_Walker = Walker{100, 100, 0, 2, 0, 0, 0, 0};
        CheckEq("StartWalk before the step", 1, At<StartWalkFn>(g_Pf, 6)(g_Pf, 100, 100, 0, 106, 100, 0, 0, 0, 0, 0));
        // Taken before g_NestIn is armed, so the nested call falls into the next WalkStep, in the
        // middle of a walk.
        CheckEq("the walk's first step", 1, At<WalkStepFn>(g_Pf, 7)(g_Pf, 100, 100, 0, 2, 0, 0));
    }
    g_NestIn = in;
    g_Nested = nested;
    g_NestedAnswer = -1;
    // Taken after the preparation, so the callbacks made by StartWalk and the first step are not
    // counted as the outer call's.
    CallCounts before = g_Calls;
    if (outer == kOuterFindPath) {
        int32_t status = 0;
        void* list = FindPath(&status, 100, 100, 0, 103, 100, 0, 0, 0);
        // Packs both results into one number: status 3 with a list gives 31, status -3 without one
        // gives -30.
        seen.Answer = status * 10 + (list ? 1 : 0);
        if (list) ReleaseList(list);
    } else if (outer == kOuterRing) {
        void* list = At<CountRingFn>(g_Pf, 13)(g_Pf, 100, 100, 0, 1, 1, 0, 0);
        if (list) {
            Record records[8];
            int n = ReadSteps(list, records, 8);
            // Folds the records in list order, so a changed value or order alters the result.
            // Eight records of 1 step run 1, 4, 13, 40, 121, 364, 1093, 3280.
            for (int i = 0; i < n; ++i) seen.Answer = seen.Answer * 3 + records[i].Steps;
            ReleaseList(list);
        }
    } else {
        seen.Answer =
            At<WalkStepFn>(g_Pf, 7)(g_Pf, g_Walker.X, g_Walker.Y, g_Walker.Z, g_Walker.Facing, 0, 0) * 1000000 +
            g_Walker.X * 1000 + g_Walker.Y;
    }
    // If the awaited callback never came, the nested call would still be armed and would go off in
    // a later search. g_NestedAnswer then stays at -1 and gives the miss away.
    g_NestIn = kNoCallback;
    seen.Calls = CallCounts{g_Calls.TileData - before.TileData, g_Calls.SourceZ - before.SourceZ,
                            g_Calls.TargetZ - before.TargetZ, g_Calls.Step - before.Step};
    At<GetWalkPathFn>(g_Pf, 14)(g_Pf, &count, &seen.WalkIndex);
    return seen;
}

// Refused where it would disturb the running call, working where it cannot: either way the outer
// call answers and asks the host exactly as without it, releases what it fetched, and the next
// search is right.
void TestNestedCalls() {
    struct Row {
        const char* Name;
        OuterCall Outer;
        CallbackKind In;
        bool (*Nested)();
    };
    const Row rows[] = {
        {"FindPath from the TileDataCallback of FindPath", kOuterFindPath, kInTileData, &NestedFindPathIsRefused},
        {"FindPath from the SourceZCallback of FindPath", kOuterFindPath, kInSourceZ, &NestedFindPathIsRefused},
        {"CountStepsInArea from the TargetZCallback of FindPath", kOuterFindPath, kInTargetZ, &NestedCountIsRefused},
        {"StartWalk from the TileDataCallback of FindPath", kOuterFindPath, kInTileData, &NestedStartWalkIsRefused},
        {"FindPath from the TargetZCallback of a steps count", kOuterRing, kInTargetZ, &NestedFindPathIsRefused},
        {"WalkStep from the TileDataCallback of WalkStep", kOuterWalkStep, kInTileData, &NestedWalkStepIsRefused},
        {"StartWalk from the TargetZCallback of WalkStep", kOuterWalkStep, kInTargetZ, &NestedStartWalkIsRefused},
        {"WalkStep from the StepCallback", kOuterWalkStep, kInStep, &NestedWalkStepIsRefused},
        {"FindPath from the StepCallback", kOuterWalkStep, kInStep, &NestedFindPathWorks},
        {"StartWalk from the StepCallback", kOuterWalkStep, kInStep, &NestedStartWalk},
    };
    // Undisturbed results indexed by OuterCall, gathered before any nesting so that each row is
    // measured against the same baseline.
    OuterSeen alone[3];
    for (int outer = kOuterFindPath; outer <= kOuterWalkStep; ++outer) {
        BeginOperation("nested: the outer call alone");
        alone[outer] = RunOuter(static_cast<OuterCall>(outer), kNoCallback, nullptr);
    }
    for (const Row& row : rows) {
        BeginOperation(row.Name);
        OuterSeen seen = RunOuter(row.Outer, row.In, row.Nested);
        // 1 means it ran and answered as expected, 0 that it gave another answer, and -1 that the
        // chosen callback never happened.
        CheckEq("the nested call ran and gave its answer", 1, g_NestedAnswer);
        const OuterSeen& expected = alone[row.Outer];
        CheckEq("outer answer", expected.Answer, seen.Answer);
        CheckEq("outer TileDataCallback calls", expected.Calls.TileData, seen.Calls.TileData);
        CheckEq("outer SourceZCallback calls", expected.Calls.SourceZ, seen.Calls.SourceZ);
        CheckEq("outer TargetZCallback calls", expected.Calls.TargetZ, seen.Calls.TargetZ);
        CheckEq("outer StepCallback calls", expected.Calls.Step, seen.Calls.Step);
        if (row.Outer == kOuterWalkStep) {
            // A walk started from the StepCallback begins at its first point.
            CheckEq("walk index", row.Nested == &NestedStartWalk ? 0 : expected.WalkIndex, seen.WalkIndex);
        } else {
            CheckOperationReleasedAll();  // the walk's checks keep theirs, by design
        }
        int count = 0;
        // A plain search after each row shows whether the nesting left something behind in the
        // pathfinder, such as a state that still refuses calls.
        SearchCrosses102(row.Name, &count);
        CheckEq("the next search's length", 3, count);
    }
}

void* OpenLibrary(const char* path) {
#if defined(_WIN32)
    wchar_t wide[1024];
    // The length -1 converts up to and including the terminator. A path that does not fit in 1024
    // wide characters makes this return 0, which main reports as a failed load.
    if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 1024)) return nullptr;
    return reinterpret_cast<void*>(LoadLibraryW(wide));
#else
    // RTLD_NOW resolves undefined symbols at load time, so a missing one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the library's symbols out of the lookup for other
    // libraries.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

AnyFn FindExport(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<AnyFn>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return reinterpret_cast<AnyFn>(dlsym(library, name));
#endif
}

void CloseLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

}  // namespace

// Returns 0 when all passed, 1 for a failure or a library that cannot be used, and 2 when the path
// is missing on systems other than Windows.
int main(int argc, char** argv) {
#if defined(_WIN32)
    const char* path = argc > 1 ? argv[1] : "VexalPathfinder64.dll";
#else
    if (argc < 2) {
        printf("usage: %s path/to/VexalPathfinder64.so\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
#endif
    void* library = OpenLibrary(path);
    if (!library) {
        printf("FAIL cannot load %s\n", path);
        return 1;
    }
    // Looked up by its plain name, so the library has to export it without C++ name mangling. It
    // is the only symbol the host needs; everything else goes through vtable slots.
    GetPathfinderFn getPathfinder = reinterpret_cast<GetPathfinderFn>(FindExport(library, "GetPathfinder"));
    // g_Pf is assigned inside the condition, after the null test on the function pointer has made
    // the call possible.
    if (!getPathfinder || !(g_Pf = getPathfinder())) {
        printf("FAIL GetPathfinder is missing or returned null\n");
        return 1;
    }

    // The order matters: the setters install the callbacks for the rest, and TestWalk needs a
    // pathfinder that has not yet walked.
    TestObject(getPathfinder);
    TestSetters();
    TestFindPathStraightLine();
    TestFindPathRefusals();
    TestOverrideSets();
    TestWalk();
    TestStepsCounts();
    TestNestedCalls();

    // Unloading destroys the pathfinder, which still holds the walk's list.
    g_Section = "unload";
    // Must come before the tiles are freed. A walk may keep tiles between calls, and a Release
    // made during unloading still reads and writes the HostTile and runs code in this program.
    CloseLibrary(library);
    for (size_t i = 0; i < g_TileCount; ++i) free(g_Tiles[i]);
    free(g_Tiles);

    printf("%s: %d checks, %d failures\n", g_Failures ? "FAILED" : "passed", g_Checks, g_Failures);
    return g_Failures ? 1 : 0;
}
