// Strict reading of the view's query parameters: a name the endpoint does not know, a repeated
// or over-long value, a malformed number or one out of range is an ApiError naming the parameter.
#ifndef VEXAL_PATH_VIEW_PARAMS_H
#define VEXAL_PATH_VIEW_PARAMS_H

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "TileMap.h"
#include "view/Http.h"

namespace vexalpath::view {

// Answered as {"error": what(), "parameter": Parameter} with Status.
struct ApiError : std::runtime_error {
    ApiError(int status, const std::string& parameter, const std::string& message)
        : std::runtime_error(message), Status(status), Parameter(parameter) {}
    int Status;
    std::string Parameter;
};

Response JsonResponse(int status, const nlohmann::json& body);
Response ErrorResponse(int status, const std::string& message, const std::string& parameter = "");

// Throws ApiError unless the request has no query parameters.
void NoParams(const Request& r);

class Params {
   public:
    static constexpr size_t kMaxValue = 64;

    // Throws ApiError for a name outside names, a repeated name or a value over kMaxValue bytes.
    Params(const Request& r, std::initializer_list<const char*> names);
    bool Has(const std::string& name) const;
    std::string Text(const std::string& name) const;  // "" when absent
    // Decimal integers only ("-12"; no sign '+', spaces, exponents or empty text).
    long Int(const std::string& name, long lo, long hi, long fallback) const;
    bool Flag(const std::string& name) const;  // 0 or 1; absent: 0
    // count integers separated by commas, each in lo..hi.
    std::vector<long> Ints(const std::string& name, size_t minCount, size_t maxCount, long lo, long hi) const;
    // A required "X,Y[,Z]" on the map; Z defaults to the tile's lowest floor (0 on a wall).
    maphost::Point PointOn(const maphost::TileMap& map, const std::string& name) const;

   private:
    const std::string* Find(const std::string& name) const;
    std::vector<std::pair<std::string, std::string>> m_Values;
};

}  // namespace vexalpath::view

#endif
