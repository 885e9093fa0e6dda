// The view's scenarios: the table, one scenario's find, and a run of every one streamed as JSON lines.
#include <map>

#include "view/Jobs.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

Response Service::GetScenarios(const Request& r) {
    NoParams(r);
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    json list = json::array();
    for (size_t i = 0; i < m_Scenarios.size(); ++i) {
        const maphost::Scenario& s = m_Scenarios[i];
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
    j["ratio"] = j["length"].is_number() && s.Optimal > 0 ? json(j["length"].get<double>() / s.Optimal) : json(nullptr);
    return JsonResponse(200, j);
}

Response Service::RunScenarios(const Request& r) {
    NoParams(r);
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    auto admission = Admit();
    if (!admission) return Busy();
    Response res;
    res.ContentType = "application/x-ndjson";
    res.Stream = [this, admission](const LineWriter& write) {
        const Running running(m_Running);
        const auto t0 = Clock::now();
        const uint64_t epoch = m_CancelEpoch;
        const auto cap = std::chrono::duration<double>(m_Options.JobSeconds);
        if (!write(Line({{"type", "start"}, {"total", m_Scenarios.size()}}))) return;
        const char* state = kComplete;
        // The bench's categories, overall and per bucket.
        std::map<std::string, long> overall;
        std::map<int, std::map<std::string, long>> buckets;
        size_t done = 0;
        for (size_t i = 0; i < m_Scenarios.size(); ++i) {
            if (m_CancelEpoch != epoch)
                state = kCancelled;
            else if (Clock::now() - t0 > cap)
                state = kTimeCap;
            if (state != kComplete) break;
            const maphost::Scenario& s = m_Scenarios[i];
            const Find q = ScenarioFind(s);
            json f;
            {
                std::lock_guard<FairLock> lock(m_Library);
                f = FindLocked(q, false);
            }
            const bool found = f["length"].is_number() || f["status"] == 0;
            const double length = f["length"].is_number() ? f["length"].get<double>() : 0.0;
            const std::string outcome = f["outcome"];
            ++overall[outcome];
            ++buckets[s.Bucket][outcome];
            ++done;
            const json line = {{"type", "result"},
                               {"index", i},
                               {"line", s.Line},
                               {"bucket", s.Bucket},
                               {"status", f["status"]},
                               {"outcome", outcome},
                               {"reason", f["reason"]},
                               {"length", f["length"]},
                               {"optimal", s.Optimal},
                               {"ratio", found && s.Optimal > 0 ? json(length / s.Optimal) : json(nullptr)},
                               {"valid", f["valid"]},
                               {"time_us", f["time_us"]},
                               {"host_calls", f["host_calls"]},
                               {"done", done}};
            if (!write(Line(line))) return;
        }
        json b = json::array();
        for (const auto& [bucket, counts] : buckets) b.push_back({{"bucket", bucket}, {"counts", counts}});
        write(Line({{"type", "done"},
                    {"state", state},
                    {"done", done},
                    {"total", m_Scenarios.size()},
                    {"counts", overall},
                    {"buckets", b},
                    {"time_us", std::chrono::duration<double, std::micro>(Clock::now() - t0).count()}}));
    };
    return res;
}

}  // namespace vexalpath::view
