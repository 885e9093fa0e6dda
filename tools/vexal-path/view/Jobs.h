// What the view's long jobs share: the words their last line ends with, and a count of those
// running.
#ifndef VEXAL_PATH_VIEW_JOBS_H
#define VEXAL_PATH_VIEW_JOBS_H

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "view/Http.h"

namespace vexalpath::view {

// How a job ended; the key of its last line.
inline const char* const kComplete = "complete";
inline const char* const kCancelled = "cancelled";
inline const char* const kTimeCap = "time_cap";

inline std::string Line(const nlohmann::json& j) { return Dump(j); }

struct Running {
    explicit Running(std::atomic<int>& n) : N(n) { ++N; }
    ~Running() { --N; }
    std::atomic<int>& N;
};

}  // namespace vexalpath::view

#endif
