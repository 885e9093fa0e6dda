// The view's scenarios: the table, one scenario's find, and a run of every one streamed as JSON lines.
#include <map>

#include "view/Jobs.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Serves the loaded scenarios as a paged table, as one search, and as a run over the table
// streamed line by line. An index is the zero-based position in m_Scenarios in all three, so a
// row's index can be passed on as index or from. The table needs no library lock; the single
// search runs under the one Dispatch holds, and the run takes the lock itself for one search at a
// time.
Response Service::GetScenarios(const Request& r) {
    const Params p(r, {"offset", "limit"});
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    // Every row unless a page is asked for.
    const size_t total = m_Scenarios.size();
    // An offset equal to total is allowed and gives an empty page. With 250 rows, offset 240 and
    // limit 20 the loop ends at the table's end after rows 240 to 249.
    const size_t offset = size_t(p.Int("offset", 0, long(total), 0));
    const size_t limit = size_t(p.Int("limit", 1, 1L << 30, long(total)));
    json list = json::array();
    for (size_t i = offset; i < total && i - offset < limit; ++i) {
        const maphost::Scenario& s = m_Scenarios[i];
        list.push_back({{"index", i},
                        {"line", s.Line},
                        {"bucket", s.Bucket},
                        {"start", {s.Start.X, s.Start.Y}},
                        {"goal", {s.Goal.X, s.Goal.Y}},
                        {"optimal", s.Optimal}});
    }
    return JsonResponse(200, {{"file", m_ScenFile}, {"total", total}, {"offset", offset}, {"scenarios", list}});
}

Response Service::GetScenario(const Request& r) {
    const Params p(r, {"index"});
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    // With an empty table the range is 0..-1, so any index is refused before m_Scenarios is read.
    const long i = p.Ints("index", 1, 1, 0, long(m_Scenarios.size()) - 1)[0];
    const maphost::Scenario& s = m_Scenarios[size_t(i)];
    const Find q = ScenarioFind(s);
    json j = FindLocked(q, true);
    j["index"] = i;
    j["line"] = s.Line;
    j["bucket"] = s.Bucket;
    j["optimal"] = s.Optimal;
    // A length of 12 against an optimum of 10 gives 1.2. Without a length, or with an optimum of
    // 0, there is nothing to divide and the ratio is null.
    j["ratio"] = j["length"].is_number() && s.Optimal > 0 ? json(j["length"].get<double>() / s.Optimal) : json(nullptr);
    return JsonResponse(200, j);
}

// The parameters are checked here, while the answer can still be a 400 or 404; the searches start
// when the stream is called.
Response Service::RunScenarios(const Request& r) {
    const Params p(r, {"from"});
    if (m_ScenFile.empty()) return ErrorResponse(404, "no scenario file: start the view with --scen FILE");
    // A run goes on until the file ends, a cancel, or its client leaves; from resumes one.
    const size_t first = size_t(p.Int("from", 0, long(m_Scenarios.size()), 0));
    Response res;
    res.ContentType = "application/x-ndjson";
    // The stream runs after this method has returned, so it captures first by value and must not
    // refer to r or p. The writer's caller adds the newline after each line.
    res.Stream = [this, first](const LineWriter& write) {
        const Running running(m_Running);
        const auto t0 = Clock::now();
        // The run compares against the epoch it started with, so an earlier cancel does not stop
        // it and a later change does, at the next scenario.
        const uint64_t epoch = m_CancelEpoch;
        if (!write(Line({{"type", "start"}, {"total", m_Scenarios.size()}, {"from", first}}))) return;
        const char* state = kComplete;
        // The bench's categories, overall and per bucket.
        std::map<std::string, long> overall;
        std::map<int, std::map<std::string, long>> buckets;
        // done counts this run's results, while next is an index into the whole table: a run from
        // 100 cancelled after 5 results reports done 5 and next 105.
        size_t done = 0, next = first;
        for (size_t i = first; i < m_Scenarios.size(); ++i, next = i) {
            if (m_CancelEpoch != epoch) {
                state = kCancelled;
                break;
            }
            const maphost::Scenario& s = m_Scenarios[i];
            const Find q = ScenarioFind(s);
            json f;
            {
                // The lock covers the search alone. Writing to a slow client happens with it free,
                // and Quick requests get in between two scenarios because a Job turn waits until
                // none of them is queued.
                const Held held(m_Library, LibraryLock::Turn::Job);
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
            // A failed write means the client has gone, so the run ends without a done line.
            if (!write(Line(line))) return;
        }
        json b = json::array();
        // The map is ordered by bucket number, so the buckets come out ascending.
        for (const auto& [bucket, counts] : buckets) b.push_back({{"bucket", bucket}, {"counts", counts}});
        write(Line({{"type", "done"},
                    {"state", state},
                    {"done", done},
                    {"next", next},  // where a run that stopped early resumes (from=)
                    {"total", m_Scenarios.size()},
                    {"counts", overall},
                    {"buckets", b},
                    {"time_us", std::chrono::duration<double, std::micro>(Clock::now() - t0).count()}}));
    };
    return res;
}

}  // namespace vexalpath::view
