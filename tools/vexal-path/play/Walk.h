// An automatic walk played as a host plays it: StartWalk, then WalkStep after WalkStep from
// where the host's walker stands, until the library says no more or a cap is reached. The
// command line and the view both play their walks here.
#ifndef VEXAL_PATH_PLAY_WALK_H
#define VEXAL_PATH_PLAY_WALK_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MapHost.h"
#include "TileMap.h"
#include "VexalPathfinder.h"

namespace vexalpath::play {

extern const char* const kDirectionNames[8];  // "north", "north-east", ... clockwise

struct WalkGoal {
    maphost::Point From, To;
    int Distance = 0, ZTolerance = 0;  // as handed to StartWalk, in range or not
    bool StepFlag = false, TurnFlag = false;
    int Facing = 0;
};

// What StartWalk makes of the goal: a distance outside 0..20 counts as 1, a z tolerance outside
// 0..255 as 5, and a goal at z -1 is met at any height.
int WalkDistance(int distance);
int WalkZTolerance(int zTolerance);
bool MeetsWalkGoal(const WalkGoal& goal, const maphost::Point& at);

struct StepRequest {
    bool Turn;
    int Direction;
    bool Accepted;
    maphost::Point After;
};

struct WalkCall {
    long Call = 0;  // 1, 2, ...
    maphost::MapHost::Walker Before, After;
    std::vector<StepRequest> Requests;
    int32_t Index = 0;     // GetWalkPath's index after the call
    bool More = false;     // what WalkStep returned
    bool Planned = false;  // the call planned: Plan holds the new path, empty when none was found
    std::vector<maphost::Point> Plan;
};

enum class WalkEnd { Arrived, StoppedShort, CallCap, TimeCap };

struct WalkLimits {
    long MaxCalls = 100000;
    double Seconds = 0;  // 0: no time cap
};

class WalkPlayer {
   public:
    // Plays the walker of host (attached to pf), which it places at the start. The host's
    // overrides, if any, are the walker's.
    WalkPlayer(maphost::MapHost& host, VexalPathfinderDll::IVexalPathfinderInterface* pf, const WalkGoal& goal);
    ~WalkPlayer();
    WalkPlayer(const WalkPlayer&) = delete;
    WalkPlayer& operator=(const WalkPlayer&) = delete;

    // StartWalk; false when the library found no walk. FirstPlan is its path.
    bool Start();
    const std::vector<maphost::Point>& FirstPlan() const { return m_FirstPlan; }

    // WalkStep calls until the library says no more or a limit is reached. before(call) runs
    // ahead of each call (a host changing the world), after(call) once it is answered.
    WalkEnd Play(const WalkLimits& limits, const std::function<void(long call)>& before,
                 const std::function<void(const WalkCall&)>& after);

    const maphost::MapHost::Walker& Walker() const { return m_Host.walker; }
    maphost::Point At() const { return {m_Host.walker.X, m_Host.walker.Y, m_Host.walker.Z}; }
    bool Arrived() const { return MeetsWalkGoal(m_Goal, At()); }
    long Calls() const { return m_Calls; }
    long Steps() const { return m_Steps; }
    long Turns() const { return m_Turns; }
    long Refused() const { return m_Refused; }
    long Plans() const { return m_Plans; }

   private:
    WalkCall Call();

    maphost::MapHost& m_Host;
    VexalPathfinderDll::IVexalPathfinderInterface* m_Pf;
    WalkGoal m_Goal;
    std::vector<maphost::Point> m_FirstPlan;
    VexalPathfinderDll::IVexalPathResultList* m_List = nullptr;  // the walk's path as last seen
    std::vector<StepRequest>* m_Requests = nullptr;              // of the call being played
    long m_Calls = 0, m_Steps = 0, m_Turns = 0, m_Refused = 0, m_Plans = 0;
};

// "arrived", "stopped short of the goal", "stopped at the time cap", or callCap.
std::string EndText(WalkEnd end, const std::string& callCap);

}  // namespace vexalpath::play

#endif
