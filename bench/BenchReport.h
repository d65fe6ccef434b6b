#pragma once

// Runs the registered benchmarks and keeps each one's times, so a program can print the ratio of
// two benchmarks measured in the same run.

#include "gameplay/GameplayTypes.h"
#include "platform/PlatformTypes.h"
#include "progression/ProgressionTypes.h"
#include "services/ServicesTypes.h"
#include "shell/ShellTypes.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
      m_cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
      m_real[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Time per iteration, in the benchmark's display unit, of the first run whose name contains
  // `part` (and `also`, when given); 0 when there is none.
  double cpu(std::string_view part, std::string_view also = {}) const {
    return find(m_cpu, part, also);
  }
  double real(std::string_view part, std::string_view also = {}) const {
    return find(m_real, part, also);
  }
  // By the run's full name, as the console table prints it.
  double cpuOf(const std::string& name) const { return exact(m_cpu, name); }
  double realOf(const std::string& name) const { return exact(m_real, name); }

 private:
  static double exact(const std::map<std::string, double>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
  }
  static double find(const std::map<std::string, double>& m, std::string_view part,
                     std::string_view also) {
    for (const auto& [name, t] : m) {
      if (name.find(part) == std::string::npos) continue;
      if (!also.empty() && name.find(also) == std::string::npos) continue;
      return t;
    }
    return 0;
  }
  std::map<std::string, double> m_cpu, m_real;
};

// Initialises the library, runs every registered benchmark and returns their times.
inline TimesReporter runAll(int argc, char** argv) {
  engine::registerPlatformTypes();
  registerGameplayTypes();
  registerServicesTypes();
  registerProgressionTypes();
  registerShellTypes();
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter;
}

}  // namespace bench
