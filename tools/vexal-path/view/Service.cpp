// The view's service: request checks, admission, the lock and the route table.
#include "view/Service.h"

#include <algorithm>
#include <new>

#include "MapFiles.h"
#include "common/Tool.h"
#include "view/Assets.h"
#include "view/Params.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Takes each request through its checks, finds its route, admits it and runs it, with a file from
// the built-in assets as the answer for paths outside the API. Handle checks the host, origin and
// size and turns exceptions into answers; Dispatch picks the row of kRoutes, whose Access decides
// both the admission limit and the locking. Quick handlers run with the LibraryLock held, Free
// ones without it, and Job streams take it in turns, giving way to waiting Quick requests.
const char* ContentTypeOf(const std::string& path) {
    auto ends = [&](const char* ext) {
        const std::string e(ext);
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";  // a module script must come as JavaScript
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

}  // namespace

// Runs a stream to its end on the caller's thread and gathers its lines. The writer always returns
// true, so the stream never sees a client leave.
std::string Collect(Response& r) {
    if (!r.Stream) return r.Body;
    std::string all;
    r.Stream([&](const std::string& line) {
        all += line;
        all += '\n';
        return true;
    });
    return all;
}

// Each kind of turn has its own ticket queue, first come first served, and a Job gets in only when
// no Quick caller waits. With m_Serving at 4, ticket 5 sleeps until ticket 4 has been let in and
// has unlocked.
void LibraryLock::Lock(Turn turn) {
    std::unique_lock<std::mutex> l(m_Mutex);
    const int t = turn == Turn::Quick ? 0 : 1;
    const uint64_t ticket = m_Next[t]++;
    if (turn == Turn::Quick) ++m_QuickWaiting;
    auto mine = [&] { return !m_Held && m_Serving[t] == ticket && (turn == Turn::Quick || m_QuickWaiting == 0); };
    while (!mine()) {
        // A waiting Quick caller acts as the timer: with a grace of 50 ms, one that arrives at 20
        // ms sleeps 30 ms and then raises m_Halt. After that it waits without a deadline, since
        // one already past would make the loop spin.
        if (turn == Turn::Quick && m_HaltAt) {
            if (Clock::now() >= *m_HaltAt) {
                m_Halt = true;
                m_Free.wait(l);
            } else {
                m_Free.wait_until(l, *m_HaltAt);
            }
        } else {
            m_Free.wait(l);
        }
    }
    if (turn == Turn::Quick) --m_QuickWaiting;
    ++m_Serving[t];
    m_Held = true;
}

void LibraryLock::Unlock() {
    {
        std::lock_guard<std::mutex> l(m_Mutex);
        m_Held = false;
        // The deadline and the flag belong to the hold that is ending; left set, they would halt
        // the next holder.
        m_HaltAt.reset();
        m_Halt = false;
    }
    // Wakes all waiters, as just one of them has its turn: a single wake could reach another,
    // which would go back to sleep with the lock free.
    m_Free.notify_all();
}

void LibraryLock::HaltAfter(Clock::duration grace) {
    {
        std::lock_guard<std::mutex> l(m_Mutex);
        m_HaltAt = Clock::now() + grace;
        // With no Quick caller waiting only the deadline is kept, and one that comes later raises
        // the flag itself.
        if (m_QuickWaiting > 0 && grace <= Clock::duration::zero()) m_Halt = true;
    }
    m_Free.notify_all();  // waiters recompute their deadline
}

// ---- admission

class Service::Slot {
   public:
    // Admit has already counted this place; the slot's part is to give it back when destroyed.
    Slot(Service& s, Access use) : m_Service(s), m_Use(use) {}
    ~Slot() {
        std::lock_guard<std::mutex> l(m_Service.m_AdmitMutex);
        --m_Service.m_Admitted[int(m_Use)];
    }
    // A copy would give the same place back twice.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    // A slot must not outlive its service. A stream can carry one, so RunView declares the server
    // after the service and thus destroys it first.
    Service& m_Service;
    Access m_Use;
};

std::shared_ptr<Service::Slot> Service::Admit(Access use) {
    std::lock_guard<std::mutex> l(m_AdmitMutex);
    int& admitted = m_Admitted[int(use)];
    // A QueueLimit of 8 admits 9 Quick requests, one at work and 8 waiting. Free requests are
    // counted but not refused. Test and increment share one hold of the mutex, so two threads
    // cannot both take the last place.
    const int limit = use == Access::Job ? m_Options.JobSlots : m_Options.QueueLimit + 1;  // one served
    if (use != Access::Free && admitted >= limit) return nullptr;
    ++admitted;
    return std::make_shared<Slot>(*this, use);
}

Response Service::Busy(const std::string& why) {
    Response r = ErrorResponse(503, why + "; retry shortly");
    r.RetryAfter = 1;
    return r;
}

// ---- the service

Service::Service(maphost::TileMap map, std::string mapFile, std::vector<maphost::Scenario> scenarios,
                 std::string scenFile, Options options)
    : m_Map(std::move(map)),
      m_MapFile(std::move(mapFile)),
      m_ScenFile(std::move(scenFile)),
      m_Scenarios(std::move(scenarios)),
      m_Options(std::move(options)),
      m_Diagnosis(m_Map) {
    if (m_Map.Width() > kMaxSide || m_Map.Height() > kMaxSide)
        throw UsageError("the view shows maps up to " + std::to_string(kMaxSide) + " tiles a side; this one is " +
                         Size(m_Map));
    // Built once, so that GetMap can answer without the library lock.
    m_MapJson = MapJson(m_Map, m_MapFile, m_Scenarios.size());
    m_Host = std::make_unique<maphost::MapHost>(m_Map);
    m_Host->onTileData = [this](int x, int y) {
        // The bounds test comes before Index, so a tile asked for outside the map is not recorded.
        if (m_RecordTouched && m_Map.Contains(x, y)) m_Touched.push_back(static_cast<uint32_t>(m_Map.Index(x, y)));
    };
    auto* pf = Pathfinder();
    m_Host->Attach(pf);
    // The sets outlive any one host; start from none, as the page's list does.
    pf->ClearBlockedTiles();
    pf->ClearWalkableTiles();
    // The first search of a process lays out the search grid, twenty times a short search; pay
    // for it here, not in the first answer's time: across the map first (the larger grid, where
    // the map is wide enough to need it), then a short one.
    auto warm = [&](uint16_t x, uint16_t y) {
        int32_t status = 0;
        if (auto* list = pf->FindPath(&status, 0, 0, 0, x, y, 0, 0, 0, 0, 0)) list->Release();
    };
    warm(static_cast<uint16_t>(std::min(m_Map.Width() - 1, 1000)), 0);
    warm(1, 0);
}

Service::~Service() {
    // Waits for the current holder before clearing the sets, which would otherwise outlast this
    // service.
    const Held held(m_Library, LibraryLock::Turn::Quick);
    Pathfinder()->ClearBlockedTiles();
    Pathfinder()->ClearWalkableTiles();
}

// ApiError is caught ahead of std::exception, its base, to keep its status and parameter. A stream
// runs after Handle has returned, so what it throws does not arrive here.
Response Service::Handle(const Request& r) {
    try {
        // A page of another site reaching us by a name that resolves to this machine (DNS
        // rebinding) sends its own name as Host.
        if (!m_Options.Host.empty() && r.Host != m_Options.Host)
            return ErrorResponse(403, "the Host header must be " + m_Options.Host);
        // A link to the viewer followed from another site may open the page; everything else a
        // page of another site asks for is refused.
        const bool pageItself = r.Method == "GET" && (r.Path == "/" || r.Path == "/index.html");
        if (!pageItself) {
            // While no host is set, a request that carries an Origin is refused whatever it says.
            if (!r.Origin.empty() && (m_Options.Host.empty() || r.Origin != "http://" + m_Options.Host))
                return ErrorResponse(403, "requests from other origins are refused");
            if (!r.FetchSite.empty() && r.FetchSite != "same-origin" && r.FetchSite != "none")
                return ErrorResponse(403, "requests from other sites are refused");
        }
        if (r.Body.size() > m_Options.MaxBody)
            return ErrorResponse(413, "the body is larger than " + std::to_string(m_Options.MaxBody) + " bytes");
        return Dispatch(r);
    } catch (const ApiError& e) {
        return ErrorResponse(e.Status, e.what(), e.Parameter);
    } catch (const std::bad_alloc&) {
        return ErrorResponse(500, "out of memory");
    } catch (const std::exception& e) {
        return ErrorResponse(500, e.what());
    }
}

// One row per method and path.
const Service::Route Service::kRoutes[] = {
    {"GET", "/api/map", Access::Free, &Service::GetMap},
    {"POST", "/api/cancel", Access::Free, &Service::PostCancel},
    {"GET", "/api/find", Access::Quick, &Service::GetFind},
    {"GET", "/api/walk", Access::Quick, &Service::GetWalk},
    {"GET", "/api/overrides", Access::Quick, &Service::GetOverrides},
    {"POST", "/api/overrides", Access::Quick, &Service::PostOverride},
    {"DELETE", "/api/overrides", Access::Quick, &Service::DeleteOverrides},
    {"GET", "/api/scenarios", Access::Free, &Service::GetScenarios},
    {"GET", "/api/scenario", Access::Quick, &Service::GetScenario},
    {"GET", "/api/steps", Access::Job, &Service::GetSteps},
    {"GET", "/api/scenarios/run", Access::Job, &Service::RunScenarios},
};

Response Service::Dispatch(const Request& r) {
    const Route* route = nullptr;
    std::string allow;
    for (const Route& e : kRoutes)
        if (r.Path == e.Path) {
            // Gathers the methods of the path for the 405 answer: PUT on /api/overrides is told
            // "GET, POST, DELETE". An empty list means that the path is not in the table.
            allow += (allow.empty() ? "" : ", ") + std::string(e.Method);
            if (r.Method == e.Method) route = &e;
        }
    if (allow.empty()) {
        if (r.Path.rfind("/api/", 0) == 0 || r.Path == "/api")
            return ErrorResponse(404, "no such endpoint: " + maphost::Escape(r.Path));
        return Page(r);
    }
    if (!route) {
        Response res = ErrorResponse(405, "method not allowed; use " + allow);
        res.Allow = allow;
        return res;
    }
    // Compares the start only, so "application/json; charset=utf-8" passes.
    if (!r.Body.empty() && r.ContentType.rfind("application/json", 0) != 0)
        return ErrorResponse(415, "the body must be application/json");
    const std::shared_ptr<Slot> slot = Admit(route->Use);
    if (!slot)
        return Busy(route->Use == Access::Job
                        ? "already " + Plural(m_Options.JobSlots, "long job") + " running, the most at once"
                        : "the pathfinder is busy with other requests");
    if (route->Use == Access::Quick) {
        // Held until the handler returns, which is what the methods ending in Locked count on. A
        // Quick handler must not take the lock again: it would wait for itself.
        const Held held(m_Library, LibraryLock::Turn::Quick);
        return (this->*route->Run)(r);
    }
    Response res = (this->*route->Run)(r);
    // The wrapper shares ownership of the slot, so the place stays taken after this method returns
    // and is freed when the last copy of the stream is destroyed.
    if (route->Use == Access::Job && res.Stream)  // the slot is the stream's until it ends
        res.Stream = [slot, stream = std::move(res.Stream)](const LineWriter& write) { stream(write); };
    return res;
}

Response Service::Page(const Request& r) {
    const Asset* asset = FindAsset(r.Path == "/" ? "/index.html" : r.Path);
    if (!asset) return ErrorResponse(404, "not found");
    if (r.Method != "GET") {
        Response res = ErrorResponse(405, "method not allowed; use GET");
        res.Allow = "GET";
        return res;
    }
    NoParams(r);  // the page keeps its query in the fragment
    Response res;
    res.ContentType = ContentTypeOf(asset->Path);
    res.Body.assign(reinterpret_cast<const char*>(asset->Data), asset->Size);
    return res;
}

Response Service::GetMap(const Request& r) {
    NoParams(r);
    Response res;
    res.Body = m_MapJson;
    return res;
}

Response Service::PostCancel(const Request& r) {
    NoParams(r);
    // The route is Free, so a cancel gets through while a job holds the library or the Quick queue
    // is full. The answer is the same whether or not a job was running.
    CancelJobs();
    return JsonResponse(200, {{"cancelled", true}});
}

}  // namespace vexalpath::view
