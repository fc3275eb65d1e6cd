#pragma once
// A console reporter that, after the runs, prints the wall time (or the CPU time) of chosen
// benchmarks over that of their references ("A / B = 0.04"); with repetitions, the ratio of their
// medians.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One run for each benchmark: the median of its repetitions when they were aggregated (also when
// only the aggregates are reported), otherwise its last run.
class RepresentativeRuns {
 public:
  using Run = benchmark::BenchmarkReporter::Run;

  void Add(const Run& run) {
    const std::string name = run.run_name.str();
    if (run.run_type == Run::RT_Aggregate) {
      if (run.aggregate_name != "median") return;
      medians_.insert(name);
    } else if (medians_.count(name) != 0) {
      return;
    }
    runs_.insert_or_assign(name, run);
  }

  // The benchmark's run by its full name (with its arguments), or nullptr.
  const Run* Find(const std::string& name) const {
    const auto found = runs_.find(name);
    return found == runs_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Run> runs_;
  std::set<std::string> medians_;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  enum class Time { kWall, kCpu };

  // Each pair: a benchmark's full name (with its arguments) and its reference's.
  explicit RatioReporter(std::initializer_list<std::pair<std::string, std::string>> pairs,
                         Time time = Time::kWall)
      : pairs_(pairs), time_(time) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) runs_.Add(run);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, reference] : pairs_) {
      const Run* run = runs_.Find(name);
      const Run* reference_run = runs_.Find(reference);
      if (run == nullptr || reference_run == nullptr) continue;
      GetOutputStream() << name << " / " << reference << (time_ == Time::kCpu ? " (CPU time)" : "")
                        << " = " << Measured(*run) / Measured(*reference_run) << "\n";
    }
  }

 private:
  double Measured(const Run& run) const {
    return time_ == Time::kCpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  Time time_;
  RepresentativeRuns runs_;
};
