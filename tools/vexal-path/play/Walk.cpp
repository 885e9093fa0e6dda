// The walk player shared by `vexal-path walk` and the view.
#include "play/Walk.h"

#include <cstdlib>

#include "common/Path.h"

namespace vexalpath::play {

using maphost::Point;

// Drives the host's walker through one automatic walk and tells how it ended. The constructor
// places the walker and hooks the host's step requests, Start asks for the walk and remembers its
// path, and Play then repeats Call until WalkStep says no more or a limit is reached. The hook
// keeps the step, turn and refusal counts and, during a Call, fills that call's request list.
// Start comes before Play, since Call spots a new plan partly by comparing with the path last
// seen.
const char* const kDirectionNames[8] = {"north", "north-east", "east", "south-east",
                                        "south", "south-west", "west", "north-west"};

int WalkDistance(int distance) { return distance < 0 || distance > 20 ? 1 : distance; }

int WalkZTolerance(int zTolerance) { return zTolerance < 0 || zTolerance > 255 ? 5 : zTolerance; }

bool MeetsWalkGoal(const WalkGoal& goal, const Point& at) {
    const int d = WalkDistance(goal.Distance);
    // Each axis is held to the distance on its own, so the goal area is a square: at distance 1 a
    // walker one tile off diagonally has arrived, one two tiles off along x has not.
    return std::abs(at.X - goal.To.X) <= d && std::abs(at.Y - goal.To.Y) <= d &&
           (goal.To.Z == -1 || std::abs(at.Z - goal.To.Z) <= WalkZTolerance(goal.ZTolerance));
}

WalkPlayer::WalkPlayer(maphost::MapHost& host, VexalPathfinderDll::IVexalPathfinderInterface* pf, const WalkGoal& goal)
    : m_Host(host), m_Pf(pf), m_Goal(goal) {
    m_Host.walker = {goal.From.X, goal.From.Y, goal.From.Z, static_cast<uint8_t>(goal.Facing)};
    // The hook holds this, so the destructor has to take it off the host again.
    m_Host.onStep = [this](const maphost::MapHost::StepRequest& r) {
        if (m_Requests) m_Requests->push_back({r.TurnOnly, r.Direction, r.Accepted, {r.After.X, r.After.Y, r.After.Z}});
        if (!r.Accepted)
            ++m_Refused;
        else
            ++(r.TurnOnly ? m_Turns : m_Steps);
    };
}

WalkPlayer::~WalkPlayer() { m_Host.onStep = nullptr; }

bool WalkPlayer::Start() {
    const WalkGoal& g = m_Goal;
    const bool started =
        m_Pf->StartWalk(static_cast<uint16_t>(g.From.X), static_cast<uint16_t>(g.From.Y), static_cast<int8_t>(g.From.Z),
                        static_cast<uint16_t>(g.To.X), static_cast<uint16_t>(g.To.Y), static_cast<int8_t>(g.To.Z),
                        g.Distance, g.ZTolerance, g.StepFlag, g.TurnFlag);
    int32_t count = 0, index = 0;
    m_List = m_Pf->GetWalkPath(&count, &index);
    m_FirstPlan = TakePoints(m_List);
    return started;
}

WalkCall WalkPlayer::Call() {
    WalkCall c;
    c.Call = ++m_Calls;
    c.Before = m_Host.walker;
    const uint64_t releases = m_Host.counters.Releases;
    // The list is part of this call's result, so the pointer is cleared before c is returned; a
    // request outside a Call is counted but not listed.
    m_Requests = &c.Requests;
    c.More = m_Pf->WalkStep(c.Before.X, c.Before.Y, c.Before.Z, c.Before.Facing, m_Goal.TurnFlag, 0);
    m_Requests = nullptr;
    int32_t count = 0;
    VexalPathfinderDll::IVexalPathResultList* now = m_Pf->GetWalkPath(&count, &c.Index);
    // Every plan runs a search, and every search releases the tile data it fetched.
    if (m_Host.counters.Releases != releases || now != m_List) {
        ++m_Plans;
        c.Planned = true;
        c.Plan = TakePoints(now);
    }
    m_List = now;
    c.After = m_Host.walker;
    return c;
}

WalkEnd WalkPlayer::Play(const WalkLimits& limits, const std::function<void(long call)>& before,
                         const std::function<void(const WalkCall&)>& after) {
    const auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        // Both caps are looked at between calls, so a walk that ends on its last allowed call
        // still reports how it ended.
        if (m_Calls >= limits.MaxCalls) return WalkEnd::CallCap;
        if (limits.Seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > limits.Seconds)
            return WalkEnd::TimeCap;
        if (before) before(m_Calls + 1);
        const WalkCall c = Call();
        if (after) after(c);
        // A false from WalkStep says only that the walk is over; where the walker now stands
        // decides which end it was.
        if (!c.More) return Arrived() ? WalkEnd::Arrived : WalkEnd::StoppedShort;
    }
}

std::string EndText(WalkEnd end, const std::string& callCap) {
    switch (end) {
        case WalkEnd::Arrived:
            return "arrived";
        case WalkEnd::StoppedShort:
            return "stopped short of the goal";
        case WalkEnd::CallCap:
            return callCap;
        case WalkEnd::TimeCap:
            return "stopped at the time cap";
    }
    return "";
}

}  // namespace vexalpath::play
