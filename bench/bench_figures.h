#pragma once

// What both benchmark programs share: their working directory on a tmpfs, the medians and
// ratios their figures are made of, and a main that runs the benchmarks, then prints them.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tepimola::bench {

// A fresh directory on a tmpfs (/dev/shm) where there is one, so the disk does not time itself.
inline const std::filesystem::path& WorkDirectory() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tepimola-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline double Median(std::vector<double> samples) {
  if (samples.empty()) {
    return 0;
  }
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

inline double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

// Google Benchmark's table, then `printFigures`; the working directory goes at the end.
inline int RunAndPrintFigures(int argc, char** argv, void (*printFigures)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printFigures();
  std::error_code ignored;
  std::filesystem::remove_all(WorkDirectory(), ignored);
  return 0;
}

}  // namespace tepimola::bench
