// The view's service: request checks, routing, parameters, and the short endpoints (find, walk,
// overrides, scenarios); the streamed ones are in ViewJobs.cpp, the map's encoding in ViewMap.cpp.
#include "ViewApi.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Commands.h"
#include "ViewAssets.h"
#include "ViewParams.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kMaxOverrideMs = 3600L * 1000;  // an hour: longer than any session at the page
constexpr long kMaxWalkCalls = 5000;           // a walk of 999 points needs under 2000

// The type follows from the end of the path, with case mattering; an unknown ending is sent as
// plain bytes. The length test comes first so that the subtraction cannot wrap on a path shorter
// than the ending.
const char* ContentTypeOf(const std::string& path) {
    auto ends = [&](const char* ext) {
        const std::string e(ext);
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "application/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

// Takes an optional minus and one to nine digits, so std::stol on the result cannot overflow even
// a 32-bit long. An empty text, a lone minus, a plus sign and blanks are all refused.
bool IsNumber(const std::string& s) {
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    if (i == s.size() || s.size() - i > 9) return false;  // nine digits fit every range used here
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

json PointJson(const Point& p) { return {p.X, p.Y, p.Z}; }

}  // namespace

// Runs a streamed response to its end and returns its lines as one text, each with a newline; a
// plain response gives its body. The true handed back tells the producer to go on.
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

// Callers are served in the order they came: each draws the next number and sleeps until m_Serving
// reaches it. With number 5 being served, a newcomer holding 7 waits for two unlocks. A plain
// mutex promises no such order, and a caller could be passed over again and again.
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
    // All waiters are woken because only one holds the number now due. Waking a single one could
    // pick another, which would go back to sleep and leave the lock unused.
    m_Turn.notify_all();
}

Response JsonResponse(int status, const json& body) {
    Response r;
    r.Status = status;
    r.Body = Dump(body);
    return r;
}

// The "parameter" key is present in every error, null when no single parameter is to blame, so a
// client can read it without a test.
Response ErrorResponse(int status, const std::string& message, const std::string& parameter) {
    json j = {{"error", message}};
    j["parameter"] = parameter.empty() ? json(nullptr) : json(parameter);
    return JsonResponse(status, j);
}

// ---- parameters

Params::Params(const Request& r, std::initializer_list<const char*> names) {
    // Each parameter must be known, given once and within the length limit, in that order. The
    // unknown name is cut and escaped for its message; the later messages can use the name as it
    // is, because it has by then matched one of the list.
    for (const auto& param : r.Params) {
        const std::string& name = param.first;
        const std::string& value = param.second;
        const std::string shown = maphost::Escape(name.substr(0, kMaxValue));
        if (std::none_of(names.begin(), names.end(), [&](const char* n) { return name == n; }))
            throw ApiError(400, shown, "unknown parameter '" + shown + "'");
        if (Find(name)) throw ApiError(400, name, "parameter '" + name + "' given twice");
        if (value.size() > kMaxValue)
            throw ApiError(400, name, name + " is longer than " + std::to_string(kMaxValue) + " characters");
        m_Values.emplace_back(name, value);
    }
}

// The pointer leads into m_Values and is valid only as long as this object lives. Null means the
// parameter was not given, which differs from one given with an empty value.
const std::string* Params::Find(const std::string& name) const {
    for (const auto& [n, v] : m_Values)
        if (n == name) return &v;
    return nullptr;
}

bool Params::Has(const std::string& name) const { return Find(name) != nullptr; }

// An absent parameter and an empty one both read as ""; callers that must tell them apart ask Has
// first.
std::string Params::Text(const std::string& name) const {
    const std::string* v = Find(name);
    return v ? *v : std::string();
}

// Building a Params with no allowed names throws on the first parameter present, so an endpoint
// without parameters refuses them instead of ignoring them.
void NoParams(const Request& r) {
    const Params none(r, {});
    (void)none;
}

// Reads a required list of integers and checks form, then count, then range, so the message names
// the first thing wrong. With 2 to 3 values allowed, "3,4" gives {3, 4}, while "3," is refused for
// its empty last part.
std::vector<long> Params::Ints(const std::string& name, size_t minCount, size_t maxCount, long lo, long hi) const {
    const std::string* text = Find(name);
    if (!text) throw ApiError(400, name, name + " is required");
    // The "or" wording fits counts that are equal or differ by one, such as 2 or 3 for a point
    // with or without its height.
    const std::string shape =
        minCount == maxCount ? std::to_string(minCount) : std::to_string(minCount) + " or " + std::to_string(maxCount);
    std::vector<long> values;
    size_t pos = 0;
    for (;;) {
        const size_t comma = text->find(',', pos);
        const std::string part = text->substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!IsNumber(part))
            throw ApiError(
                400, name,
                name + " expects " + shape + " integers separated by commas, got '" + maphost::Escape(*text) + "'");
        values.push_back(std::stol(part));
        // The test comes after the part has been stored, so the piece behind the last comma is
        // read too.
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (values.size() < minCount || values.size() > maxCount)
        throw ApiError(400, name, name + " expects " + shape + " integers, got " + std::to_string(values.size()));
    for (long v : values)
        if (v < lo || v > hi)
            throw ApiError(400, name,
                           name + " " + maphost::Escape(*text) + " is out of range: each value lies in " +
                               std::to_string(lo) + ".." + std::to_string(hi));
    return values;
}

// The fallback is returned without a range check and only when the parameter is absent. One given
// with an empty value is an error, since an empty text is no number.
long Params::Int(const std::string& name, long lo, long hi, long fallback) const {
    if (!Has(name)) return fallback;
    return Ints(name, 1, 1, lo, hi)[0];
}

bool Params::Flag(const std::string& name) const { return Int(name, 0, 1, 0) != 0; }

// One range has to serve both coordinates and height here: -128 is the least height and 65535 the
// largest coordinate that fit the library's types. ParsePoint then applies the map's rules, and
// its UsageError is turned into a 400 that names the parameter.
Point Params::PointOn(const maphost::TileMap& map, const std::string& name) const {
    Ints(name, 2, 3, -128, 65535);  // the shape, before the map's own checks
    try {
        return ParsePoint(map, *Find(name), name);
    } catch (const UsageError& e) {
        throw ApiError(400, name, e.what());
    }
}

// ---- admission

class Service::Admission {
   public:
    // The constructor does not count. Admit has already raised m_Admitted under its mutex, and the
    // destructor gives the place back.
    explicit Admission(Service& s) : m_Service(s) {}
    ~Admission() {
        std::lock_guard<std::mutex> l(m_Service.m_AdmitMutex);
        --m_Service.m_Admitted;
    }
    // A copy would lower the count a second time when it is destroyed.
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

   private:
    Service& m_Service;
};

// Hands out a place in the queue, or null when it is full, so a request is turned away at once
// instead of waiting for m_Library. With a QueueLimit of 4, five requests can hold a place and the
// sixth is refused. The place is held until the last pointer to it is gone.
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
    // The encoding is made once and kept; /api/map answers with a copy of it and needs neither the
    // library nor a place in the queue.
    m_MapJson = MapJson(m_Map, m_MapFile, m_Scenarios.size());
    m_Host = std::make_unique<maphost::MapHost>(m_Map);
    // The hook stays set for the life of the host and records only while FindLocked has switched
    // it on. Tiles off the map are skipped because they have no index.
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
    // Waits its turn like any request, so the sets are not cleared under a running search. The
    // sets belong to the library and would otherwise still hold this service's tiles afterwards.
    std::lock_guard<FairLock> l(m_Library);
    Pathfinder()->ClearBlockedTiles();
    Pathfinder()->ClearWalkableTiles();
}

// A running total that is never reset here; the cost of one search is the difference of two
// readings.
uint64_t Service::HostCalls() const {
    return m_Host->counters.TileRequests + m_Host->counters.SourceCalls + m_Host->counters.TargetCalls;
}

// The header and size checks come before routing and so hold for every path, the page's own files
// included. Exceptions from the endpoints end here as JSON errors: ApiError keeps its status and
// parameter, anything else derived from std::exception becomes a 500.
Response Service::Handle(const Request& r) {
    try {
        // A page of another site reaching us by a name that resolves to this machine (DNS
        // rebinding) sends its own name as Host.
        if (!m_Options.Host.empty() && r.Host != m_Options.Host)
            return ErrorResponse(403, "the Host header must be " + m_Options.Host);
        // An absent Origin passes. With no Host configured there is nothing to compare with, so
        // every request that carries an Origin is refused.
        if (!r.Origin.empty() && (m_Options.Host.empty() || r.Origin != "http://" + m_Options.Host))
            return ErrorResponse(403, "requests from other origins are refused");
        // Browsers send "none" when the user opened the address directly. Clients that do not send
        // the header at all pass.
        if (!r.FetchSite.empty() && r.FetchSite != "same-origin" && r.FetchSite != "none")
            return ErrorResponse(403, "requests from other sites are refused");
        if (r.Body.size() > m_Options.MaxBody)
            return ErrorResponse(413, "the body is larger than " + std::to_string(m_Options.MaxBody) + " bytes");
        return Route(r);
    } catch (const ApiError& e) {
        // ApiError must be caught before std::exception, or a bad parameter would be answered with
        // a 500.
        return ErrorResponse(e.Status, e.what(), e.Parameter);
    } catch (const std::bad_alloc&) {
        return ErrorResponse(500, "out of memory");
    } catch (const std::exception& e) {
        return ErrorResponse(500, e.what());
    }
}

// Tries the two paths that need no handler, then the endpoint table, then the built-in files. The
// method is checked before the parameters, so a wrong method gives 405 whatever the query holds.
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
    // These two take no place in the queue and do not wait for m_Library, so the page can load its
    // map, or cancel, while a long job has the library.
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
            // The test is for the beginning only, so "application/json; charset=utf-8" is accepted
            // as well.
            if (r.Method == "POST" && r.ContentType.rfind("application/json", 0) != 0)
                return ErrorResponse(415, "the body must be application/json");
            return (this->*e.Run)(r);
        }
    // Unknown paths under /api end here and are not looked up among the page's files; the path is
    // escaped because the message repeats it.
    if (r.Path.rfind("/api/", 0) == 0 || r.Path == "/api")
        return ErrorResponse(404, "no such endpoint: " + maphost::Escape(r.Path));
    const Asset* asset = FindAsset(r.Path == "/" ? "/index.html" : r.Path);
    if (!asset) return ErrorResponse(404, "not found");
    if (!methodAllowed("GET")) return notAllowed("GET");
    NoParams(r);  // the page keeps its query in the fragment
    Response res;
    res.ContentType = ContentTypeOf(asset->Path);
    // The size is given explicitly, so a file with zero bytes in it, such as a picture, is copied
    // whole.
    res.Body.assign(reinterpret_cast<const char*>(asset->Data), asset->Size);
    return res;
}

// ---- find

void Service::PurgeBlockedLocked() {
    const auto now = Clock::now();
    // Only blocked entries are dropped. A walkable one that has run out stays in the list, shown
    // as lapsed, until another walkable tile is added or the list is cleared.
    m_Overrides.erase(std::remove_if(m_Overrides.begin(), m_Overrides.end(),
                                     [&](const Override& o) { return o.Blocked && now > o.Expiry; }),
                      m_Overrides.end());
}

// Expiry is not looked at here: an entry counts until it has been purged, so PurgeBlockedLocked
// goes first. The caller holds m_Library.
bool Service::BlockedLocked(int x, int y) const {
    return std::any_of(m_Overrides.begin(), m_Overrides.end(),
                       [&](const Override& o) { return o.Blocked && o.X == x && o.Y == y; });
}

// Runs one search and turns its answer, diagnosis and cost into JSON. The caller must hold
// m_Library, since the library, the host's counters and m_Touched are shared by all requests.
json Service::FindLocked(const Find& q, bool touched) {
    auto* pf = Pathfinder();
    PurgeBlockedLocked();  // FindPath purges its blocked set first, so the list matches what is searched
    m_Touched.clear();
    m_RecordTouched = touched;
    // The counters run on for the life of the host, so this copy is subtracted from them after the
    // search.
    const maphost::MapHost::Counters c0 = m_Host->counters;
    const uint64_t calls0 = HostCalls();
    int32_t status = 0;
    const auto t0 = Clock::now();
    VexalPathfinderDll::IVexalPathResultList* list =
        pf->FindPath(&status, static_cast<uint16_t>(q.From.X), static_cast<uint16_t>(q.From.Y),
                     static_cast<int8_t>(q.From.Z), static_cast<uint16_t>(q.To.X), static_cast<uint16_t>(q.To.Y),
                     static_cast<int8_t>(q.To.Z), q.Distance, q.ZTolerance, q.StepFlag, q.TurnFlag);
    const auto t1 = Clock::now();
    // Recording stops as soon as the search returns, so later reads of tile data cannot add to
    // what this search touched.
    m_RecordTouched = false;
    const uint64_t calls = HostCalls() - calls0;
    // The points are copied out before the list is released. The list may be null, which is why
    // the release is guarded.
    const std::vector<Point> points = TakePoints(list);
    if (list) list->Release();

    const Query dq{q.From, q.To, q.Distance, q.ZTolerance};
    const Outcome outcome = m_Diagnosis.Classify(dq, status);
    const PathLength len = MeasurePath(q.From, points);
    const std::string problem = CheckPath(m_Map, q.From, points);
    json j = QueryJson(q);
    j.update(json{{"status", status},
                  {"status_name", StatusName(status)},
                  {"outcome", OutcomeKey(outcome)},
                  {"reason", m_Diagnosis.Describe(dq, status, outcome)},
                  {"points", json::array()},
                  {"length", points.empty() ? json(nullptr) : json(len.Octile())},
                  {"length_1_4", points.empty() ? json(nullptr) : json(len.Value())},
                  {"valid", problem.empty()},
                  {"time_us", std::chrono::duration<double, std::micro>(t1 - t0).count()},
                  {"host_calls", calls},
                  {"tile_data",
                   {{"requests", m_Host->counters.TileRequests - c0.TileRequests},
                    {"handed_out", m_Host->counters.HandedOut - c0.HandedOut},
                    {"released", m_Host->counters.Releases - c0.Releases}}}});
    // With no points the array stays empty and both lengths are null, so a client cannot mistake a
    // failed search for a path of length 0.
    for (const Point& p : points) j["points"].push_back(PointJson(p));
    if (!problem.empty()) j["problem"] = problem;
    // The same notes as find prints: walls, missing data, and heights that are no floor.
    j["notes"] = PointNotes(m_Map, q.From, q.To, q.ZTolerance);
    // A window is not found for every pair of points; without one the key is still present, as
    // null.
    if (const auto w = maphost::SearchWindowFor(q.From.X, q.From.Y, q.To.X, q.To.Y))
        j["window"] = {{"x0", w->X0}, {"y0", w->Y0}, {"side", w->Side}};
    else
        j["window"] = nullptr;
    if (touched) {
        // The bounds start inside out, so x1 is still -1 after the loop when no tile was recorded,
        // and the empty record below stands.
        int x0 = m_Map.Width(), y0 = m_Map.Height(), x1 = -1, y1 = -1;
        const int w = m_Map.Width();
        for (uint32_t i : m_Touched) {
            // An index counts tiles row by row: on a map 100 wide, 507 is x 7, y 5.
            const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        json t = {{"count", 0}, {"x0", 0}, {"y0", 0}, {"width", 0}, {"height", 0}, {"bits", ""}};
        if (x1 >= 0) {
            const size_t bw = size_t(x1 - x0 + 1), bh = size_t(y1 - y0 + 1);
            // One bit per tile of the bounding box, rounded up to whole bytes: a box of 10 x 3
            // tiles needs 30 bits, so 4 bytes.
            std::vector<uint8_t> bits((bw * bh + 7) / 8, 0);
            long count = 0;
            for (uint32_t i : m_Touched) {
                // Bits run along the rows of the box, lowest bit first. For a box 10 wide starting
                // at 5,2, tile 8,3 is bit 1 * 10 + 3 = 13, which is bit 5 of byte 1. The page must
                // unpack them in the same order.
                const size_t b = (i / uint32_t(w) - size_t(y0)) * bw + (i % uint32_t(w) - size_t(x0));
                const uint8_t mask = static_cast<uint8_t>(1u << (b % 8));
                // A search can ask about one tile many times; only the first time its bit is set
                // counts, so count is a number of different tiles.
                if (!(bits[b / 8] & mask)) ++count;
                bits[b / 8] = static_cast<uint8_t>(bits[b / 8] | mask);
            }
            t = {{"count", count}, {"x0", x0},     {"y0", y0},
                 {"width", bw},    {"height", bh}, {"bits", Base64(bits.data(), bits.size())}};
        }
        j["touched"] = t;
    }
    return j;
}

namespace {

const std::initializer_list<const char*> kFindNames = {"from",      "to",        "distance", "z_tolerance",
                                                       "step_flag", "turn_flag", "touched"};

}  // namespace

// The flags go out as 0 or 1, the same form in which Flag reads them.
nlohmann::json Service::QueryJson(const Find& q) {
    return {{"from", PointJson(q.From)},   {"to", PointJson(q.To)},           {"distance", q.Distance},
            {"z_tolerance", q.ZTolerance}, {"step_flag", q.StepFlag ? 1 : 0}, {"turn_flag", q.TurnFlag ? 1 : 0}};
}

Response Service::Busy() {
    Response r = ErrorResponse(503, "the pathfinder is busy with other requests; retry shortly");
    r.RetryAfter = 1;
    return r;
}

// A scenario's points are used for x and y only, so each height is taken from the lowest floor of
// its tile, or 0 where there is none. Distance, tolerance and flags keep the defaults of Find.
Service::Find Service::ScenarioFind(const maphost::Scenario& s) const {
    auto floorZ = [&](const Point& pt) {
        const int f = m_Map.LowestFloor(pt.X, pt.Y);
        return f == maphost::kNoHeight ? 0 : f;
    };
    Find q;
    q.From = {s.Start.X, s.Start.Y, floorZ(s.Start)};
    q.To = {s.Goal.X, s.Goal.Y, floorZ(s.Goal)};
    return q;
}

// Only the two points are required; an absent number reads as 0 and an absent flag as false. A bad
// value throws ApiError, so this is called before Admit and a faulty request takes no place in the
// queue.
Service::Find Service::ReadFind(const Params& p) const {
    Find q;
    q.From = p.PointOn(m_Map, "from");
    q.To = p.PointOn(m_Map, "to");
    q.Distance = static_cast<int>(p.Int("distance", 0, 20, 0));
    q.ZTolerance = static_cast<int>(p.Int("z_tolerance", 0, 255, 0));
    q.StepFlag = p.Flag("step_flag");
    q.TurnFlag = p.Flag("turn_flag");
    return q;
}

Response Service::GetFind(const Request& r) {
    const Params p(r, kFindNames);
    const Find q = ReadFind(p);
    const bool touched = p.Has("touched") ? p.Flag("touched") : true;
    // The place is taken before waiting for the lock and, being declared first, given back after
    // the lock is released. A request thus counts against the limit both while it waits and while
    // it is served.
    const auto admission = Admit();
    if (!admission) return Busy();
    std::lock_guard<FairLock> lock(m_Library);
    return JsonResponse(200, FindLocked(q, touched));
}

// ---- walk

Response Service::GetWalk(const Request& r) {
    static constexpr const char* kDirNames[8] = {"north", "north-east", "east", "south-east",
                                                 "south", "south-west", "west", "north-west"};
    const Params p(r, {"from", "to", "distance", "z_tolerance", "step_flag", "turn_flag", "facing"});
    const Find q = ReadFind(p);
    const int facing = static_cast<int>(p.Int("facing", 0, 7, 0));
    const auto admission = Admit();
    if (!admission) return Busy();
    std::lock_guard<FairLock> lock(m_Library);

    auto* pf = Pathfinder();
    maphost::MapHost& host = *m_Host;
    // The host's walker is put on the start first, since the steps the library asks for move it
    // from there.
    host.walker = {q.From.X, q.From.Y, q.From.Z, static_cast<uint8_t>(facing)};
    // The host refuses to step onto a tile it declared blocked, as a game would.
    host.accept = [&](uint8_t, int direction, bool turnOnly) {
        // A turn moves nobody and is always accepted. A step is judged by the tile next to the
        // walker in that direction, using the service's own list of blocked tiles.
        return turnOnly ||
               !BlockedLocked(host.walker.X + maphost::kDirDx[direction], host.walker.Y + maphost::kDirDy[direction]);
    };
    json requests = json::array();
    long steps = 0, turns = 0, refused = 0;
    host.onStep = [&](const maphost::MapHost::StepRequest& s) {
        json one = {{"turn", s.TurnOnly}, {"direction", s.Direction}, {"accepted", s.Accepted}};
        // The direction is range-checked before it indexes the names; one outside 0..7 is still
        // recorded, only without a name.
        if (s.Direction >= 0 && s.Direction < 8) one["name"] = kDirNames[s.Direction];
        requests.push_back(one);
        if (!s.Accepted)
            ++refused;
        else
            (s.TurnOnly ? turns : steps)++;
    };
    struct Reset {  // the hooks capture this frame
        maphost::MapHost& H;
        // This runs on the early return and on exceptions as well. As reset is declared after
        // lock, the hooks are gone before another request can use the host.
        ~Reset() { H.accept = nullptr, H.onStep = nullptr; }
    } reset{host};

    // Lapsed entries are removed first, since the accept hook would otherwise refuse tiles whose
    // time is over.
    PurgeBlockedLocked();
    const auto t0 = Clock::now();
    const bool started =
        pf->StartWalk(static_cast<uint16_t>(q.From.X), static_cast<uint16_t>(q.From.Y), static_cast<int8_t>(q.From.Z),
                      static_cast<uint16_t>(q.To.X), static_cast<uint16_t>(q.To.Y), static_cast<int8_t>(q.To.Z),
                      q.Distance, q.ZTolerance, q.StepFlag, q.TurnFlag);
    int32_t count = 0, index = 0;
    VexalPathfinderDll::IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
    json j = QueryJson(q);
    j.update(json{{"facing", facing}, {"started", started}, {"path", json::array()}});
    auto pathJson = [](VexalPathfinderDll::IVexalPathResultList* l) {
        json a = json::array();
        for (const Point& pt : TakePoints(l)) a.push_back(PointJson(pt));
        return a;
    };
    j["path"] = pathJson(list);
    // The distance is tested on each axis by itself, so with a distance of 1 a walker diagonally
    // next to the goal has arrived.
    auto arrived = [&](const maphost::MapHost::Walker& w) {
        return std::abs(w.X - q.To.X) <= q.Distance && std::abs(w.Y - q.To.Y) <= q.Distance &&
               std::abs(w.Z - q.To.Z) <= q.ZTolerance;
    };
    if (!started) {
        // The walk keeps no status; the same query through FindPath says why.
        json find = FindLocked(q, false);
        // Only the reason is taken from the search; its points and timings are left out. Status 0
        // here means that a search succeeds although no walk began, which is reported as already
        // being at the goal.
        for (const char* key : {"status", "status_name", "outcome", "reason"}) j[key] = find[key];
        j["frames"] = json::array();
        j["end"] = {{"walker", {q.From.X, q.From.Y, q.From.Z, facing}},
                    {"arrived", find["status"] == 0},
                    {"verdict", find["status"] == 0 ? "already at the goal" : "no walk"}};
        return JsonResponse(200, j);
    }
    json frames = json::array();
    long calls = 0, plans = 0;
    std::string verdict;
    const auto cap = std::chrono::duration<double>(m_Options.WalkSeconds);
    for (;;) {
        // Both limits are tested between calls, so a walk that the host keeps refusing still ends.
        // One slow WalkStep can overrun the time cap, which counts from before StartWalk.
        if (calls >= kMaxWalkCalls) {
            verdict = "stopped after " + std::to_string(kMaxWalkCalls) + " WalkStep calls";
            break;
        }
        if (Clock::now() - t0 > cap) {
            verdict = "stopped at the time cap";
            break;
        }
        ++calls;
        // This has to be a copy: the library is told where the walker stood, while the host may
        // move its walker during the call.
        const maphost::MapHost::Walker before = host.walker;
        const uint64_t releases = host.counters.Releases;
        // Emptied for each call, so a frame holds only the requests made during its own WalkStep.
        // The step and turn totals are not reset.
        requests = json::array();
        const bool more = pf->WalkStep(before.X, before.Y, before.Z, before.Facing, q.TurnFlag, 0);
        VexalPathfinderDll::IVexalPathResultList* now = pf->GetWalkPath(&count, &index);
        // Read after the call, so the frame shows where the walker ended up.
        const maphost::MapHost::Walker& w = host.walker;
        json frame = {{"call", calls},
                      {"walker", {w.X, w.Y, w.Z, int(w.Facing)}},
                      {"requests", requests},
                      {"index", index},
                      {"more", more}};
        // Every plan runs a search, and every search releases the tile data it fetched.
        if (host.counters.Releases != releases || now != list) {
            // The first plan was made by StartWalk and is already in "path", so this counts only
            // the plans made during the walk. A frame carries "plan" only when the path is new.
            ++plans;
            frame["plan"] = pathJson(now);
        }
        list = now;
        frames.push_back(std::move(frame));
        if (!more) {
            // A false from WalkStep says only that the walk is over; whether the goal was met is
            // worked out from the walker's position.
            verdict = arrived(host.walker) ? "arrived" : "stopped short of the goal";
            break;
        }
    }
    const maphost::MapHost::Walker& w = host.walker;
    j["frames"] = std::move(frames);
    // This covers all three ways out of the loop, so "arrived" can be true even when the verdict
    // names a limit.
    j["end"] = {{"walker", {w.X, w.Y, w.Z, int(w.Facing)}}, {"arrived", arrived(w)}, {"verdict", verdict}};
    j["calls"] = calls;
    j["steps"] = steps;
    j["turns"] = turns;
    j["refused"] = refused;
    j["plans"] = plans;
    j["time_us"] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return JsonResponse(200, j);
}

// ---- overrides

json Service::OverridesLocked() {
    const auto now = Clock::now();
    json list = json::array();
    for (const Override& o : m_Overrides) {
        // For an entry past its time the difference is negative and is shown as 0; "lapsed" comes
        // from the same reading of the clock, so the two agree.
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(o.Expiry - now).count();
        list.push_back({{"x", o.X},
                        {"y", o.Y},
                        {"kind", o.Blocked ? "blocked" : "walkable"},
                        {"ms_left", std::max(0LL, left)},
                        {"lapsed", now > o.Expiry}});
    }
    return {{"overrides", list}};
}

// GET lists and DELETE clears, both for one kind or, without "kind", for both; the rest of the
// function handles POST. Every branch answers with the list as it then stands, so the page need
// not ask again.
Response Service::Overrides(const Request& r) {
    auto* pf = Pathfinder();
    if (r.Method == "GET" || r.Method == "DELETE") {
        const Params p(r, {"kind"});
        bool blocked = true, walkable = true;
        if (p.Has("kind")) {
            const std::string kind = p.Text("kind");
            if (kind != "blocked" && kind != "walkable") throw ApiError(400, "kind", "kind is 'blocked' or 'walkable'");
            blocked = kind == "blocked", walkable = !blocked;
        }
        const auto admission = Admit();
        if (!admission) return Busy();
        std::lock_guard<FairLock> lock(m_Library);
        if (r.Method == "DELETE") {
            // The library's set and the service's list are cleared under the same lock, so no
            // search sees one without the other.
            if (blocked) pf->ClearBlockedTiles();
            if (walkable) pf->ClearWalkableTiles();
            m_Overrides.erase(std::remove_if(m_Overrides.begin(), m_Overrides.end(),
                                             [&](const Override& o) { return o.Blocked ? blocked : walkable; }),
                              m_Overrides.end());
        }
        return JsonResponse(200, OverridesLocked());
    }
    NoParams(r);
    // With exceptions switched off, a body that does not parse comes back as a discarded value and
    // is answered with a 400 instead of a 500.
    const json body = json::parse(r.Body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw ApiError(400, "body", "the body must be a JSON object {\"x\", \"y\", \"kind\", \"ms\"}");
    // Unknown fields are refused like unknown parameters, so a misspelt name is reported and not
    // ignored. The name comes from the client and is cut and escaped before it is repeated.
    for (const auto& [key, value] : body.items())
        if (key != "x" && key != "y" && key != "kind" && key != "ms")
            throw ApiError(400, maphost::Escape(key.substr(0, Params::kMaxValue)),
                           "unknown field '" + maphost::Escape(key.substr(0, Params::kMaxValue)) + "'");
    // The type is tested before the value is read, so 3.0 and "3" are both refused. The upper
    // bounds passed in fit an int.
    auto integer = [&](const char* key, long lo, long hi) {
        if (!body.contains(key)) throw ApiError(400, key, std::string(key) + " is required");
        const json& v = body[key];
        if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
            throw ApiError(
                400, key,
                std::string(key) + " must be an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
        return static_cast<int>(v.get<long long>());
    };
    const int x = integer("x", 0, m_Map.Width() - 1), y = integer("y", 0, m_Map.Height() - 1);
    const int ms = integer("ms", 0, kMaxOverrideMs);
    if (!body.contains("kind") || !body["kind"].is_string() ||
        (body["kind"] != "blocked" && body["kind"] != "walkable"))
        throw ApiError(400, "kind", "kind is 'blocked' or 'walkable'");
    const bool blocked = body["kind"] == "blocked";

    const auto admission = Admit();
    if (!admission) return Busy();
    std::lock_guard<FairLock> lock(m_Library);
    // The list holds at most one entry per tile and kind; this finds the one to renew or remove.
    auto mine = std::find_if(m_Overrides.begin(), m_Overrides.end(),
                             [&](const Override& o) { return o.Blocked == blocked && o.X == x && o.Y == y; });
    // Only a new entry counts against the limit; with a full list, tiles can still be renewed or
    // removed. The error is thrown before the library is called, so set and list both stay as they
    // were.
    if (ms > 0 && mine == m_Overrides.end() && long(m_Overrides.size()) >= m_Options.MaxOverrides)
        throw ApiError(409, "", "at most " + std::to_string(m_Options.MaxOverrides) + " overrides at a time");
    if (blocked)
        pf->AddBlockedTile(x, y, ms);
    else
        pf->AddWalkableTile(x, y, ms);
    // The list follows the sets' own rules: a time of 0 removes the tile from its set, a positive
    // one takes it out of the other set, and every add drops its own set's lapsed entries.
    const auto now = Clock::now();
    if (ms > 0) {
        // mine is still valid here, because the list has not changed since the search for it.
        if (mine != m_Overrides.end())
            mine->Expiry = now + std::chrono::milliseconds(ms);
        else
            m_Overrides.push_back({x, y, blocked, now + std::chrono::milliseconds(ms)});
    } else if (mine != m_Overrides.end()) {
        // A time of 0 for a tile that is not in the list changes nothing and is no error.
        m_Overrides.erase(mine);
    }
    // Adding 4,7 as walkable for 5000 ms thus takes a blocked entry for 4,7 off the list, while a
    // time of 0 leaves the other kind alone. Lapsed entries go only from the kind just posted.
    m_Overrides.erase(std::remove_if(m_Overrides.begin(), m_Overrides.end(),
                                     [&](const Override& o) {
                                         return (o.Blocked == blocked && now > o.Expiry) ||
                                                (ms > 0 && o.Blocked != blocked && o.X == x && o.Y == y);
                                     }),
                      m_Overrides.end());
    return JsonResponse(200, OverridesLocked());
}

// ---- scenarios

Response Service::GetScenarios(const Request& r) {
    NoParams(r);
    // The file name decides, not the number of scenarios: a file without any gives an empty list,
    // and no file at all a 404.
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    json list = json::array();
    for (size_t i = 0; i < m_Scenarios.size(); ++i) {
        const maphost::Scenario& s = m_Scenarios[i];
        // "index" is the position in the list and the value /api/scenario expects; "line" is kept
        // apart from it.
        list.push_back({{"index", i},
                        {"line", s.Line},
                        {"bucket", s.Bucket},
                        {"start", {s.Start.X, s.Start.Y}},
                        {"goal", {s.Goal.X, s.Goal.Y}},
                        {"optimal", s.Optimal}});
    }
    return JsonResponse(200, {{"file", m_ScenFile}, {"scenarios", list}});
}

Response Service::GetScenario(const Request& r) {
    const Params p(r, {"index"});
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    // Ints is used because the index is required and has no fallback. With no scenarios the upper
    // bound is -1, so every index is out of range and nothing is read from the empty list.
    const long i = p.Ints("index", 1, 1, 0, long(m_Scenarios.size()) - 1)[0];
    const maphost::Scenario& s = m_Scenarios[size_t(i)];
    const Find q = ScenarioFind(s);
    const auto admission = Admit();
    if (!admission) return Busy();
    std::lock_guard<FairLock> lock(m_Library);
    json j = FindLocked(q, true);
    j["index"] = i;
    j["line"] = s.Line;
    j["bucket"] = s.Bucket;
    j["optimal"] = s.Optimal;
    // The ratio is null when there is no path or the optimal length is 0, which avoids a division
    // by zero. A length of 12.5 against an optimal 10 gives 1.25.
    j["ratio"] = j["length"].is_number() && s.Optimal > 0 ? json(j["length"].get<double>() / s.Optimal) : json(nullptr);
    return JsonResponse(200, j);
}

}  // namespace vexalpath::view
