// The view's requests and responses, apart from any HTTP library: the server fills a Request
// from the wire, and tests hand the service one directly.
#ifndef VEXAL_PATH_VIEW_HTTP_H
#define VEXAL_PATH_VIEW_HTTP_H

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vexalpath::view {

struct Request {
    std::string Method = "GET", Path;
    std::vector<std::pair<std::string, std::string>> Params;  // the query, decoded, in order
    std::string Body;
    std::string Host, Origin, FetchSite, ContentType;  // headers; "" when absent
};

// Delivers one line of a streamed answer; false when the client is gone.
using LineWriter = std::function<bool(const std::string& line)>;

struct Response {
    int Status = 200;
    // With a charset, httplib leaves JSON uncompressed: on loopback its brotli took 1.4 s for a
    // 1024 x 1024 map that travels in 4 ms as it is.
    std::string ContentType = "application/json; charset=utf-8";
    std::string Body;
    int RetryAfter = 0;  // seconds; sent with 503
    std::string Allow;   // sent with 405
    // Set for streamed answers (Body empty): writes JSON lines until done or the writer fails.
    std::function<void(const LineWriter&)> Stream;
};

// Runs every line a Response produces into one string (tests, benchmarks).
std::string Collect(Response& r);

// JSON text; bytes that are not UTF-8 (a map's name may hold any) become U+FFFD instead of an error.
inline std::string Dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vexalpath::view

#endif
