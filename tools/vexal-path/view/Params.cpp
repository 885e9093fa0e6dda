// Strict reading of the view's query parameters, and the JSON answers of its errors.
#include "view/Params.h"

#include <algorithm>

#include "MapFiles.h"
#include "common/Tool.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Turns a request's query parameters into checked values and builds the JSON answers. The Params
// constructor vets names, repeats and lengths once and keeps the accepted pairs; the readers then
// look them up through Find. Int, Flag and PointOn all go through Ints, so numbers have one syntax
// and one set of messages. Bad input leaves as an ApiError, which Service::Handle turns into an
// ErrorResponse.
bool IsNumber(const std::string& s) {
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    // Refuses "" and a lone "-", which have no digits. The cap also keeps std::stol in Ints from
    // overflowing: 999999999 fits even a 32-bit long.
    if (i == s.size() || s.size() - i > 9) return false;  // nine digits fit every range used here
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

Response JsonResponse(int status, const json& body) {
    Response r;
    r.Status = status;
    r.Body = Dump(body);
    return r;
}

Response ErrorResponse(int status, const std::string& message, const std::string& parameter) {
    json j = {{"error", message}};
    // The key is present in every error built here, null when no single parameter is to blame, as
    // for the 409 of a full override list.
    j["parameter"] = parameter.empty() ? json(nullptr) : json(parameter);
    return JsonResponse(status, j);
}

Params::Params(const Request& r, std::initializer_list<const char*> names) {
    for (const auto& param : r.Params) {
        const std::string& name = param.first;
        const std::string& value = param.second;
        // The name is the client's own text until it matches the list, so it is cut and escaped
        // for the message. Past that check it equals a known name and is used as it is.
        const std::string shown = maphost::Escape(name.substr(0, kMaxValue));
        if (std::none_of(names.begin(), names.end(), [&](const char* n) { return name == n; }))
            throw ApiError(400, shown, "unknown parameter '" + shown + "'");
        if (Find(name)) throw ApiError(400, name, "parameter '" + name + "' given twice");
        if (value.size() > kMaxValue)
            throw ApiError(400, name, name + " is longer than " + std::to_string(kMaxValue) + " characters");
        m_Values.emplace_back(name, value);
    }
}

// The pointer leads into m_Values, which grows only in the constructor, so it holds as long as the
// Params object does.
const std::string* Params::Find(const std::string& name) const {
    for (const auto& [n, v] : m_Values)
        if (n == name) return &v;
    return nullptr;
}

bool Params::Has(const std::string& name) const { return Find(name) != nullptr; }

std::string Params::Text(const std::string& name) const {
    const std::string* v = Find(name);
    return v ? *v : std::string();
}

void NoParams(const Request& r) {
    const Params none(r, {});
    (void)none;
}

// Splits at commas, then checks the count, then the range. "3,4" asked for as 2 to 3 integers
// gives {3, 4}; "3,,4" and "3,4," fail because the empty part is no number.
std::vector<long> Params::Ints(const std::string& name, size_t minCount, size_t maxCount, long lo, long hi) const {
    const std::string* text = Find(name);
    if (!text) throw ApiError(400, name, name + " is required");
    const std::string count =
        minCount == maxCount ? std::to_string(minCount) : std::to_string(minCount) + " or " + std::to_string(maxCount);
    const std::string shape = maxCount == 1 ? "an integer" : count + " integers";
    std::vector<long> values;
    size_t pos = 0;
    for (;;) {
        const size_t comma = text->find(',', pos);
        const std::string part = text->substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!IsNumber(part))
            throw ApiError(400, name,
                           name + " expects " + shape + (maxCount == 1 ? "" : " separated by commas") + ", got '" +
                               maphost::Escape(*text) + "'");
        values.push_back(std::stol(part));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (values.size() < minCount || values.size() > maxCount)
        throw ApiError(400, name, name + " expects " + shape + ", got " + std::to_string(values.size()));
    for (long v : values)
        if (v < lo || v > hi)
            throw ApiError(400, name,
                           name + " " + maphost::Escape(*text) + " is out of range: each value lies in " +
                               std::to_string(lo) + ".." + std::to_string(hi));
    return values;
}

// The fallback is returned without a range check, so a caller may pass one outside lo..hi:
// GetScenarios passes a limit of 0 for an empty table although lo is 1.
long Params::Int(const std::string& name, long lo, long hi, long fallback) const {
    if (!Has(name)) return fallback;
    return Ints(name, 1, 1, lo, hi)[0];
}

bool Params::Flag(const std::string& name) const { return Int(name, 0, 1, 0) != 0; }

Point Params::PointOn(const maphost::TileMap& map, const std::string& name) const {
    Ints(name, 2, 3, -128, 65535);  // the shape, before the map's own checks
    try {
        // Ints has already thrown if the parameter is absent, so Find cannot return null here. The
        // UsageError is rethrown as an ApiError so that the answer is a 400 naming the parameter.
        return ParsePoint(map, *Find(name), name);
    } catch (const UsageError& e) {
        throw ApiError(400, name, e.what());
    }
}

}  // namespace vexalpath::view
