// The benchmarks' main: a benchmark that finds a wrong answer reports an error, and the process
// then exits 1, so its CTest run fails instead of printing the error and passing.
#ifndef VEXAL_BENCH_MAIN_H
#define VEXAL_BENCH_MAIN_H

#include <benchmark/benchmark.h>

#include <vector>

namespace vexalbench {

class ErrorCountingReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override;
    int Errors() const { return m_Errors; }

   private:
    int m_Errors = 0;
};

// Runs what the command line selects through reporter; 1 when any run reported an error or the
// arguments were not understood, else 0.
int RunBenchmarks(int argc, char** argv, ErrorCountingReporter& reporter);
int RunBenchmarks(int argc, char** argv);

}  // namespace vexalbench

#endif
