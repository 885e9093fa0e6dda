// A fixed, seeded set of FindPath queries per map, each timed on its own, so that the figures are
// the distribution a host sees (median, 95th percentile, short searches) and not one query's.
#ifndef VEXAL_BENCH_QUERY_SET_H
#define VEXAL_BENCH_QUERY_SET_H

#include <benchmark/benchmark.h>

#include "BenchHost.h"

namespace vexalbench {

// Registers BM_QuerySet/<map> for every map. With VEXAL_QUERY_CSV set, each case appends one
// line per query to that file: map, query, expansions, ns, host ns, baseline ns (-1: none).
void RegisterQuerySets();

}  // namespace vexalbench

#endif
