// The decoder's fast path for plain whole groups against the symbol-by-symbol steps: the same
// bytes, the same state after every line, the same fault at the same byte, whatever the text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extract/decode_groups.h"
#include "support/case_name.h"
#include "support/decode_trace.h"
#include "tools/payload_encoder.h"

namespace tepimola::extract {
namespace {

using testing::Trace;

void ExpectSamePaths(const std::vector<std::string_view>& lines, std::int32_t expectedLength,
                     const std::string& what) {
  const testing::DecodeTrace fast = Trace(DecodeLine, lines, expectedLength);
  const testing::DecodeTrace exact = Trace(DecodeLineExact, lines, expectedLength);
  EXPECT_EQ(fast.bytes, exact.bytes) << what;
  EXPECT_EQ(fast.states, exact.states) << what;
  EXPECT_EQ(fast.error, exact.error) << what;
  EXPECT_TRUE(fast == exact) << what;
}

// Characters that sit on the edges of the fast path's condition: the ends of the alphabet, the
// two codes it skips, prefixes 79 to 85, data values 84 and 85, and codes outside it.
constexpr char kEdgeCharacters[] = "#$%&'tuvwxyz@`!{\0\xFF\r AQ";
constexpr std::string_view kEdges(kEdgeCharacters, sizeof kEdgeCharacters - 1);

std::string RandomText(std::mt19937& random, std::size_t length, int oddPercent) {
  const std::string plain = tools::EncodeSymbols(std::vector<unsigned char>(length));
  std::string text;
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> edge(0, kEdges.size() - 1);
  std::vector<unsigned char> data(length);
  for (unsigned char& b : data) {
    b = static_cast<unsigned char>(byte(random));
  }
  for (const char c : tools::EncodeSymbols(data)) {
    text += percent(random) < oddPercent ? kEdges[edge(random)] : c;
  }
  return text;
}

std::vector<std::string_view> CutRandomly(std::mt19937& random, std::string_view text) {
  std::vector<std::string_view> lines;
  std::uniform_int_distribution<std::size_t> length(0, 90);
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), length(random));
    lines.push_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  return lines;
}

TEST(DecodePaths, AgreeOnEncodedTextAndOnTextWithOddCharacters) {
  std::mt19937 random(5);
  for (const int oddPercent : {0, 1, 5, 30, 100}) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 6000)(random);
      const std::string text = RandomText(random, length, oddPercent);
      ExpectSamePaths(CutRandomly(random, text), static_cast<std::int32_t>(length + 1),
                      std::to_string(oddPercent) + "% odd, trial " + std::to_string(trial));
    }
  }
}

TEST(DecodePaths, AgreeOnShortTextsSplitAtEveryPosition) {
  std::mt19937 random(55);
  for (int trial = 0; trial < 150; ++trial) {
    const std::string text = RandomText(random, 12, trial % 4 == 0 ? 0 : 15);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const std::string_view view = text;
      ExpectSamePaths({view.substr(0, cut), view.substr(cut)}, 7,
                      "\"" + text + "\" cut at " + std::to_string(cut));
    }
  }
}

TEST(DecodePaths, AgreeAcrossBufferWritesAndOnAFaultAfterThem) {
  // More than two output buffers of plain groups, then a fault: the file must see the same
  // blocks and the same bytes up to the faulty one on both paths.
  std::vector<unsigned char> data(4096 * 3 + 7);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(i * 131 + 17);
  }
  const std::string text = tools::EncodeSymbols(data) + "%%'z%";
  ExpectSamePaths({text}, 1, "one line");
  ExpectSamePaths({std::string_view(text).substr(0, 8193), std::string_view(text).substr(8193)}, 1,
                  "two lines");
}

struct GroupCase {
  const char* what;
  std::string_view symbols;
  std::size_t taken;
};

class FastPathCondition : public ::testing::TestWithParam<GroupCase> {};

// Where the fast path stops; what it leaves is the exact path's, tested above to agree.
TEST_P(FastPathCondition, TakesOnlyPlainWholeGroups) {
  const GroupCase& c = GetParam();
  testing::TempDir dir;
  services::PosixSystemCalls system;
  services::OutputFile files(system);
  testing::RecordingConsole console;
  Extraction run{{}, files, console};
  run.state.expectedLength = 1;
  files.Open(kOutputFileNumber, "OUT.BIN", kRecordLength);
  EXPECT_EQ(DecodePlainGroups(c.symbols, run), c.taken);
  EXPECT_EQ(run.state.bytesWritten, static_cast<std::int32_t>(c.taken / 5 * 4));
  files.CloseAll();
}

INSTANTIATE_TEST_SUITE_P(DecodePlainGroups, FastPathCondition,
                         ::testing::Values(GroupCase{"two plain groups", "%%%%%tAAAA", 10},
                                           GroupCase{"a part group is left", "%%%%%%%%%", 5},
                                           GroupCase{"prefix 80 is plain", "u%%%%", 5},
                                           GroupCase{"prefix 81 is not", "%%%%%v%%%%", 5},
                                           GroupCase{"prefix 85 is not", "z%%%%", 0},
                                           GroupCase{"byte 256 under trit 2", "%%%%%'y%%%", 5},
                                           GroupCase{"byte 257 in the last lane", "%%%%%[%%%z", 5},
                                           GroupCase{"value 83 under trit 2 is 255", "[%%%x", 5},
                                           GroupCase{"an at sign as data", "%%%%%%%@%%", 5},
                                           GroupCase{"a backquote as prefix", "`%%%%", 0},
                                           GroupCase{"a code below the alphabet", "%%%%%%!%%%", 5},
                                           GroupCase{"a code above the alphabet", "%%%%%%%%%{", 5},
                                           GroupCase{"hash and dollar are in the alphabet", "#$#$#",
                                                     5},
                                           GroupCase{"nothing", "", 0}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola::extract
