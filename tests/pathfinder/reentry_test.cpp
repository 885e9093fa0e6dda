// Calls a host makes from inside the pathfinder's callbacks (a TileData's Release included):
// refused at once where they would disturb the running search, count or walk step, and working
// where nothing runs that they could disturb (the StepCallback comes after the walk step's
// searches).
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Runs each of three outer calls once alone and then once for every pairing of a callback kind
// with a nested call, which a hook on the host makes from inside that callback. Observe gathers
// the outer call's answer, its host calls and the walk left afterwards, and the test compares them
// with the lone run. Answers are compared as text, and the helpers that build the text also
// release the list. After each pairing a plain search must still match one made before the first
// pairing, so state left behind shows up in the row that caused it.
std::string PathText(int32_t status, IVexalPathResultList* list) {
    std::ostringstream o;
    o << "status " << status << ":";
    if (list) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const PathPoint* p = list->GetItem(static_cast<uint32_t>(i));
            o << " " << p->X << "," << p->Y << "," << int{p->Z};
        }
        list->Release();
    }
    return o.str();
}

// A null list gives "null", which keeps a refused count apart from an empty one, whose text is "".
// Every record ends in a space, and the expected texts rely on it. Releases the list, so the
// caller must not touch it afterwards.
std::string StepsText(IVexalStepsCounterResultList* list) {
    if (!list) return "null";
    std::ostringstream o;
    for (int i = 0; i < list->GetCount(); ++i) {
        const StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
        o << e->X << "," << e->Y << "," << int{e->Z} << "=" << e->Steps << " ";
    }
    list->Release();
    return o.str();
}

class ReentryTest : public PathfinderTest {
   protected:
    // Failed covers a result that is neither a full refusal nor the expected answer. It is also
    // the starting value, so a nested call that never reports cannot pass.
    enum class Answer { Refused, Worked, Failed };
    // The two flags are the expected outcome: true for Refused, false for Worked. The map flag
    // also covers a TileData's Release.
    struct Nested {
        const char* Name;
        bool RefusedInMapCallback, RefusedInStepCallback;
        std::function<Answer()> Call;
    };
    // Callbacks lists the kinds that Run must raise; the test stops if one of them never comes.
    // Prepare runs before the call log is emptied, so its host calls are not compared.
    struct Outer {
        const char* Name;
        std::vector<CallKind> Callbacks;
        std::function<void()> Prepare;
        std::function<std::string()> Run;  // the call's answer as text
    };
    // What the host saw of one call: its answer, its callbacks in order, the walk afterwards.
    struct Seen {
        std::string Answer;
        std::vector<Call> Calls;
        int32_t WalkCount = 0, WalkIndex = 0;
        // Stays zeroed when there is no walk to read from.
        PathPoint WalkFirst{};
    };

    std::string WalkStepText() {
        KeepsTileData keeps(*host);  // the walk's checks keep what they fetch
        // A reference, so the text printed after the step shows where the step has moved the
        // walker, not where it stood before.
        const TestHost::Walker& w = host->walker;
        const bool going = pf->WalkStep(w.X, w.Y, w.Z, w.Facing, 0, 0);
        std::ostringstream o;
        o << going << " walker " << w.X << "," << w.Y << "," << w.Z;
        return o.str();
    }

    std::vector<Outer> Outers() {
        return {
            {"FindPath",
             {CallKind::Tile, CallKind::Source, CallKind::Target, CallKind::Release},
             [] {},
             [this] {
                 int32_t status = 0;
                 // On an open map the path has max(20, 15) = 20 points, the status the test checks
                 // for before its first row.
                 IVexalPathResultList* list = pf->FindPath(&status, 10, 10, 0, 30, 25, 0, 0, 0, 0, 0);
                 return PathText(status, list);
             }},
            {"CountStepsInArea",
             {CallKind::Tile, CallKind::Source, CallKind::Target, CallKind::Release},
             [] {},
             [this] { return StepsText(pf->CountStepsInArea(10, 10, 0, 14, 12, 0, 15, 13, 0, 0, 0)); }},
            // The second step of a walk east: its checks ask the map, then its request goes out.
            {"WalkStep",
             {CallKind::Tile, CallKind::Source, CallKind::Target, CallKind::Step},
             [this] {
                 // Facing 2 is east, the way the walk goes, so the first step already moves the
                 // walker from x 10 to 11.
                 host->walker = {10, 10, 0, 2};
                 ASSERT_TRUE(pf->StartWalk(10, 10, 0, 20, 10, 0, 0, 0, 0, 0));
                 ASSERT_EQ(WalkStepText(), "1 walker 11,10,0");
             },
             [this] { return WalkStepText(); }},
        };
    }

    std::vector<Nested> NestedCalls() {
        return {
            {"FindPath", true, false,
             [this] {
                 // A value no answer uses, so finding kPathBusy below proves that the refused call
                 // wrote the status.
                 int32_t status = 12345;
                 IVexalPathResultList* list = pf->FindPath(&status, 12, 10, 0, 16, 13, 0, 0, 0, 0, 0);
                 if (list) list->Release();
                 if (status == kPathBusy && !list) return Answer::Refused;
                 // From (12,10) to (16,13) takes max(4, 3) = 4 points.
                 return status == 4 && list ? Answer::Worked : Answer::Failed;
             }},
            {"StartWalk", true, false,
             [this] { return pf->StartWalk(12, 10, 0, 12, 20, 0, 0, 0, 0, 0) ? Answer::Worked : Answer::Refused; }},
            {"WalkStep", true, true,
             [this] {
                 const TestHost::Walker& w = host->walker;
                 // A nested step is refused from every callback, so a true result is a failure and
                 // Worked cannot come out of this row.
                 return pf->WalkStep(w.X, w.Y, w.Z, w.Facing, 0, 0) ? Answer::Failed : Answer::Refused;
             }},
            {"CountStepsInArea", true, false,
             [this] {
                 const std::string s = StepsText(pf->CountStepsInArea(12, 10, 0, 13, 11, 0, 14, 12, 0, 0, 0));
                 if (s == "null") return Answer::Refused;
                 // Tiles come in order of x, then y, each with max(dx, dy) steps from (12,10):
                 // (13,11) is 1 and (13,12) is 2.
                 return s == "13,11,0=1 13,12,0=2 14,11,0=2 14,12,0=2 " ? Answer::Worked : Answer::Failed;
             }},
            {"CountStepsInRing", true, false,
             [this] {
                 const std::string s = StepsText(pf->CountStepsInRing(12, 10, 0, 1, 1, 0, 0));
                 if (s == "null") return Answer::Refused;
                 // All eight neighbours are one step away. The space in "=1 " keeps a count such
                 // as 10 from matching, and "=-1" would mark an unreachable tile.
                 return s.find("=1 ") != std::string::npos && s.find("=-1") == std::string::npos ? Answer::Worked
                                                                                                 : Answer::Failed;
             }},
            // Reads only: answers what the walk holds wherever it is made.
            {"GetWalkPath", false, false,
             [this] {
                 // Without a walk the call must overwrite both with 0; the -1 shows whether it
                 // did.
                 int32_t count = -1, index = -1;
                 IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
                 const WalkState& w = Inside().Walk();
                 const bool same = list == w.m_WalkPath && index == (list ? w.m_WalkIndex : 0) &&
                                   count == (list ? list->GetCount() : 0);
                 return same ? Answer::Worked : Answer::Failed;
             }},
            {"SetTileDataCallback(null)", true, false,
             [this] {
                 pf->SetTileDataCallback(nullptr);
                 // The setter returns nothing, so a refusal is seen by the callback still being in
                 // place. If it was removed, attaching the host again restores it for whatever
                 // runs next.
                 if (Inside().Probe().GetTileDataCallback()) return Answer::Refused;
                 host->Attach(pf.get());
                 return Answer::Worked;
             }},
            {"SetStepCallback(null)", true, false,
             [this] {
                 pf->SetStepCallback(nullptr);
                 if (Inside().StepCallbackSet()) return Answer::Refused;
                 host->Attach(pf.get());
                 return Answer::Worked;
             }},
            // The override sets are read afresh at every probe: a change counts from the next one.
            {"AddBlockedTile (far away)", false, false,
             [this] {
                 // Far from the routes of the outer calls, so their answers stay the same. Observe
                 // clears the tile at its end.
                 pf->AddBlockedTile(200, 200, 1000);
                 return Inside().BlockedTiles().Contains(200, 200) ? Answer::Worked : Answer::Failed;
             }},
        };
    }

    // One outer call on a fresh open map; `nested` runs once, from the first callback of `kind`.
    Seen Observe(const Outer& outer, const Nested* nested, CallKind kind, bool* fired, Answer* answer) {
        UseMap({});
        outer.Prepare();
        host->ClearCalls();
        if (nested) {
            host->onCall = [this, nested, kind, fired, answer](CallKind k) {
                // Callbacks raised by the nested call come back through this hook. As fired is set
                // before that call is made, they return here instead of nesting without end.
                if (*fired || k != kind) return;
                *fired = true;
                // The nested call's own host calls and tile data are its own business.
                const bool record = host->record, keeps = host->unreleasedByDesign;
                host->record = false;
                host->unreleasedByDesign = false;
                *answer = nested->Call();
                // Without this the rest of the outer call would go unrecorded and its log would be
                // shorter than that of the lone run.
                host->record = record;
                host->unreleasedByDesign = keeps;
            };
        }
        Seen seen;
        seen.Answer = outer.Run();
        // The hook holds pointers to the caller's fired and answer, so it must not outlive this
        // call.
        host->onCall = nullptr;
        seen.Calls = host->calls;
        if (IVexalPathResultList* walk = pf->GetWalkPath(&seen.WalkCount, &seen.WalkIndex)) {
            seen.WalkFirst = *walk->GetItem(0);
        }
        for (const std::string& v : host->Violations()) ADD_FAILURE() << v;
        EXPECT_EQ(host->OutstandingUnexpected(), 0u) << "TileData handed out and never released";
        pf->ClearBlockedTiles();
        return seen;
    }

    // A plain search after the row, on a fresh host: its answer and host calls.
    Seen NextSearch() {
        UseMap({});
        Seen seen;
        int32_t status = 0;
        IVexalPathResultList* list = pf->FindPath(&status, 10, 10, 0, 30, 25, 0, 0, 0, 0, 0);
        seen.Answer = PathText(status, list);
        seen.Calls = host->calls;
        for (const std::string& v : host->Violations()) ADD_FAILURE() << v;
        // Nothing here keeps tile data on purpose, so the strict count applies.
        EXPECT_EQ(host->Outstanding(), 0u);
        return seen;
    }
};

const char* KindName(CallKind k) {
    switch (k) {
        case CallKind::Tile:
            return "TileDataCallback";
        case CallKind::Source:
            return "SourceZCallback";
        case CallKind::Target:
            return "TargetZCallback";
        case CallKind::Step:
            return "StepCallback";
        case CallKind::Release:
            return "TileData's Release";
    }
    return "?";
}

TEST_F(ReentryTest, EveryNestedCallFromEveryCallbackIsRefusedOrWorksWithoutTouchingTheOuterCall) {
    const Seen nextAlone = NextSearch();
    ASSERT_EQ(nextAlone.Answer.rfind("status 20:", 0), 0u) << nextAlone.Answer;
    for (const Outer& outer : Outers()) {
        bool unused = false;
        Answer none = Answer::Failed;
        // With no nested call the hook is not installed, and the last three arguments go unused.
        const Seen alone = Observe(outer, nullptr, CallKind::Tile, &unused, &none);
        for (const CallKind kind : outer.Callbacks) {
            for (const Nested& nested : NestedCalls()) {
                SCOPED_TRACE(std::string(outer.Name) + ", from its " + KindName(kind) + ": " + nested.Name);
                bool fired = false;
                Answer answer = Answer::Failed;
                const Seen seen = Observe(outer, &nested, kind, &fired, &answer);
                // If the outer call never raised this callback, the comparisons below would pass
                // without testing anything.
                ASSERT_TRUE(fired);
                const bool refused =
                    kind == CallKind::Step ? nested.RefusedInStepCallback : nested.RefusedInMapCallback;
                EXPECT_EQ(answer, refused ? Answer::Refused : Answer::Worked);

                EXPECT_EQ(seen.Answer, alone.Answer);
                EXPECT_EQ(seen.Calls, alone.Calls) << "the outer call's own host calls";
                // The one pairing that replaces the walk: from the map callbacks StartWalk is
                // refused, and the other nested calls leave the walk as it was.
                const bool newWalk = kind == CallKind::Step && std::string(nested.Name) == "StartWalk";
                if (newWalk) {
                    // The walk started from the callback begins at its first point.
                    EXPECT_EQ(seen.WalkIndex, 0);
                    // (12,10) to (12,20) is 10 points, the first at (12,11). Index 0 shows that
                    // the outer step does not advance the new walk once its callback returns.
                    EXPECT_EQ(seen.WalkCount, 10);
                    EXPECT_EQ(seen.WalkFirst.X, 12);
                    EXPECT_EQ(seen.WalkFirst.Y, 11);
                } else {
                    EXPECT_EQ(seen.WalkIndex, alone.WalkIndex);
                    EXPECT_EQ(seen.WalkCount, alone.WalkCount);
                }

                const Seen next = NextSearch();
                EXPECT_EQ(next.Answer, nextAlone.Answer);
                EXPECT_EQ(next.Calls, nextAlone.Calls);
            }
        }
    }
}

}  // namespace
}  // namespace vexaltest
