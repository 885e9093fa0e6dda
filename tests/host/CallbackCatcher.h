// A pathfinder that only keeps the callbacks a host registers, so a test can call them exactly
// as the library would (or hand them to the reference search).
#ifndef VEXAL_TESTS_HOST_CALLBACK_CATCHER_H
#define VEXAL_TESTS_HOST_CALLBACK_CATCHER_H

#include "VexalPathfinder.h"

namespace vexaltest {

// Keeps the four callbacks a host registers in public fields and does no pathfinding of its own.
// TestHost::Attach fills all four in one go; until then they are null and must not be called.
// Setting a callback again replaces the one before. The remaining methods are there to satisfy the
// interface: they ignore their arguments, including blocked and walkable tiles, and answer with
// null or false.
class CallbackCatcher final : public VexalPathfinderDll::IVexalPathfinderInterface {
    VEXAL_PF_IMPLEMENT_SLOT0(CallbackCatcher)
    VexalPathfinderDll::TileDataCallback tile = nullptr;
    VexalPathfinderDll::SourceZCallback source = nullptr;
    VexalPathfinderDll::TargetZCallback target = nullptr;
    VexalPathfinderDll::StepCallback step = nullptr;

    // The functions TestHost registers are static and look up the current host when they run, so a
    // stored pointer answers for whichever host attached last, not necessarily the one that set
    // it.
    void SetTileDataCallback(VexalPathfinderDll::TileDataCallback c) override { tile = c; }
    void SetSourceZCallback(VexalPathfinderDll::SourceZCallback c) override { source = c; }
    void SetTargetZCallback(VexalPathfinderDll::TargetZCallback c) override { target = c; }
    void SetStepCallback(VexalPathfinderDll::StepCallback c) override { step = c; }
    VexalPathfinderDll::IVexalPathResultList* FindPath(int32_t*, uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t,
                                                       int32_t, int32_t, uint8_t, uint8_t) override {
        // Returned without calling a stored callback, so a host attached here records only the
        // calls a test makes through the fields.
        return nullptr;
    }
    bool StartWalk(uint16_t, uint16_t, int8_t, uint16_t, uint16_t, int8_t, int32_t, int32_t, uint8_t,
                   uint8_t) override {
        return false;
    }
    bool WalkStep(int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) override { return false; }
    void AddBlockedTile(int32_t, int32_t, int32_t) override {}
    void ClearBlockedTiles() override {}
    void AddWalkableTile(int32_t, int32_t, int32_t) override {}
    void ClearWalkableTiles() override {}
    VexalPathfinderDll::IVexalStepsCounterResultList* CountStepsInArea(uint16_t, uint16_t, int8_t, uint16_t, uint16_t,
                                                                       int8_t, uint16_t, uint16_t, int8_t, uint8_t,
                                                                       uint8_t) override {
        return nullptr;
    }
    VexalPathfinderDll::IVexalStepsCounterResultList* CountStepsInRing(uint16_t, uint16_t, int8_t, uint16_t, uint16_t,
                                                                       uint8_t, uint8_t) override {
        return nullptr;
    }
    VexalPathfinderDll::IVexalPathResultList* GetWalkPath(int32_t*, int32_t*) override { return nullptr; }
};

}  // namespace vexaltest

#endif  // VEXAL_TESTS_HOST_CALLBACK_CATCHER_H
