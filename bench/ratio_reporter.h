#pragma once
// A console reporter that, after the runs, prints the wall time of chosen benchmarks over the wall
// time of their references ("A / B = 0.04").

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each pair: a benchmark's full name (with its arguments) and its reference's.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, reference] : pairs_) {
      if (times_.count(name) == 0 || times_.count(reference) == 0) continue;
      GetOutputStream() << name << " / " << reference << " = " << times_[name] / times_[reference]
                        << "\n";
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
};
