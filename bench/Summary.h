// The table and the goals printed after a benchmark run, from the fastest repetition of every case.
#ifndef VEXAL_BENCH_SUMMARY_H
#define VEXAL_BENCH_SUMMARY_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "Main.h"

namespace vexalbench {

class SummaryReporter : public ErrorCountingReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintSummary() const;

   private:
    struct Figure {
        double Ns = -1;      // per call, the fastest repetition
        double HostNs = -1;  // the host's share, the fastest replay
        int Repetitions = 0;
        std::map<std::string, double> Counters;
        double Counter(const char* name) const;
        // Own time (call minus host) per expansion or per probe; -1 when unknown.
        double Own(const char* per) const;
    };
    const Figure* Find(const std::string& name) const;
    const Figure* BaselineOf(const std::string& name) const;
    double OwnRatio(const std::string& name) const;

    std::map<std::string, Figure> m_Figures;
};

}  // namespace vexalbench

#endif
