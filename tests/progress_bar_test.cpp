#include "extract/progress_bar.h"
#include "services/system/posix/system_calls.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/recording_console.h"

namespace tepimola::extract {
namespace {

TEST(FullCells, GrowByWholeCellsOnly) {
  struct Case {
    std::int32_t bytes, expected;
    std::int64_t cells;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  for (const Case c :
       {Case{0, 9836, 0}, Case{196, 9836, 0}, Case{197, 9836, 1}, Case{9835, 9836, 49},
        Case{9836, 9836, 50}, Case{9837, 9836, 50}, Case{19672, 9836, 100},
        // Past 42,949,672 bytes the product no longer fits 32 bits.
        Case{42949673, 42949673, 50}, Case{kMax, kMax, 50}, Case{kMax / 2, kMax, 24},
        Case{kMax, 1, std::int64_t{kMax} * 50}}) {
    EXPECT_EQ(FullCells(c.bytes, c.expected), c.cells) << c.bytes << " of " << c.expected;
  }
}

// The counted cells against the division, byte count by byte count: small steps, steps of no
// bytes, jumps over many cells, and past the expected length; and the redraws alike.
TEST(ProgressBar, CountsTheCellsAndRedrawsAsTheDivisionDoes) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  std::mt19937 random(50);
  for (const std::int32_t expected : {1, 7, 49, 50, 51, 9836, 42949673, kMax}) {
    ProgressBar bar(expected);
    std::int32_t bytes = 0;
    const std::int32_t largest = expected < kMax / 3 ? expected * 3 : kMax;
    std::uniform_int_distribution<std::int32_t> step(0, std::max(1, expected / 20));
    while (bytes < largest) {
      ASSERT_EQ(bar.Cells(bytes), FullCells(bytes, expected)) << bytes << " of " << expected;
      const std::int64_t next = std::int64_t{bytes} + (random() % 4 == 0 ? 0 : step(random));
      bytes = static_cast<std::int32_t>(std::min<std::int64_t>(next, largest));
    }
    ASSERT_EQ(bar.Cells(largest), FullCells(largest, expected));
  }
  // The first byte count of each cell, and the one before it.
  for (const std::int32_t expected : {9836, 42949673, kMax}) {
    ProgressBar bar(expected);
    for (std::int64_t cell = 1; cell <= kBarCells; ++cell) {
      const auto first = static_cast<std::int32_t>((cell * expected + kBarCells - 1) / kBarCells);
      ASSERT_EQ(bar.Cells(first - 1), cell - 1) << cell << " of " << expected;
      ASSERT_EQ(bar.Cells(first), cell) << cell << " of " << expected;
    }
  }
}

// What it shows is the division's; a redraw with the cell count of the one before (0 and 5
// here) is known to repeat it, with no text compared.
TEST(ProgressBar, RedrawsWhatRedrawProgressBarDrawsAndKnowsARepeatByItsCells) {
  testing::RecordingConsole counted;
  testing::RecordingConsole divided;
  services::PosixSystemCalls system;
  services::OutputFile files(system);
  Extraction countedRun{{}, files, counted};
  Extraction dividedRun{{}, files, divided};
  countedRun.state.expectedLength = dividedRun.state.expectedLength = 20;
  ProgressBar bar(20);
  for (const std::int32_t bytes : {0, 0, 1, 2, 2, 19, 20, 21, 30, 55, 56, 200}) {
    countedRun.state.bytesWritten = dividedRun.state.bytesWritten = bytes;
    bar.Redraw(countedRun);
    RedrawProgressBar(dividedRun);
  }
  EXPECT_EQ(counted.calls, divided.calls);
  EXPECT_EQ(counted.calls.back(), "print:" + std::string(500, '\xDB'));
  EXPECT_EQ(counted.printsAgain, 2);
}

}  // namespace
}  // namespace tepimola::extract
