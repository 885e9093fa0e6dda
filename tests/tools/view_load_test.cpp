// A bounded load on the view's server: 8 clients x 500 mixed requests, hostile ones among them.
// Every answer is checked against one computed beforehand without concurrency; busy answers
// (503) are allowed and retried. Prints the latency percentiles. Leaks show in the sanitizer build.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "view/Server.h"
#include "ViewTestUtil.h"

namespace {

using namespace viewtest;
using maphost::Point;

// One request and what a right answer to it holds. What decides which of the other fields are
// compared; the rest keep their defaults, so Status stays 200 except for the error cases.
struct Expect {
    std::string Target;  // path and query
    int Status = 200;
    std::string Parameter;                // for 400
    json Points;                          // find: the path
    int FindStatus = 0;                   // find: the status
    std::vector<std::vector<int>> Steps;  // steps: the records
    json WalkEnd;                         // walk: where it ends
    enum Kind { Find, Count, Walk, Map, Error, Overrides } What = Find;
};

// The body holds one JSON value per line. The lines are put into an Answer so that StreamedSteps
// can turn them into the records that DirectSteps is compared with.
std::vector<std::vector<int>> StepsOf(const std::string& body) {
    Answer a;
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) a.Lines.push_back(json::parse(line));
    return StreamedSteps(a);
}

TEST(ViewLoad, EightClientsOfMixedRequestsGetOnlyRightAnswers) {
    const maphost::TileMap map = ExampleMap("arena.map");
    // A fixed seed makes the requests repeatable. Finds, steps and walks draw from this generator
    // in turn, so an extra draw in one changes the points of those after it.
    std::mt19937 rng(20261225);
    std::vector<Point> floors;
    for (int y = 0; y < map.Height(); ++y)
        for (int x = 0; x < map.Width(); ++x)
            if (map.At(x, y).IsPassable()) floors.push_back({x, y, map.LowestFloor(x, y)});
    // Needs at least one passable tile: with floors empty, size() - 1 would wrap round to a huge
    // index.
    auto anyFloor = [&] { return floors[std::uniform_int_distribution<size_t>(0, floors.size() - 1)(rng)]; };
    // The height is left out of the request, so the server has to settle on the same floor that
    // the direct computation was given.
    auto xy = [](const Point& p) { return std::to_string(p.X) + "," + std::to_string(p.Y); };

    std::vector<Expect> finds, steps, walks, errors;
    for (int i = 0; i < 24; ++i) {
        const Point a = anyFloor(), b = anyFloor();
        const Direct d = DirectFind(map, a, b);
        Expect e;
        // touched alternates between 0 and 1 while the expected path is computed without it: it
        // must not change status or points.
        e.Target = "/api/find?from=" + xy(a) + "&to=" + xy(b) + "&touched=" + std::to_string(i % 2);
        e.FindStatus = d.Status;
        e.Points = d.Points;
        finds.push_back(e);
    }
    for (int i = 0; i < 6; ++i) {
        const Point w = anyFloor();
        // The area reaches two tiles to each side, clipped to the map: around 0,0 it runs from 0,0
        // to at most 2,2.
        const int x1 = std::max(0, w.X - 2), y1 = std::max(0, w.Y - 2);
        const int x2 = std::min(map.Width() - 1, w.X + 2), y2 = std::min(map.Height() - 1, w.Y + 2);
        Expect e;
        e.What = Expect::Count;
        e.Target = "/api/steps?from=" + xy(w) + "&area=" + std::to_string(x1) + "," + std::to_string(y1) + "," +
                   std::to_string(x2) + "," + std::to_string(y2);
        e.Steps = DirectSteps(map, w, x1, y1, x2, y2);
        steps.push_back(e);
    }
    // Each target is paired with the parameter that the 400 answer must name, be it malformed, out
    // of range, unknown or absent.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"/api/find?from=3,3&to=36,3&distance=99", "distance"},
        {"/api/find?from=3,3&to=99999999999,3", "to"},
        {"/api/find?from=3,3&to=36,3&x=1", "x"},
        {"/api/find?from=3%2C3%00&to=36,3", "from"},
        {"/api/find?to=36,3", "from"},
        {"/api/steps?from=3,3&ring=9,1", "ring"},
        {"/api/walk?from=3,3&to=36,3&facing=-1", "facing"},
        {"/api/scenario?index=abc", "index"},
    };
    for (const auto& [target, param] : hostile) {
        Expect e;
        e.What = Expect::Error;
        e.Target = target;
        e.Status = 400;
        e.Parameter = param;
        errors.push_back(e);
    }

    auto service = std::make_unique<Service>(ExampleMap("arena.map"), "arena.map",
                                             maphost::LoadScenarios(std::string(TOOL_EXAMPLES) + "/arena.map.scen"),
                                             "arena.map.scen", Service::Options{});
    // Unlike finds and steps, the walks are expected to end where this same service says, asked
    // directly before the server starts. They show that HTTP and concurrency change nothing, not
    // that the end is right.
    for (int i = 0; i < 4; ++i) {
        const Point a = anyFloor(), b = anyFloor();
        Expect e;
        e.What = Expect::Walk;
        e.Target = "/api/walk?from=" + xy(a) + "&to=" + xy(b);
        e.WalkEnd = Call(*service, Get("/api/walk", {{"from", xy(a)}, {"to", xy(b)}})).Body["end"];
        walks.push_back(e);
    }
    const std::string mapBody = service->Handle(Get("/api/map")).Body;
    // Declared after service, so it is destroyed before the service it was given.
    vexalpath::view::Server server(*service);
    server.Start("127.0.0.1", 0);

    constexpr int kClients = 8, kRequests = 500;
    std::mutex mutex;
    std::vector<std::string> wrong;
    std::vector<double> latencies;
    long busy = 0;
    // Called from the client threads. The mutex is not recursive, so a caller must not hold it
    // already.
    auto fail = [&](const std::string& what) {
        std::lock_guard<std::mutex> l(mutex);
        wrong.push_back(what);
    };
    std::vector<std::thread> clients;
    // c is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            std::mt19937 r(uint32_t(c) * 7919u + 1u);
            httplib::Client client("127.0.0.1", server.Port());
            client.set_read_timeout(60);
            std::vector<double> mine;
            long myBusy = 0;
            for (int i = 0; i < kRequests; ++i) {
                // One draw picks both the kind and the entry: 50% finds, 12% steps, 8% walks, 20%
                // errors, 5% map, 5% overrides. With 24 finds, a pick of 49 takes entry 1.
                const int pick = std::uniform_int_distribution<int>(0, 99)(r);
                Expect e;
                if (pick < 50)
                    e = finds[size_t(pick) % finds.size()];
                else if (pick < 62)
                    e = steps[size_t(pick) % steps.size()];
                else if (pick < 70)
                    e = walks[size_t(pick) % walks.size()];
                else if (pick < 90)
                    e = errors[size_t(pick) % errors.size()];
                else if (pick < 95)
                    e.What = Expect::Map, e.Target = "/api/map";
                else
                    e.What = Expect::Overrides, e.Target = "/api/overrides";
                // Started once per request, before any retry, so a latency includes the busy
                // answers and the pauses between them.
                const auto t0 = std::chrono::steady_clock::now();
                httplib::Result res = client.Get(e.Target.c_str());
                // Retries have no limit; the loop ends with another status or with no answer at
                // all.
                for (; res && res->status == 503; res = client.Get(e.Target.c_str())) {
                    ++myBusy;
                    if (res->get_header_value("Retry-After") != "1") fail("503 without Retry-After");
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // Recorded before the checks, so that a failed request counts too and the total
                // below comes out.
                mine.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (!res) {
                    fail(e.Target + ": no answer");
                    continue;
                }
                if (res->status != e.Status) {
                    fail(e.Target + ": status " + std::to_string(res->status));
                    continue;
                }
                // Handled before the parse below, since a body of many JSON lines is not one JSON
                // document.
                if (e.What == Expect::Count) {
                    if (StepsOf(res->body) != e.Steps) fail(e.Target + ": other records");
                    continue;
                }
                if (e.What == Expect::Map) {
                    if (res->body != mapBody) fail("/api/map: another body");
                    continue;
                }
                // With exceptions off, a bad body gives a discarded value; an exception leaving a
                // thread would end the whole test program.
                const json j = json::parse(res->body, nullptr, false);
                if (j.is_discarded()) {
                    fail(e.Target + ": not JSON");
                } else if (e.What == Expect::Error) {
                    if (j["parameter"] != e.Parameter) fail(e.Target + ": names " + j["parameter"].dump());
                } else if (e.What == Expect::Find) {
                    if (j["status"] != e.FindStatus || j["points"] != e.Points) fail(e.Target + ": another path");
                    // Counted per answer: each find must have released as much tile data as it was
                    // handed.
                    if (j["tile_data"]["handed_out"] != j["tile_data"]["released"]) fail(e.Target + ": tile data kept");
                } else if (e.What == Expect::Walk) {
                    if (j["end"] != e.WalkEnd) fail(e.Target + ": ends elsewhere: " + j["end"].dump());
                } else if (e.What == Expect::Overrides) {
                    // No request of this test adds an override, so the list must stay empty.
                    if (j["overrides"] != json::array()) fail("/api/overrides: not empty");
                }
            }
            // Each client merges its own figures once, at its end, so the lock is not taken for
            // every latency.
            std::lock_guard<std::mutex> l(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            busy += myBusy;
        });
    // After the joins, wrong, latencies and busy can be read without the mutex.
    for (std::thread& t : clients) t.join();
    server.Stop();

    for (size_t i = 0; i < std::min<size_t>(wrong.size(), 10); ++i) ADD_FAILURE() << wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong answers";
    // 8 x 500 gives 4000 entries; stopping here otherwise also keeps the percentiles from reading
    // an empty vector.
    ASSERT_EQ(latencies.size(), size_t(kClients) * kRequests);
    std::sort(latencies.begin(), latencies.end());
    // Of 4000 sorted values, 0.5 takes index 2000 and 0.99 index 3960; the min keeps a q of 1 on
    // the last one.
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))]; };
    std::printf(
        "view load: %d clients x %d requests, %ld busy answers retried; latency ms: p50 %.2f, p99 %.2f, max %.2f\n",
        kClients, kRequests, busy, at(0.5), at(0.99), latencies.back());
    // With the clients joined and the server stopped, no job may be left running.
    EXPECT_EQ(service->RunningJobs(), 0);
}

}  // namespace
