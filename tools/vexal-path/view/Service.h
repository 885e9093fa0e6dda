// The service behind `vexal-path view`: the page's JSON API over the real library and the map
// host, apart from HTTP, so that tests can call it in-process.
//
// One request in, one response out. Every endpoint and field is listed in docs/tool.md. Long work
// (a steps count, running every scenario) answers with a stream of JSON lines that ends when the
// work is done, when its time cap is reached, or as soon as a line cannot be delivered (the page
// aborted the request or the tab was closed).
//
// Threads: Handle may be called from any number of threads. The library is single-threaded by
// contract, so every call into it (and into the map host, its counters and the override list)
// happens under one lock. Quick requests (find, walk, overrides, one scenario) take it before
// any job's next call, in arrival order; a job's call that runs past its slice while one waits is
// halted (the map host answers "no" until the search ends) and made again later, so none waits
// behind a job longer than two slices. At most QueueLimit quick requests wait beside the one
// served, and the next is answered 503 at once. Jobs run in JobSlots slots of their own, one
// library call per turn of the lock; a job over that number is answered 503 at once.
#ifndef VEXAL_PATH_VIEW_SERVICE_H
#define VEXAL_PATH_VIEW_SERVICE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/Diagnose.h"
#include "play/Steps.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "TileMap.h"
#include "view/Http.h"

namespace vexalpath::view {

class Params;  // view/Params.h

// The library's lock, granted to quick requests before jobs, and in arrival order within each.
// A job holding it may let itself be halted: once its call has run for the grace it gave, a
// quick request that waits raises HaltFlag, which the map host answers by ending the search.
class LibraryLock {
   public:
    enum class Turn { Quick, Job };
    void Lock(Turn turn);
    void Unlock();
    // For the job holding the lock, before its call.
    void HaltAfter(std::chrono::steady_clock::duration grace);
    const std::atomic<bool>& HaltFlag() const { return m_Halt; }

   private:
    std::mutex m_Mutex;
    std::condition_variable m_Free;
    bool m_Held = false;
    int m_QuickWaiting = 0;
    uint64_t m_Next[2] = {0, 0}, m_Serving[2] = {0, 0};  // tickets per turn
    std::optional<std::chrono::steady_clock::time_point> m_HaltAt;
    std::atomic<bool> m_Halt{false};
};

class Held {
   public:
    Held(LibraryLock& lock, LibraryLock::Turn turn) : m_Lock(lock) { m_Lock.Lock(turn); }
    ~Held() { m_Lock.Unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    LibraryLock& m_Lock;
};

// The map as the page receives it: sizes, the distinct kinds of tile, and one index per tile
// packed into `bits` bits, base64 encoded. mapFile is the name shown ("" for the embedded map).
std::string MapJson(const maphost::TileMap& map, const std::string& mapFile, size_t scenarios);
std::string Base64(const uint8_t* data, size_t size);

inline nlohmann::json PointJson(const maphost::Point& p) { return {p.X, p.Y, p.Z}; }

class Service {
   public:
    struct Options {
        std::string Host;        // the Host header requests must carry ("127.0.0.1:PORT"); "" accepts any
        int QueueLimit = 32;     // quick requests that may wait for the library beside the one it serves
        int JobSlots = 2;        // long jobs (steps counts, runs of every scenario) at once
        double JobSeconds = 60;  // time cap of a steps count; a run of every scenario has none
        // A steps count's library call aims at a slice; a quick request waits at most two for it.
        double SliceSeconds = 0.01;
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
        int64_t Expiry;  // in the sets' own millisecond ticks (NowTick)
    };
    struct Find {
        maphost::Point From, To;
        int Distance = 0, ZTolerance = 0;
        bool StepFlag = false, TurnFlag = false;
    };
    // What a route needs before its handler runs: nothing, the library's lock (held for the
    // handler), or a job's slot (held for its stream, which takes the lock call by call).
    enum class Access { Free, Quick, Job };
    struct Route {
        const char* Method;
        const char* Path;
        Access Use;
        Response (Service::*Run)(const Request&);
    };
    static const Route kRoutes[];
    class Slot;
    std::shared_ptr<Slot> Admit(Access use);
    static Response Busy(const std::string& why);  // 503 with Retry-After
    Response Dispatch(const Request& r);
    Response Page(const Request& r);                      // the page's own files
    Find ScenarioFind(const maphost::Scenario& s) const;  // start and goal on their lowest floors
    Find ReadFind(const Params& p) const;                 // the query's own parameters, as find takes them
    static nlohmann::json QueryJson(const Find& q);       // the query's own fields, as find takes them

    Response GetMap(const Request& r);
    Response PostCancel(const Request& r);
    Response GetFind(const Request& r);
    Response GetWalk(const Request& r);
    Response GetOverrides(const Request& r);
    Response PostOverride(const Request& r);
    Response DeleteOverrides(const Request& r);
    Response GetScenarios(const Request& r);
    Response GetScenario(const Request& r);
    Response GetSteps(const Request& r);
    Response RunScenarios(const Request& r);

    // These run with m_Library held.
    nlohmann::json FindLocked(const Find& q, bool touched);
    nlohmann::json OverridesLocked();
    // A steps count's lines, the rows a chunk at a time, each chunk a call of the library.
    void StreamSteps(const LineWriter& write, const maphost::Point& from, bool stepFlag, bool turnFlag,
                     const std::vector<play::StepsRow>& rows, long total, const std::string& note);
    // One call of a steps count over a piece of a row, the lock held for a job; false when a
    // quick request halted it, its records dropped.
    bool CountLocked(const maphost::Point& from, int y, int x1, int x2, bool stepFlag, bool turnFlag,
                     nlohmann::json& records, uint64_t& calls);
    void PurgeBlockedLocked();                     // what the library's own purge at each search drops
    maphost::TileOverrides InForceLocked() const;  // the overrides as the library's sets hold them
    // The override sets count time in whole milliseconds of the steady clock; the list does too,
    // so that it lapses and is purged on the same tick as they are.
    static int64_t NowTick();

    maphost::TileMap m_Map;
    std::string m_MapFile, m_ScenFile;
    std::vector<maphost::Scenario> m_Scenarios;
    Options m_Options;
    std::string m_MapJson;

    LibraryLock m_Library;
    std::mutex m_AdmitMutex;
    int m_Admitted[3] = {0, 0, 0};  // per Access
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
