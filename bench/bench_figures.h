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

// Two commands timed side by side, a round of each after the other (A B A B ...): the median
// of the rounds' ratios A / B, with the least and the greatest, so that a slow moment of the
// machine moves one round's ratio, not the figure.
struct PairedRatio {
  double median = 0;
  double least = 0;
  double greatest = 0;
  std::size_t rounds = 0;
};

inline PairedRatio PerRound(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    ratios.push_back(Ratio(a[i], b[i]));
  }
  if (ratios.empty()) {
    return {};
  }
  const auto [least, greatest] = std::minmax_element(ratios.begin(), ratios.end());
  return {Median(ratios), *least, *greatest, ratios.size()};
}

// "1.85 [1.70..2.10]"
inline std::string Shown(const PairedRatio& ratio) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f [%.2f..%.2f]", ratio.median, ratio.least, ratio.greatest);
  return text;
}

// The rounds every side-by-side figure has at least.
inline constexpr int kRounds = 15;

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
