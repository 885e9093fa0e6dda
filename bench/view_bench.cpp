// vexal-path view: what the page waits for. The map's transfer (encoding /api/map, and its bytes
// per tile before compression) and a find's round trip over loopback against the time the search
// itself took.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "MapHost.h"
#include "view/Service.h"
#include "view/Server.h"
#include "Main.h"

namespace {

// A 1024 x 1024 world like a designer's: terraces of heights 0-9, scattered walls, lakes without
// data and bridges of two floors; or, for "octile", floor and wall only.
maphost::TileMap World(int side, bool octile) {
    maphost::TileMap map(side, side);
    std::mt19937 rng(42);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint32_t r = rng() % 100;
            if (r < 10)
                map.SetWall(x, y);
            else if (!octile && r < 12)
                map.SetMissing(x, y);
            else if (!octile && r < 13)
                map.SetFloors(x, y, {0, 6});
            else if (!octile)
                map.SetFloor(x, y, (x / 64 + y / 64) % 10);
        }
    return map;
}

void BM_ViewMapEncode(benchmark::State& state) {
    const bool octile = state.range(1) != 0;
    const maphost::TileMap map = World(int(state.range(0)), octile);
    size_t bytes = 0, tilesField = 0;
    for (auto _ : state) {
        std::string json = vexalpath::view::MapJson(map, "world.map", 0);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
        if (tilesField == 0) tilesField = nlohmann::json::parse(json)["tiles"].get<std::string>().size();
    }
    const double tiles = double(map.Width()) * double(map.Height());
    state.counters["bytes_per_tile"] = double(bytes) / tiles;
    state.counters["tile_field_bytes_per_tile"] = double(tilesField) / tiles;
    state.counters["body_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ViewMapEncode)
    ->ArgNames({"side", "octile"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond);

// One /api/find through HTTP on a kept-alive connection; search_us is the library's own time,
// so the difference is what the server and the JSON add.
void BM_ViewFindRoundTrip(benchmark::State& state) {
    const int side = int(state.range(0));
    vexalpath::view::Service service(World(side, false), "world.map", {}, "", {});
    vexalpath::view::Server server(service);
    server.Start("127.0.0.1", 0);
    httplib::Client client("127.0.0.1", server.Port());
    // Start and goal on floors some 120 tiles apart, so that the search is a real one.
    const std::string target = "/api/find?from=" + std::to_string(side / 2 - 60) + "," + std::to_string(side / 2) +
                               "&to=" + std::to_string(side / 2 + 60) + "," + std::to_string(side / 2 + 20) +
                               "&z_tolerance=255&distance=1&touched=" + std::to_string(state.range(1));
    double searchUs = 0, bodyBytes = 0;
    long status = 0;
    for (auto _ : state) {
        auto res = client.Get(target.c_str());
        if (!res || res->status != 200) {
            state.SkipWithError("the find failed");
            break;
        }
        const nlohmann::json j = nlohmann::json::parse(res->body);
        searchUs += j["time_us"].get<double>();
        bodyBytes = double(res->body.size());
        status = j["status"];
    }
    state.counters["search_us"] = benchmark::Counter(searchUs, benchmark::Counter::kAvgIterations);
    state.counters["body_bytes"] = bodyBytes;
    state.counters["status"] = double(status);
}
BENCHMARK(BM_ViewFindRoundTrip)
    ->ArgNames({"side", "touched"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond);

// A polite find (one at a time, 10 ms apart, as a goal dragged across the map) while another
// client runs a steps count of the whole map. p99_ms is the figure to watch.
void BM_ViewFindDuringStepsCount(benchmark::State& state) {
    const int side = int(state.range(0));
    vexalpath::view::Service service(World(side, false), "world.map", {}, "", {});
    vexalpath::view::Server server(service);
    server.Start("127.0.0.1", 0);
    const std::string count = "/api/steps?from=" + std::to_string(side / 2) + "," + std::to_string(side / 2) +
                              "&area=0,0," + std::to_string(side - 1) + "," + std::to_string(side - 1);
    std::atomic<bool> stop{false};
    std::thread counter([&] {
        httplib::Client c("127.0.0.1", server.Port());
        c.set_read_timeout(600);
        while (!stop) c.Get(count.c_str(), [&](const char*, size_t) { return !stop.load(); });
    });
    while (service.RunningJobs() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", server.Port());
    const std::string find = "/api/find?from=" + std::to_string(side / 2 - 10) + "," + std::to_string(side / 2) +
                             "&to=" + std::to_string(side / 2 + 10) + "," + std::to_string(side / 2 + 5) +
                             "&z_tolerance=255&distance=1&touched=0";
    std::vector<double> ms;
    long during = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = client.Get(find.c_str());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!res || res->status != 200) {
            state.SkipWithError("the find failed");
            break;
        }
        during += service.RunningJobs() > 0;
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state.ResumeTiming();
    }
    stop = true;
    counter.join();
    std::sort(ms.begin(), ms.end());
    auto rank = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    state.counters["p50_ms"] = rank(0.5);
    state.counters["p99_ms"] = rank(0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    state.counters["during_count"] = ms.empty() ? 0.0 : double(during) / double(ms.size());
}
BENCHMARK(BM_ViewFindDuringStepsCount)
    ->ArgNames({"side"})
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(400)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vexalbench::RunBenchmarks(argc, argv); }
