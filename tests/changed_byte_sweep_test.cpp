// A packed program checks every byte of its own file before it creates anything: one byte
// changed anywhere (its code, its data, its headers, the text, the frame) and the run either
// is refused with error 5, or cannot start at all; in neither case is anything created, and
// no run says Ok over a file that differs from the payload. A few thousand positions, spread
// over the whole program, from a fixed seed.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;
using testing::WriteFile;

// Where a byte of the packed program lies.
enum class Region { kHeaders, kCode, kData, kOtherProgram, kText, kFrame };
const char* const kRegionNames[] = {"ELF and program headers", "code", "read-only and other data",
                                    "rest of the program",     "text", "frame"};

std::uint64_t Number(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Each byte of the stub by what its ELF section headers say it is (the stub is a 64-bit
// little-endian ELF file).
std::vector<Region> ProgramRegions(const std::string& program, std::size_t programBytes) {
  std::vector<Region> regions(programBytes, Region::kOtherProgram);
  const std::uint64_t headersEnd =
      Number(program, 0x20, 8) + Number(program, 0x36, 2) * Number(program, 0x38, 2);
  const std::uint64_t sections = Number(program, 0x28, 8);
  const std::uint64_t entryBytes = Number(program, 0x3A, 2);
  for (std::uint64_t i = 0; i < Number(program, 0x3C, 2); ++i) {
    const std::size_t entry = sections + i * entryBytes;
    const std::uint64_t type = Number(program, entry + 4, 4);
    const std::uint64_t flags = Number(program, entry + 8, 8);
    const std::uint64_t offset = Number(program, entry + 24, 8);
    const std::uint64_t size = Number(program, entry + 32, 8);
    constexpr std::uint64_t kNoBits = 8;
    constexpr std::uint64_t kAlloc = 2;
    constexpr std::uint64_t kExecutable = 4;
    if (type == kNoBits || (flags & kAlloc) == 0) {
      continue;
    }
    for (std::uint64_t at = offset; at < offset + size && at < programBytes; ++at) {
      regions[at] = (flags & kExecutable) != 0 ? Region::kCode : Region::kData;
    }
  }
  for (std::uint64_t at = 0; at < headersEnd && at < programBytes; ++at) {
    regions[at] = Region::kHeaders;
  }
  return regions;
}

TEST(ChangedByteSweep, NoRunSaysOkOverAWrongFileAndNoRefusedRunCreatesAnything) {
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "whole"}).status, 0);
  const std::string whole = ReadFile(dir.path() / "whole");
  const std::string payload = ReadFile(TEPIMOLA_SHIPPED_ZIP);
  const std::size_t textAt = testing::TextOffset(whole);
  const std::size_t frameAt = testing::FrameOffset(whole);
  ASSERT_EQ(whole.compare(0, 4,
                          "\x7f"
                          "ELF"),
            0);
  std::vector<Region> regions = ProgramRegions(whole, textAt);
  regions.resize(whole.size(), Region::kText);
  std::fill(regions.begin() + static_cast<std::ptrdiff_t>(frameAt), regions.end(), Region::kFrame);

  // Every byte of the frame and of the first 256; elsewhere one position at random in each
  // stretch of equal length, so that the sample covers the file from end to end.
  // Under the sanitizers every run costs a hundred times as much: a tenth of the sample there,
  // the whole of it in the other builds.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kThinned = 10;
#else
  constexpr std::size_t kThinned = 1;
#endif
  std::vector<std::size_t> positions;
  for (std::size_t at = 0; at < 256; at += kThinned) {
    positions.push_back(at);
  }
  for (std::size_t at = frameAt; at < whole.size(); at += kThinned) {
    positions.push_back(at);
  }
  std::mt19937_64 random(19);
  const auto spread = [&](std::size_t begin, std::size_t end, std::size_t count) {
    const std::size_t stretch = (end - begin) / count;
    for (std::size_t i = 0; i < count; ++i) {
      positions.push_back(begin + i * stretch + random() % stretch);
    }
  };
  spread(256, textAt, 2500 / kThinned);
  spread(textAt, frameAt, 200 / kThinned);

  const fs::path program = dir.path() / "damaged";
  const fs::path run = dir.path() / "run";
  fs::create_directory(run);
  RunOptions options;
  options.timeoutSeconds = 10;
  options.catchErrors = true;  // the loader's complaints about a damaged program
  std::map<Region, int> sampled;
  std::map<std::string, int> outcomes;
  for (const std::size_t at : positions) {
    std::string damaged = whole;
    // A changed byte, never the same one: one to 255 added.
    damaged[at] = static_cast<char>(damaged[at] + 1 + static_cast<int>(random() % 255));
    WriteFile(program, damaged);
    fs::permissions(program, fs::perms::owner_all);
    const auto result = RunIn(run, program.string(), {}, options);
    const Region region = regions[at];
    ++sampled[region];
    const std::string where =
        "byte " + std::to_string(at) + " (" + kRegionNames[static_cast<int>(region)] + ")";
    const bool created = !fs::is_empty(run);
    if (result.status == 0 && !created) {
      // The code that runs before the check (the start, the console's set-up) was changed and
      // went astray before anything was written: no file, so no wrong one.
      ++outcomes["status 0 before anything was created"];
    } else if (result.status == 0) {
      // Only a change of the check's own code could let it pass; the rest is then intact.
      EXPECT_TRUE(fs::exists(run / "TEPIMOLA.ZIP") && ReadFile(run / "TEPIMOLA.ZIP") == payload)
          << where << ": status 0 over a wrong file";
      ++outcomes["status 0 and the exact file"];
    } else {
      EXPECT_FALSE(created) << where << ": status " << result.status << " created something";
      if (result.status == 5) {
        std::string site = "with its report changed too (the changed byte is in its text)";
        for (const char* known : {"1A2F:0035", "1A2F:003B", "1A2F:0042", "1A2F:004B"}) {
          if (result.output == testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F,
                                               static_cast<std::uint16_t>(std::stoi(
                                                   std::string(known + 5), nullptr, 16)))) {
            site = std::string("at ") + known;
          }
        }
        ++outcomes["error 5 " + site];
      } else if (result.status == -1 || result.status == 127) {
        // The kernel refused it (no ELF file any more) or the loader's or the code's damage
        // ended it by a signal.
        ++outcomes["did not start or ended by a signal"];
      } else {
        ++outcomes["status " + std::to_string(result.status)];
      }
    }
    if (created) {
      fs::remove_all(run);
      fs::create_directory(run);
    }
  }
  std::string summary = "positions by region:";
  for (const auto& [region, count] : sampled) {
    summary += std::string(" ") + kRegionNames[static_cast<int>(region)] + " " +
               std::to_string(count) + ";";
  }
  summary += "\noutcomes:";
  for (const auto& [outcome, count] : outcomes) {
    summary += " " + outcome + " " + std::to_string(count) + ";";
  }
  std::printf("%s\n", summary.c_str());
  RecordProperty("sweep", summary);
  // The sample reaches every part of the program (the sanitizers' runtime, linked into their
  // build, is most of that program: there the code and data take a part of the sample alone).
  EXPECT_GE(sampled[Region::kCode], kThinned == 1 ? 1000 : 10) << summary;
  EXPECT_GE(sampled[Region::kData], kThinned == 1 ? 100 : 10) << summary;
  EXPECT_GE(sampled[Region::kText], 200 / kThinned) << summary;
  EXPECT_GE(sampled[Region::kFrame], 80 / kThinned) << summary;
}

}  // namespace
}  // namespace tepimola
