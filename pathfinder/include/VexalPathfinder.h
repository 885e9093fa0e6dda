// VexalPathfinder64: the header a host includes.
//
// Usage
//   1. IVexalPathfinderInterface* pf = GetPathfinder();   // never null, never destroyed by the host
//   2. Register all four callbacks (slots 1 to 4) before any search, walk or count.
//   3. FindPath / CountStepsInArea / CountStepsInRing return lists the host owns: read them with
//      GetCount and GetItem, then call Release exactly once.
//   4. The walk: StartWalk plans a path; WalkStep, called again and again with the walker's
//      position, sends one turn or step request per call through the StepCallback; GetWalkPath
//      shows the walk's list (owned by the pathfinder). WalkStep answers true for as long as it
//      sends requests, even when the host refuses every one, so a walker that is stuck would loop
//      for ever on "until it returns false". Bound the refusals:
//        int refusedInARow = 0;   // the StepCallback sets it to 0 when it carries a request out
//                                 // and adds 1 when it refuses one
//        if (pf->StartWalk(x, y, z, tx, ty, tz, distance, zTolerance, stepFlag, turnFlag)) {
//            while (refusedInARow < 20 && pf->WalkStep(x, y, z, facing, turnFlag, 0)) {
//                // x, y, z, facing: where the walker is now
//            }
//        }
//
// Heights are signed 8-bit; -128 means "no height", and as a TargetZCallback answer exactly
// -128 (as a 32-bit value) means the move is impossible.
//
// Binary interface: the host calls every operation by vtable slot number, possibly from a
// different compiler. Slot 0 of each interface takes exactly one vtable entry everywhere: the
// virtual destructor under the MSVC ABI, and under the Itanium ABI (g++, clang, MinGW), where a
// virtual destructor takes two entries, an ordinary virtual function with the same meaning as
// MSVC's deleting destructor (bit 0 of flags set: free the memory too).
//
// A class of the host that implements one of these interfaces (its TileData first of all) opens
// with VEXAL_PF_IMPLEMENT_SLOT0(ClassName), which gives it that slot on every compiler without an
// #if. Declare the class final: the slot destroys the object as its own class.
//   class MyTile final : public VexalPathfinderDll::TileData {
//       VEXAL_PF_IMPLEMENT_SLOT0(MyTile)
//       void Release() override;
//   };
#ifndef VEXAL_PATHFINDER_H
#define VEXAL_PATHFINDER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(VEXAL_PATHFINDER_BUILD)
#    define VEXAL_PATHFINDER_API __declspec(dllexport)
#  else
#    define VEXAL_PATHFINDER_API __declspec(dllimport)
#  endif
#else
#  define VEXAL_PATHFINDER_API __attribute__((visibility("default")))
#endif

#if defined(_MSC_VER)
// One entry: MSVC's deleting destructor.
#  define VEXAL_PF_SLOT0(Class) \
   public:                      \
    virtual ~Class() {}
#else
// One entry standing in for MSVC's deleting destructor; the real destructor is not virtual.
#  define VEXAL_PF_SLOT0(Class)                               \
   public:                                                    \
    virtual void* DeletingDestructor(unsigned int flags) = 0; \
                                                              \
   protected:                                                 \
    ~Class() {}                                               \
                                                              \
   public:
#endif

#if defined(_MSC_VER)
// The inherited virtual destructor is slot 0 already.
#  define VEXAL_PF_IMPLEMENT_SLOT0(Class) public:
#else
// Slot 0 with the meaning of MSVC's deleting destructor: bit 0 of flags set frees the memory too.
// It answers the object's address as MSVC's does. The address goes through an empty asm before
// the object goes, so the optimiser cannot tie the answer to the deleted pointer and warn.
#  define VEXAL_PF_IMPLEMENT_SLOT0(Class)                   \
   public:                                                  \
    void* DeletingDestructor(unsigned int flags) override { \
      void* address = this;                                 \
      __asm__("" : "+r"(address));                          \
      if (flags & 1) {                                      \
        delete this;                                        \
      } else {                                              \
        this->~Class();                                     \
      }                                                     \
      return address;                                       \
    }
#endif

namespace VexalPathfinderDll {

// Status codes that FindPath writes through its status pointer; a positive value N (1..999) is
// the number of points of the path found. The steps counter sees the search's own codes (N,
// kPathUnreachable, kPathTooLong, kPathNoStartNode) and never reports them.
enum PathStatus : int32_t {
    kPathAtGoal = 0,         // start already within the goal region; no list
    kPathUnreachable = -1,   // no path within the search window
    kPathBadArgument = -2,   // distance not in 0..20 or zTolerance not in 0..255
    kPathTooFar = -3,        // start and target more than 1000 tiles apart on an axis
    kPathTooLong = -4,       // the path found is longer than 999 points
    kPathBusy = -5,          // called from a map callback of a running search, count or walk check
    kPathNoStartNode = -10,  // the start's cell has no free node slot (all seven layers taken)
};

#pragma pack(push, 1)
// One tile of a path. Point 0 is the first tile to step onto; the start is never included.
struct PathPoint {
    uint16_t X;
    uint16_t Y;
    int8_t Z;  // height reached on the tile
};

// One answer of the steps counter.
struct StepCountEntry {
    uint16_t X;
    uint16_t Y;
    int8_t Z;       // reached tile: z on arrival; otherwise the walker's z
    int32_t Steps;  // 0: walker's own tile; 1..999: steps; -1: unreachable or farther than 1000
};
#pragma pack(pop)

static_assert(sizeof(PathPoint) == 5, "PathPoint is 5 bytes");
static_assert(offsetof(PathPoint, X) == 0 && offsetof(PathPoint, Y) == 2 && offsetof(PathPoint, Z) == 4,
              "PathPoint layout");
static_assert(sizeof(StepCountEntry) == 9, "StepCountEntry is 9 bytes");
static_assert(offsetof(StepCountEntry, Z) == 4 && offsetof(StepCountEntry, Steps) == 5, "StepCountEntry layout");

// Directions of a move, as the callbacks receive them: 0 is the step to y - 1, then clockwise.
// Even directions are orthogonal, odd ones diagonal.
enum MoveDirection : int32_t {
    kDirectionNorth = 0,      // dx  0, dy -1
    kDirectionNorthEast = 1,  // dx +1, dy -1
    kDirectionEast = 2,       // dx +1, dy  0
    kDirectionSouthEast = 3,  // dx +1, dy +1
    kDirectionSouth = 4,      // dx  0, dy +1
    kDirectionSouthWest = 5,  // dx -1, dy +1
    kDirectionWest = 6,       // dx -1, dy  0
    kDirectionNorthWest = 7,  // dx -1, dy -1
    kDirectionSameTile = 100  // SourceZCallback only, from the walk: a "move" onto the walker's tile
};

// The host's object for one tile. The pathfinder never looks inside; it only calls Release
// (vtable entry 1), once for each object a search's tile-data cache stored, when the search ends.
// The walk's checks fetch tile data without a cache and never release it (see Host rules).
class TileData {
    VEXAL_PF_SLOT0(TileData)
    virtual void Release() = 0;
};

// Host rules: what the pathfinder relies on.
//   - There is one pathfinder per process (GetPathfinder's) and one caller at a time: no locks,
//     so two threads must never be inside it at once. Every callback runs synchronously on the
//     calling thread, inside FindPath, StartWalk, WalkStep, CountStepsInArea or CountStepsInRing.
//   - A TileData handed to a search (FindPath, a plan of the walk, a steps count) stays in use
//     until that search's Release of it, which comes before the call returns; each such object is
//     released exactly once. Keep it valid until then.
//   - The walk's own checks (WalkStep re-tests up to 8 points ahead on every call) fetch tile data
//     without storing or releasing it. A host that allocates a TileData per call and frees it in
//     Release leaks every object of those checks (2428 objects in an 85-step walk). Keep the
//     objects instead: one per tile, made once, answered on every call; Release then does nothing.
//   - A callback may read the host's map, change it for later moves, change the override sets
//     (slots 8 to 11: they count from the next move judged) and call GetWalkPath. It must not
//     throw, unwind or longjmp through the pathfinder, and must not expect the calls listed as
//     refused below to do anything.
//
// Calls from inside a callback. A call that would disturb the running search, count or walk step
// is refused at once and touches nothing: the running call's answer, its host calls and its
// TileData releases stay exactly what they are without it.
//   Inside TileDataCallback, SourceZCallback, TargetZCallback or a TileData's Release (a search, a
//   count, or the walk's checks are running):
//     FindPath                                refused: status kPathBusy (-5), null
//     StartWalk, WalkStep                     refused: false
//     CountStepsInArea, CountStepsInRing      refused: null
//     Set...Callback (slots 1 to 4)           ignored: the running call keeps the callbacks whose
//                                             objects it holds
//     AddBlockedTile ... ClearWalkableTiles   work; they count from the next move judged
//     GetWalkPath                             works (reads only)
//   Inside StepCallback (the walk step's searches and checks are over):
//     WalkStep                                refused: false (one request per step)
//     everything else                         works; a StartWalk made there replaces the walk,
//                                             which then starts at its point 0
//   Slot 0 of the pathfinder does nothing anywhere.

// Tile data of (x, y), or null when the host has none (every move into the tile is impossible).
// x and y are unsigned 16-bit values passed as 32-bit integers.
typedef TileData* (*TileDataCallback)(int32_t x, int32_t y);
// Heights of the tile being left, for a move in direction (a MoveDirection). To the search sourceZA
// and sourceZB mean nothing: it presets them (-128 and fromZ), lets the host rewrite both here,
// and hands them unchanged to the TargetZCallback of the same move (with the presets when the
// tile being left has no data). They carry whatever the host needs to judge the move.
typedef void (*SourceZCallback)(TileData* from, int32_t* sourceZA, int32_t* sourceZB, int32_t fromZ, int32_t direction);
// Height reached on the entered tile (low 8 bits, signed), or exactly -128: impossible.
// mainMove is 1 for the move itself, 0 for a corner of a diagonal move.
typedef int32_t (*TargetZCallback)(TileData* to, int32_t sourceZA, int32_t sourceZB, int32_t toX, int32_t toY,
                                   int8_t fromZ, uint8_t mainMove);
// Walk request: turn to face direction (turnOnly 1) or step that way (turnOnly 0).
// Non-zero when the host carried it out.
typedef uint8_t (*StepCallback)(uint8_t stepFlag, int32_t direction, uint8_t turnOnly);

// A path returned by FindPath (owned by the caller) or shown by GetWalkPath (owned by the walk).
class IVexalPathResultList {
    VEXAL_PF_SLOT0(IVexalPathResultList)             // slot 0
    virtual void Release() = 0;                      // slot 1: destroys the list; once per list received
    virtual int GetCount() = 0;                      // slot 2: number of points (at most 999)
    virtual PathPoint* GetItem(uint32_t index) = 0;  // slot 3: point index; not bounds-tested
};

// Records of a steps count; owned by the caller, freed with Release.
class IVexalStepsCounterResultList {
    VEXAL_PF_SLOT0(IVexalStepsCounterResultList)          // slot 0
    virtual void Release() = 0;                           // slot 1
    virtual int GetCount() = 0;                           // slot 2
    virtual StepCountEntry* GetItem(uint32_t index) = 0;  // slot 3: not bounds-tested
};

class IVexalPathfinderInterface {
    VEXAL_PF_SLOT0(IVexalPathfinderInterface)  // slot 0: the host never destroys the pathfinder

   public:
    // Slots 1-4: store the callback, replacing the previous one; null is accepted.
    virtual void SetTileDataCallback(TileDataCallback callback) = 0;
    virtual void SetSourceZCallback(SourceZCallback callback) = 0;
    virtual void SetTargetZCallback(TargetZCallback callback) = 0;
    virtual void SetStepCallback(StepCallback callback) = 0;

    // Slot 5. Writes one status to *status (PathStatus): N (1..999) points found, 0 already at the
    // goal, -1 unreachable, -2 distance not in 0..20 or zTolerance not in 0..255, -3 more than
    // 1000 tiles apart on an axis, -4 path longer than 999 points, -5 called from inside a map
    // callback, -10 no free node at the start.
    // Returns the path (caller owns it, Release once) only for N > 0, else null. stepFlag and
    // turnFlag each double the turn cost.
    virtual IVexalPathResultList* FindPath(int32_t* status, uint16_t startX, uint16_t startY, int8_t startZ,
                                           uint16_t targetX, uint16_t targetY, int8_t targetZ, int32_t distance,
                                           int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag) = 0;

    // Slot 6. Plans a walk from the start to the target; true when a path was found (status > 0).
    // distance outside 0..20 becomes 1 and zTolerance outside 0..255 becomes 5.
    virtual bool StartWalk(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t targetX, uint16_t targetY,
                           int8_t targetZ, int32_t distance, int32_t zTolerance, uint8_t stepFlag,
                           uint8_t turnFlag) = 0;
    // Slot 7. One walk step from the walker's reported position: re-tests up to 8 points ahead,
    // plans again when the path no longer fits, and sends at most one StepCallback request.
    // True when a request was sent (accepted or not) or the call was deferred; false when there
    // is no walk, the walker arrived, strayed (more than 5 tiles from the next point, or 1000 from
    // the target), a plan failed, or a StepCallback is missing. Only the low 3 bits of facing count.
    // With deferReplan set, a due plan or pause point (every 10 accepted requests) is put off.
    virtual bool WalkStep(int32_t x, int32_t y, int32_t z, uint8_t facing, uint8_t turnFlag, uint8_t deferReplan) = 0;

    // Slots 8-11: tiles that overrule the host's map for timeoutMs milliseconds. A positive
    // timeout also takes the tile out of the other set; 0 or less removes it from this set.
    virtual void AddBlockedTile(int32_t x, int32_t y, int32_t timeoutMs) = 0;
    virtual void ClearBlockedTiles() = 0;
    virtual void AddWalkableTile(int32_t x, int32_t y, int32_t timeoutMs) = 0;
    virtual void ClearWalkableTiles() = 0;

    // Slot 12. Steps from the walker to every tile of the rectangle (x1..x2, y1..y2), records in
    // order of x, then y. Null when the rectangle is empty. Caller owns the list. z1, z2 are unused.
    // What a steps count costs: one search per tile (but the walker's own and those more than 1000
    // tiles away). A tile out of reach costs a search of the whole window around walker and tile
    // (every node the search can reach in up to 350 x 350 or 1050 x 1050 cells): a 300 x 300 area
    // on a 64 x 64 map took 43.7 s in one call. Ask for the tiles you need, within the map.
    virtual IVexalStepsCounterResultList* CountStepsInArea(uint16_t startX, uint16_t startY, int8_t startZ, uint16_t x1,
                                                           uint16_t y1, int8_t z1, uint16_t x2, uint16_t y2, int8_t z2,
                                                           uint8_t stepFlag, uint8_t turnFlag) = 0;
    // Slot 13. Steps from the centre to every tile of the square of outerRadius that lies at least
    // innerRadius from the centre on some axis. Null when that set is empty (also when the square
    // wraps at the map's edge). Caller owns the list.
    virtual IVexalStepsCounterResultList* CountStepsInRing(uint16_t centerX, uint16_t centerY, int8_t centerZ,
                                                           uint16_t innerRadius, uint16_t outerRadius, uint8_t stepFlag,
                                                           uint8_t turnFlag) = 0;
    // Slot 14. The walk's path and the index of the next point; null (and 0, 0) without a walk.
    // The list stays the pathfinder's: never Release it; it dies at the next StartWalk or plan.
    virtual IVexalPathResultList* GetWalkPath(int32_t* count, int32_t* index) = 0;
};

}  // namespace VexalPathfinderDll

// The library's one pathfinder; the same pointer on every call. The host never destroys it.
extern "C" VEXAL_PATHFINDER_API VexalPathfinderDll::IVexalPathfinderInterface* GetPathfinder(void);

#endif
