// The one way tests reach inside the pathfinder.
#ifndef VEXAL_PF_TEST_ACCESS_H
#define VEXAL_PF_TEST_ACCESS_H

#include "Pathfinder.h"

namespace VexalPathfinderDll {

class CPathfinderTestAccess {
   public:
    explicit CPathfinderTestAccess(CVexalPathfinder& pf) : m_Pf(pf) {}

    struct Constants {
        int32_t GridMargin, MaxWalkDistance, TurnCost, StepCost[2], HeuristicWeight;
    };
    Constants Tuning() const {
        return Constants{m_Pf.m_GridMargin,
                         m_Pf.m_MaxWalkDistance,
                         m_Pf.m_TurnCost,
                         {m_Pf.m_StepCost[0], m_Pf.m_StepCost[1]},
                         m_Pf.m_HeuristicWeight};
    }
    int32_t BaseSize() const { return m_Pf.m_BaseSize; }
    int32_t GridSize() const { return m_Pf.m_GridSize; }
    SearchBlock& Block() { return m_Pf.m_Search; }
    WalkState& Walk() { return m_Pf.m_Walk; }
    std::vector<PathPoint>& Path() { return m_Pf.m_Path; }
    CMoveProbe& Probe() { return m_Pf.m_Probe; }
    StepCallback StepCallbackSet() const { return m_Pf.m_StepCallback; }
    // The sets themselves, bypassing the rules that keep them apart.
    CTileOverrideSet& BlockedTiles() { return m_Pf.m_Probe.m_BlockedTiles; }
    const CTileOverrideSet& WalkableTiles() { return m_Pf.m_Probe.m_WalkableTiles; }
    // The grid of the last search, still holding its marks.
    SearchGrid& Grid() { return m_Pf.m_Engine.m_Grid; }
    CSearchEngine& Engine() { return m_Pf.m_Engine; }

   private:
    CVexalPathfinder& m_Pf;
};

}  // namespace VexalPathfinderDll

#endif
