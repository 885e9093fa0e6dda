// The view's service: request checks, admission, the lock and the route table.
#include "view/Service.h"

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

void FairLock::lock() {
    std::unique_lock<std::mutex> l(m_Mutex);
    const uint64_t ticket = m_Next++;
    m_Turn.wait(l, [&] { return m_Serving == ticket; });
}

void FairLock::unlock() {
    {
        std::lock_guard<std::mutex> l(m_Mutex);
        ++m_Serving;
    }
    m_Turn.notify_all();
}

// ---- admission

class Service::Admission {
   public:
    explicit Admission(Service& s) : m_Service(s) {}
    ~Admission() {
        std::lock_guard<std::mutex> l(m_Service.m_AdmitMutex);
        --m_Service.m_Admitted;
    }
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

   private:
    Service& m_Service;
};

std::shared_ptr<Service::Admission> Service::Admit() {
    std::lock_guard<std::mutex> l(m_AdmitMutex);
    if (m_Admitted > m_Options.QueueLimit) return nullptr;  // one served, QueueLimit waiting
    ++m_Admitted;
    return std::make_shared<Admission>(*this);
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
    m_MapJson = MapJson(m_Map, m_MapFile, m_Scenarios.size());
    m_Host = std::make_unique<maphost::MapHost>(m_Map);
    m_Host->onTileData = [this](int x, int y) {
        if (m_RecordTouched && m_Map.Contains(x, y)) m_Touched.push_back(static_cast<uint32_t>(m_Map.Index(x, y)));
    };
    auto* pf = Pathfinder();
    m_Host->Attach(pf);
    // The sets outlive any one host; start from none, as the page's list does.
    pf->ClearBlockedTiles();
    pf->ClearWalkableTiles();
}

Service::~Service() {
    std::lock_guard<FairLock> l(m_Library);
    Pathfinder()->ClearBlockedTiles();
    Pathfinder()->ClearWalkableTiles();
}

uint64_t Service::HostCalls() const {
    return m_Host->counters.TileRequests + m_Host->counters.SourceCalls + m_Host->counters.TargetCalls;
}

Response Service::Handle(const Request& r) {
    try {
        // A page of another site reaching us by a name that resolves to this machine (DNS
        // rebinding) sends its own name as Host.
        if (!m_Options.Host.empty() && r.Host != m_Options.Host)
            return ErrorResponse(403, "the Host header must be " + m_Options.Host);
        if (!r.Origin.empty() && (m_Options.Host.empty() || r.Origin != "http://" + m_Options.Host))
            return ErrorResponse(403, "requests from other origins are refused");
        if (!r.FetchSite.empty() && r.FetchSite != "same-origin" && r.FetchSite != "none")
            return ErrorResponse(403, "requests from other sites are refused");
        if (r.Body.size() > m_Options.MaxBody)
            return ErrorResponse(413, "the body is larger than " + std::to_string(m_Options.MaxBody) + " bytes");
        return Route(r);
    } catch (const ApiError& e) {
        return ErrorResponse(e.Status, e.what(), e.Parameter);
    } catch (const std::bad_alloc&) {
        return ErrorResponse(500, "out of memory");
    } catch (const std::exception& e) {
        return ErrorResponse(500, e.what());
    }
}

Response Service::Route(const Request& r) {
    struct Endpoint {
        const char* Path;
        const char* Methods;  // the Allow header
        Response (Service::*Run)(const Request&);
    };
    static const Endpoint kEndpoints[] = {
        {"/api/find", "GET", &Service::GetFind},
        {"/api/walk", "GET", &Service::GetWalk},
        {"/api/overrides", "GET, POST, DELETE", &Service::Overrides},
        {"/api/steps", "GET", &Service::GetSteps},
        {"/api/scenarios", "GET", &Service::GetScenarios},
        {"/api/scenario", "GET", &Service::GetScenario},
        {"/api/scenarios/run", "GET", &Service::RunScenarios},
    };
    auto methodAllowed = [&](const std::string& allow) {
        return allow.find(r.Method) != std::string::npos && r.Method.find(',') == std::string::npos &&
               !r.Method.empty();
    };
    auto notAllowed = [](const std::string& allow) {
        Response res = ErrorResponse(405, "method not allowed; use " + allow);
        res.Allow = allow;
        return res;
    };
    if (r.Path == "/api/map" || r.Path == "/api/cancel") {
        const std::string allow = r.Path == "/api/map" ? "GET" : "POST";
        if (!methodAllowed(allow)) return notAllowed(allow);
        NoParams(r);
        if (r.Path == "/api/cancel") {
            CancelJobs();
            return JsonResponse(200, {{"cancelled", true}});
        }
        Response res;
        res.Body = m_MapJson;
        return res;
    }
    for (const Endpoint& e : kEndpoints)
        if (r.Path == e.Path) {
            if (!methodAllowed(e.Methods)) return notAllowed(e.Methods);
            if (r.Method == "POST" && r.ContentType.rfind("application/json", 0) != 0)
                return ErrorResponse(415, "the body must be application/json");
            return (this->*e.Run)(r);
        }
    if (r.Path.rfind("/api/", 0) == 0 || r.Path == "/api")
        return ErrorResponse(404, "no such endpoint: " + maphost::Escape(r.Path));
    const Asset* asset = FindAsset(r.Path == "/" ? "/index.html" : r.Path);
    if (!asset) return ErrorResponse(404, "not found");
    if (!methodAllowed("GET")) return notAllowed("GET");
    NoParams(r);  // the page keeps its query in the fragment
    Response res;
    res.ContentType = ContentTypeOf(asset->Path);
    res.Body.assign(reinterpret_cast<const char*>(asset->Data), asset->Size);
    return res;
}

Response Service::Busy() {
    Response r = ErrorResponse(503, "the pathfinder is busy with other requests; retry shortly");
    r.RetryAfter = 1;
    return r;
}

}  // namespace vexalpath::view
