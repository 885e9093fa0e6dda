// Libraries that bench --against must refuse or catch, one per definition:
//   FAKE_NO_EXPORT        no GetPathfinder at all
//   FAKE_NULL             a GetPathfinder that answers null
//   FAKE_FORWARD          no GetPathfinder of its own, but a dependency (the tool's library) has one
//   FAKE_SHIFTED_TARGET   a real engine whose TargetZ calls carry toX with its low bit flipped: the
//                         map host ignores toX, so answers and call counts stay, only the calls differ
//   FAKE_NEAR_GOAL        a real engine that stops one tile short of the goal (distance 1)
#include "VexalPathfinder.h"

#if defined(FAKE_NO_EXPORT)
extern "C" __attribute__((visibility("default"))) int NotThePathfinder() { return 1; }
#elif defined(FAKE_NULL)
extern "C" __attribute__((visibility("default"))) VexalPathfinderDll::IVexalPathfinderInterface* GetPathfinder() {
    return nullptr;
}
#elif defined(FAKE_FORWARD)
extern "C" __attribute__((visibility("default"))) void* ForwardsToTheLinkedLibrary() { return GetPathfinder(); }
#else
#  include "Pathfinder.h"

namespace {

using namespace VexalPathfinderDll;

#  if defined(FAKE_SHIFTED_TARGET)
TargetZCallback s_Target = nullptr;

int32_t ShiftedTarget(TileData* to, int32_t sourceZA, int32_t sourceZB, int32_t toX, int32_t toY, int8_t fromZ,
                      uint8_t mainMove) {
    return s_Target(to, sourceZA, sourceZB, toX ^ 1, toY, fromZ, mainMove);
}
#  endif

class Wrapper final : public IVexalPathfinderInterface {
    VEXAL_PF_IMPLEMENT_SLOT0(Wrapper)
    void SetTileDataCallback(TileDataCallback c) override { Inner().SetTileDataCallback(c); }
    void SetSourceZCallback(SourceZCallback c) override { Inner().SetSourceZCallback(c); }
    void SetTargetZCallback(TargetZCallback c) override {
#  if defined(FAKE_SHIFTED_TARGET)
        s_Target = c;
        Inner().SetTargetZCallback(c ? &ShiftedTarget : nullptr);
#  else
        Inner().SetTargetZCallback(c);
#  endif
    }
    void SetStepCallback(StepCallback c) override { Inner().SetStepCallback(c); }
    IVexalPathResultList* FindPath(int32_t* status, uint16_t sx, uint16_t sy, int8_t sz, uint16_t tx, uint16_t ty,
                                   int8_t tz, int32_t distance, int32_t zTolerance, uint8_t stepFlag,
                                   uint8_t turnFlag) override {
#  if defined(FAKE_NEAR_GOAL)
        distance = 1;
#  endif
        return Inner().FindPath(status, sx, sy, sz, tx, ty, tz, distance, zTolerance, stepFlag, turnFlag);
    }
    bool StartWalk(uint16_t sx, uint16_t sy, int8_t sz, uint16_t tx, uint16_t ty, int8_t tz, int32_t distance,
                   int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag) override {
        return Inner().StartWalk(sx, sy, sz, tx, ty, tz, distance, zTolerance, stepFlag, turnFlag);
    }
    bool WalkStep(int32_t x, int32_t y, int32_t z, uint8_t facing, uint8_t turnFlag, uint8_t defer) override {
        return Inner().WalkStep(x, y, z, facing, turnFlag, defer);
    }
    void AddBlockedTile(int32_t x, int32_t y, int32_t ms) override { Inner().AddBlockedTile(x, y, ms); }
    void ClearBlockedTiles() override { Inner().ClearBlockedTiles(); }
    void AddWalkableTile(int32_t x, int32_t y, int32_t ms) override { Inner().AddWalkableTile(x, y, ms); }
    void ClearWalkableTiles() override { Inner().ClearWalkableTiles(); }
    IVexalStepsCounterResultList* CountStepsInArea(uint16_t sx, uint16_t sy, int8_t sz, uint16_t x1, uint16_t y1,
                                                   int8_t z1, uint16_t x2, uint16_t y2, int8_t z2, uint8_t stepFlag,
                                                   uint8_t turnFlag) override {
        return Inner().CountStepsInArea(sx, sy, sz, x1, y1, z1, x2, y2, z2, stepFlag, turnFlag);
    }
    IVexalStepsCounterResultList* CountStepsInRing(uint16_t cx, uint16_t cy, int8_t cz, uint16_t inner, uint16_t outer,
                                                   uint8_t stepFlag, uint8_t turnFlag) override {
        return Inner().CountStepsInRing(cx, cy, cz, inner, outer, stepFlag, turnFlag);
    }
    IVexalPathResultList* GetWalkPath(int32_t* count, int32_t* index) override {
        return Inner().GetWalkPath(count, index);
    }

   private:
    static IVexalPathfinderInterface& Inner() { return ThePathfinder(); }
};

Wrapper s_Wrapper;

}  // namespace

extern "C" __attribute__((visibility("default"))) IVexalPathfinderInterface* GetPathfinder() { return &s_Wrapper; }
#endif
