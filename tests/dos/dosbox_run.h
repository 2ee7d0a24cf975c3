#pragma once

// Runs DOS programs under DOSBox as the tests need them: headless (no display, no sound, no
// standard input), a directory of the test's as drive C:, the commands as the batch DOSBox
// runs at start, and the exit status of a command caught through ERRORLEVEL into a file.

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola::testing {

inline const std::filesystem::path kDosBuild = TEPIMOLA_DOS_BUILD;

// Why the DOS programs cannot be run here, or nothing when they can.
inline std::optional<std::string> DosBoxUnavailable() {
  if (!std::string(TEPIMOLA_DOS_MISSING).empty()) {
    return std::string(TEPIMOLA_DOS_MISSING);
  }
  if (std::string(TEPIMOLA_DOSBOX).empty() || !std::filesystem::exists(TEPIMOLA_DOSBOX)) {
    return std::string("no dosbox to run DOS programs with (Debian's dosbox)");
  }
  return std::nullopt;
}

#define REQUIRE_DOSBOX()                                              \
  if (const auto why = ::tepimola::testing::DosBoxUnavailable(); why) \
  GTEST_SKIP() << "cannot run DOS programs: " << *why

// Batch lines that leave the exit status of the command before them in `file`: ERRORLEVEL n
// holds for every status from n on, so the last line that holds sets the status. (A
// redirection on a line of IF is made whether the condition holds or not.)
inline std::vector<std::string> CatchStatus(const std::string& file) {
  std::vector<std::string> lines;
  for (int status = 0; status <= 255; ++status) {
    lines.push_back("if errorlevel " + std::to_string(status) +
                    " set STATUS=" + std::to_string(status));
  }
  lines.push_back("echo %STATUS% > " + file);
  return lines;
}

// The status a CatchStatus file holds, or -1.
inline int CaughtStatus(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) {
    return -1;
  }
  return std::stoi(ReadFile(file));
}

// Drive C: of the run and drive D: beside it (`drive` with ".d" added), where a test keeps
// what must not land on C: (the redirected stream and the status of a run on a full C:).
struct DosBox {
  explicit DosBox(std::filesystem::path c, RunOptions before = {})
      : drive(std::move(c)), options(std::move(before)) {}

  // The drive C: of the run; programs are copied in by the test.
  std::filesystem::path drive;
  // Before DOSBox, as for RunIn (unshare, sh -c ...): `drive` must exist when DOSBox starts.
  RunOptions options;
  // DOSBox's speed: as fast as the machine goes, or a fixed count of instructions a
  // millisecond, which keeps the emulated clock to the work done.
  std::string cycles = "max";
  // When set, a FAT disk image mounted as C: (through DOSBox's own FAT driver) in place of
  // `drive`, which then only holds DOSBox's files.
  std::filesystem::path image;
  // A run that has not ended by then is killed.
  unsigned timeoutSeconds = 120;

  // Runs `commands` in DOSBox on drive C: and ends it.
  ProgramRun Run(const std::vector<std::string>& commands) const {
    const std::vector<std::string> arguments = Prepare(commands);
    RunOptions run = options;
    for (const auto& variable : Environment()) {
      run.environment.push_back(variable);
    }
    run.timeoutSeconds = timeoutSeconds;
    run.catchErrors = true;
    return RunIn(Home(), TEPIMOLA_DOSBOX, arguments, run);
  }

  // Writes the batch and DOSBox's configuration for `commands`: DOSBox's arguments.
  std::vector<std::string> Prepare(const std::vector<std::string>& commands) const {
    const std::filesystem::path home = Home();
    std::filesystem::create_directories(home);
    const std::filesystem::path side = SideDrive();
    std::filesystem::create_directories(side);
    const std::filesystem::path conf = home / "dosbox.conf";
    // The commands as a batch file on D: (DOSBox's own start-up batch holds a few lines only).
    std::ofstream batch(side / "RUN.BAT");
    batch << "@echo off\r\n";
    for (const std::string& line : commands) {
      batch << line << "\r\n";
    }
    batch.close();
    std::ofstream out(conf);
    const std::string mountC = image.empty() ? "mount c \"" + drive.string() + "\""
                                             : "imgmount c \"" + image.string() + "\" -t floppy";
    out << "[sdl]\noutput=surface\n[cpu]\ncycles=" << cycles << "\n[autoexec]\n@echo off\n"
        << mountC << "\nmount d \"" << side.string() << "\"\nc:\ncls\n"
        << "call D:\\RUN.BAT\nexit\n";
    out.close();
    return {"-conf", conf.string(), "-noconsole"};
  }

  // Headless: no display, no sound.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"HOME", Home().string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  }

  std::filesystem::path Home() const {
    return drive.parent_path() / (drive.filename().string() + ".home");
  }

  std::filesystem::path SideDrive() const {
    return drive.parent_path() / (drive.filename().string() + ".d");
  }
};

// A DOS program of the DOS build, copied onto the drive under its own name.
inline void CopyProgram(const std::string& name, const std::filesystem::path& drive) {
  std::filesystem::copy_file(kDosBuild / name, drive / name,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tepimola::testing
