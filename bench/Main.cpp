// The benchmarks' main, failing on a reported error.
#include "Main.h"

#include <cstdio>

namespace vexalbench {

// Counts the runs that report an error while console output goes on as usual, and turns any count
// above zero into exit status 1 once all selected benchmarks have run.
void ErrorCountingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) ++m_Errors;
    }
    ConsoleReporter::ReportRuns(runs);
}

int RunBenchmarks(int argc, char** argv, ErrorCountingReporter& reporter) {
    // Initialize removes the flags it knows and lowers argc, so whatever remains is unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Errors() == 0) return 0;
    std::fprintf(stderr, "%d benchmark run(s) reported an error\n", reporter.Errors());
    return 1;
}

int RunBenchmarks(int argc, char** argv) {
    ErrorCountingReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}

}  // namespace vexalbench
