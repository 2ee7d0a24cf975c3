#pragma once

// Runs the Windows program under Wine as a user would: in a directory of its own, standard
// input from /dev/null, standard output to a file, in the test run's Wine prefix.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola::testing {

inline const std::filesystem::path kWineDir = TEPIMOLA_WINE_DIR;

// Why the Windows program cannot be run here, or nothing when it can.
inline std::optional<std::string> WineUnavailable() {
  if (!std::string(TEPIMOLA_WINDOWS_MISSING).empty()) {
    return std::string(TEPIMOLA_WINDOWS_MISSING);
  }
  if (std::filesystem::exists(kWineDir / "unavailable.txt")) {
    return ReadFile(kWineDir / "unavailable.txt");
  }
  if (!std::filesystem::exists(kWineDir / "booted.txt")) {
    return std::string("no Wine prefix was booted for this run (the tests run through ctest)");
  }
  return std::nullopt;
}

#define REQUIRE_WINE()                                              \
  if (const auto why = ::tepimola::testing::WineUnavailable(); why) \
  GTEST_SKIP() << "cannot start Wine: " << *why

// What Wine needs to run a program in `prefix` and nothing else: no window, no messages.
inline std::vector<std::pair<std::string, std::string>> WineEnvironment(
    const std::filesystem::path& prefix = kWineDir / "prefix") {
  return {{"WINEPREFIX", prefix.string()},
          {"TMPDIR", (kWineDir / "tmp").string()},
          {"WINEDEBUG", "-all"},
          {"DISPLAY", ""}};
}

// The Windows name of a file of this machine: Wine's drive Z: is its root.
inline std::string WindowsPath(const std::filesystem::path& path) {
  std::string name = "Z:" + std::filesystem::absolute(path).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Runs `program` (a .exe) under Wine in `directory`; `options` as for RunIn, its environment
// added to Wine's.
inline ProgramRun RunUnderWine(const std::filesystem::path& directory, const std::string& program,
                               RunOptions options = {}) {
  auto environment = WineEnvironment();
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  options.environment = environment;
  if (options.wrapper.empty()) {
    return RunIn(directory, TEPIMOLA_WINE, {program}, options);
  }
  // A wrapper runs what follows it: Wine, then the program.
  options.wrapper.push_back(TEPIMOLA_WINE);
  return RunIn(directory, program, {}, options);
}

}  // namespace tepimola::testing
