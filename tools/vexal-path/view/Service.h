// The service behind `vexal-path view`: the page's JSON API over the real library and the map
// host, apart from HTTP, so that tests can call it in-process.
//
// One request in, one response out. Every endpoint and field is listed in the README. Long work
// (a steps count, running every scenario) answers with a stream of JSON lines that ends when the
// work is done, when its time cap is reached, or as soon as a line cannot be delivered (the page
// aborted the request or the tab was closed).
//
// Threads: Handle may be called from any number of threads. The library is single-threaded by
// contract, so every call into it (and into the map host, its counters and the override list)
// happens under one lock, granted in arrival order; at most QueueLimit requests wait for it beside
// the one that holds it, and the next one is answered 503 at once.
#ifndef VEXAL_PATH_VIEW_SERVICE_H
#define VEXAL_PATH_VIEW_SERVICE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/Diagnose.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "TileMap.h"
#include "view/Http.h"

namespace vexalpath::view {

class Params;  // view/Params.h


// A lock granted in the order it was asked for, so that a short query waiting behind a long
// job gets its turn between two of the job's library calls.
class FairLock {
   public:
    void lock();
    void unlock();

   private:
    std::mutex m_Mutex;
    std::condition_variable m_Turn;
    uint64_t m_Next = 0, m_Serving = 0;
};


// The map as the page receives it: sizes, the distinct kinds of tile, and one index per tile
// packed into `bits` bits, base64 encoded. mapFile is the name shown ("" for the embedded map).
std::string MapJson(const maphost::TileMap& map, const std::string& mapFile, size_t scenarios);
std::string Base64(const uint8_t* data, size_t size);

inline nlohmann::json PointJson(const maphost::Point& p) { return {p.X, p.Y, p.Z}; }

class Service {
   public:
    struct Options {
        std::string Host;         // the Host header requests must carry ("127.0.0.1:PORT"); "" accepts any
        int QueueLimit = 4;       // requests that may wait for the library beside the one it serves
        double JobSeconds = 60;   // time cap of a steps count or a run of every scenario
        double WalkSeconds = 20;  // time cap of a walk
        size_t MaxBody = 4096;    // larger bodies get 413
        long MaxStepTiles = 1L << 22;
        long MaxOverrides = 4096;
    };
    // The largest map side the page draws (a canvas of 4096 x 4096 pixels at one per tile).
    static constexpr int kMaxSide = 4096;

    // Throws UsageError for a map larger than kMaxSide a side.
    Service(maphost::TileMap map, std::string mapFile, std::vector<maphost::Scenario> scenarios, std::string scenFile,
            Options options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    Response Handle(const Request& request);
    // The Host header to require, once the port is known; call before serving.
    void SetHost(const std::string& host) { m_Options.Host = host; }
    // Ends running jobs at their next library call (cancel button, shutdown).
    void CancelJobs() { ++m_CancelEpoch; }
    const maphost::TileMap& Map() const { return m_Map; }
    size_t MaxBody() const { return m_Options.MaxBody; }
    int RunningJobs() const { return m_Running; }  // streams that have started and not yet ended

   private:
    struct Override {
        int X, Y;
        bool Blocked;
        std::chrono::steady_clock::time_point Expiry;
    };
    struct Find {
        maphost::Point From, To;
        int Distance = 0, ZTolerance = 0;
        bool StepFlag = false, TurnFlag = false;
    };
    class Admission;
    std::shared_ptr<Admission> Admit();
    static Response Busy();                               // 503: the queue in front of the library is full
    Find ScenarioFind(const maphost::Scenario& s) const;  // start and goal on their lowest floors
    Find ReadFind(const Params& p) const;                 // the query's own parameters, as find takes them
    static nlohmann::json QueryJson(const Find& q);       // the query's own fields, as find takes them

    Response Route(const Request& r);
    Response GetFind(const Request& r);
    Response GetWalk(const Request& r);
    Response Overrides(const Request& r);
    Response GetSteps(const Request& r);
    Response GetScenarios(const Request& r);
    Response GetScenario(const Request& r);
    Response RunScenarios(const Request& r);

    // These run with m_Library held.
    nlohmann::json FindLocked(const Find& q, bool touched);
    nlohmann::json OverridesLocked();
    void PurgeBlockedLocked();  // what the library's own purge at each search drops
    bool BlockedLocked(int x, int y) const;
    uint64_t HostCalls() const;

    maphost::TileMap m_Map;
    std::string m_MapFile, m_ScenFile;
    std::vector<maphost::Scenario> m_Scenarios;
    Options m_Options;
    std::string m_MapJson;

    FairLock m_Library;
    std::mutex m_AdmitMutex;
    int m_Admitted = 0;
    std::atomic<uint64_t> m_CancelEpoch{0};
    std::atomic<int> m_Running{0};

    std::unique_ptr<maphost::MapHost> m_Host;
    Diagnosis m_Diagnosis;
    std::vector<Override> m_Overrides;
    bool m_RecordTouched = false;
    std::vector<uint32_t> m_Touched;  // tile indexes asked about, in order
};

}  // namespace vexalpath::view

#endif
