#include "extract/progress_bar.h"

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace tepimola::extract
