// The program's way of decoding, on every group path this processor runs, against the
// symbol-by-symbol steps of each line: the same bytes, the same writes between the same
// redraws, the same state at every redraw, the same fault at the same byte, whatever the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extract/group_kernels.h"
#include "extract/group_paths.h"
#include "pack/payload_encoder.h"
#include "payload/format.h"
#include "services/failure/code_sites.h"
#include "support/case_name.h"
#include "support/decode_trace.h"

namespace tepimola::extract {

void PrintTo(GroupPath path, std::ostream* out) { *out << GroupPathName(path); }

namespace {

using testing::DecodeAsText;
using testing::DecodeEachLineExactly;
using testing::Trace;

// Characters that sit on the edges of the fast path's condition: the ends of the alphabet, the
// two codes it skips, prefixes 79 to 85, data values 84 and 85, and codes outside it.
constexpr char kEdgeCharacters[] = "#$%&'tuvwxyz@`!{\0\xFF\r AQ";
constexpr std::string_view kEdges(kEdgeCharacters, sizeof kEdgeCharacters - 1);

class OnEveryPath : public ::testing::TestWithParam<GroupPath> {
 protected:
  void SetUp() override {
    if (!GroupPathRuns(GetParam())) {
      GTEST_SKIP() << "this processor has no " << GroupPathName(GetParam());
    }
    forced_.emplace(GetParam());
  }

  // Both ways agree, from a state with `bytesBefore` bytes written; with `lastLineFeed` false
  // the text's last line has no '\n'.
  void ExpectSameAsExact(const std::vector<std::string_view>& lines, std::int32_t expectedLength,
                         const std::string& what, bool lastLineFeed = true,
                         std::int32_t bytesBefore = 0) const {
    const testing::DecodeTrace fast =
        Trace(DecodeAsText(lastLineFeed), lines, expectedLength, &dir_.path(), bytesBefore);
    const testing::DecodeTrace exact =
        Trace(DecodeEachLineExactly, lines, expectedLength, &dir_.path(), bytesBefore);
    EXPECT_EQ(fast.bytes, exact.bytes) << what;
    EXPECT_EQ(fast.events, exact.events) << what;
    EXPECT_EQ(fast.error, exact.error) << what;
    EXPECT_EQ(fast.site, exact.site) << what;
    EXPECT_TRUE(fast == exact) << what << ": the state where they stopped differs";
  }

 private:
  testing::TempDir dir_;  // one for the test: a directory for each of thousands of runs costs
  std::optional<testing::ForcedGroupPath> forced_;
};

std::string RandomText(std::mt19937& random, std::size_t length, int oddPercent) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> edge(0, kEdges.size() - 1);
  std::vector<unsigned char> data(length);
  for (unsigned char& b : data) {
    b = static_cast<unsigned char>(byte(random));
  }
  std::string text;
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

std::vector<std::string_view> CutEvery(std::string_view text, std::size_t width) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    lines.push_back(text.substr(0, width));
    text.remove_prefix(std::min(width, text.size()));
  }
  return lines;
}

TEST_P(OnEveryPath, AgreesOnEncodedTextAndOnTextWithOddCharacters) {
  std::mt19937 random(5);
  for (const int oddPercent : {0, 1, 5, 30, 100}) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 6000)(random);
      const std::string text = RandomText(random, length, oddPercent);
      const std::string what = std::to_string(oddPercent) + "% odd, trial " + std::to_string(trial);
      ExpectSameAsExact(CutRandomly(random, text), static_cast<std::int32_t>(length + 1), what,
                        trial % 2 == 0);
      ExpectSameAsExact(CutEvery(text, tools::kPayloadLineWidth),
                        static_cast<std::int32_t>(length + 1), what + ", lines of 63");
    }
  }
}

TEST_P(OnEveryPath, AgreesOnShortTextsCutAtEveryPosition) {
  std::mt19937 random(55);
  for (int trial = 0; trial < 150; ++trial) {
    const std::string text = RandomText(random, 12, trial % 4 == 0 ? 0 : 15);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const std::string_view view = text;
      ExpectSameAsExact({view.substr(0, cut), view.substr(cut)}, 7,
                        "\"" + text + "\" cut at " + std::to_string(cut));
    }
  }
}

// Data whose every byte has trit 2: a data value of 84 or 85 anywhere is a byte out of range.
std::string HighBytesText(std::size_t length) {
  std::vector<unsigned char> data(length);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(172 + i * 7 % 84);
  }
  return tools::EncodeSymbols(data);
}

// One odd character at every place of a plain text in lines of 63: outside the alphabet,
// prefixes 81 to 85, bytes out of range, line ends and the vector blocks on either side.
TEST_P(OnEveryPath, AgreesWhereverOneCharacterIsOdd) {
  const std::string plain = HighBytesText(4 * 40);
  for (std::size_t position = 0; position < plain.size(); ++position) {
    for (const char odd : std::string_view("!{@`\0\xFF\rvwxyz#$%", 16)) {
      std::string text = plain;
      text[position] = odd;
      ExpectSameAsExact(CutEvery(text, tools::kPayloadLineWidth), 100,
                        "code " + std::to_string(static_cast<unsigned char>(odd)) + " at " +
                            std::to_string(position));
    }
  }
}

TEST_P(OnEveryPath, AgreesAcrossBufferWritesAndOnAFaultAfterThem) {
  // More than two output buffers of plain groups, then a fault: the file must see the same
  // blocks between the same redraws and the same bytes up to the faulty one.
  std::vector<unsigned char> data(4096 * 3 + 7);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(i * 131 + 17);
  }
  const std::string text = tools::EncodeSymbols(data) + "%%'z%";
  ExpectSameAsExact({text}, 1, "one line");
  ExpectSameAsExact({std::string_view(text).substr(0, 8193), std::string_view(text).substr(8193)},
                    1, "two lines");
  ExpectSameAsExact(CutEvery(text, tools::kPayloadLineWidth), 16000, "lines of 63");
}

// Line widths about the decoder's batches (8192 symbols, 512 lines), empty lines among them
// and lines of one character.
TEST_P(OnEveryPath, AgreesOnLinesOfAnyWidth) {
  std::mt19937 random(7);
  const std::string text = RandomText(random, 24000, 0) + "%";
  for (const std::size_t width :
       {1U, 2U, 4U, 5U, 6U, 63U, 64U, 511U, 8191U, 8192U, 8193U, 40000U}) {
    ExpectSameAsExact(CutEvery(text, width), 24000, "width " + std::to_string(width),
                      width % 2 == 0);
  }
  std::vector<std::string_view> sparse;
  for (const std::string_view line : CutEvery(text, 63)) {
    sparse.insert(sparse.end(), 3, std::string_view());
    sparse.push_back(line);
  }
  ExpectSameAsExact(sparse, 24000, "three empty lines before each line");
  const std::vector<std::string_view> empty(1500, std::string_view());
  ExpectSameAsExact(empty, 1, "empty lines alone");
  ExpectSameAsExact({}, 1, "no lines");
}

// Near the most bytes a run may write: the program's way stops where the exact steps do, with
// error 5 at the site of its own and every byte before it, wherever the lines end; with room
// enough it writes all.
TEST_P(OnEveryPath, StopsBeforeTheByteThatWouldPassTheMostARunMayWrite) {
  std::mt19937 random(11);
  const std::string plain = RandomText(random, 200, 0);
  const std::string odd = RandomText(random, 200, 5);
  for (const std::int32_t room : {0, 1, 3, 4, 5, 17, 160, 250}) {
    const std::int32_t before = kMostBytesWritten - room;
    for (const std::string& text : {plain, odd}) {
      const std::string what = "room for " + std::to_string(room) + " bytes";
      ExpectSameAsExact({text}, kMostBytesWritten, what, true, before);
      ExpectSameAsExact(CutEvery(text, 7), kMostBytesWritten, what + ", lines of 7", false, before);
    }
    const testing::DecodeTrace fast =
        Trace(DecodeAsText(), CutEvery(plain, 7), kMostBytesWritten, nullptr, before);
    if (room < 200) {
      EXPECT_EQ(fast.error, 5) << room;
      EXPECT_EQ(fast.site, services::sites::kDecodedByteCountLimit) << room;
      EXPECT_EQ(fast.bytes.size(), static_cast<std::size_t>(room));
      EXPECT_EQ(fast.last.bytesWritten, kMostBytesWritten);
    } else {
      EXPECT_FALSE(fast.error) << room;
      EXPECT_EQ(fast.bytes.size(), 200U);
    }
  }
}

// The stager against the rules: the characters given, and their symbol values' sum modulo 256,
// for every byte value ('\n' included), every length and every room to read past it. The text
// and the staging area are exactly their size, so the sanitizers see any step past them.
TEST_P(OnEveryPath, StagesSymbolsAndSumsTheirValues) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  const SymbolStager stage = ActiveGroupPath().stageSymbols;
  for (std::size_t size = 0; size <= 100; ++size) {
    for (std::size_t length = 0; length <= size; ++length) {
      std::vector<char> text(size);
      for (char& c : text) {
        c = static_cast<char>(byte(random));
      }
      std::vector<unsigned char> staged(size, 0);
      const std::uint32_t sum = stage(text.data(), length, size, staged.data());
      std::uint32_t expected = 0;
      for (std::size_t i = 0; i < length; ++i) {
        expected +=
            static_cast<std::uint32_t>(payload::SymbolValue(static_cast<unsigned char>(text[i])));
      }
      ASSERT_EQ(sum & 255, expected & 255) << "size " << size << ", length " << length;
      ASSERT_TRUE(std::equal(
          text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), staged.begin(),
          [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
          << "size " << size << ", length " << length;
    }
  }
}

// The line feed finder against a plain search: every offset in order, up to its room, for
// texts of every size about its 64-byte blocks, feeds dense and sparse.
TEST_P(OnEveryPath, FindsTheLineFeedsInOrderUpToItsRoom) {
  std::mt19937 random(5);
  const LineFeedFinder find = ActiveGroupPath().findLineFeeds;
  for (const int oneIn : {2, 9, 70}) {
    std::uniform_int_distribution<int> pick(0, oneIn - 1);
    for (std::size_t size = 0; size <= 300; ++size) {
      std::vector<char> text(size);
      std::vector<std::uint32_t> all;
      for (std::size_t i = 0; i < size; ++i) {
        text[i] = pick(random) == 0 ? '\n' : 'A';
        if (text[i] == '\n') {
          all.push_back(static_cast<std::uint32_t>(i));
        }
      }
      for (const std::size_t room :
           {std::size_t{0}, std::size_t{1}, std::size_t{3}, all.size(), std::size_t{1000}}) {
        std::vector<std::uint32_t> at(room);
        const std::size_t found = find(text.data(), size, at.data(), room);
        const std::vector<std::uint32_t> expected(
            all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(room, all.size())));
        ASSERT_EQ(
            std::vector<std::uint32_t>(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(found)),
            expected)
            << "size " << size << ", one in " << oneIn << ", room " << room;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Decoding, OnEveryPath, ::testing::ValuesIn(BuiltGroupPaths()),
                         [](const auto& row) {
                           return testing::CaseName(std::string(GroupPathName(row.param)).c_str());
                         });

struct GroupCase {
  const char* what;
  std::string_view symbols;
  std::size_t taken;
};

void PrintTo(const GroupCase& row, std::ostream* out) { *out << row.what; }

constexpr GroupCase kGroupCases[] = {
    {"two plain groups", "%%%%%tAAAA", 10},
    {"a part group is left", "%%%%%%%%%", 5},
    {"prefix 80 is plain", "u%%%%", 5},
    {"prefix 81 is not", "%%%%%v%%%%", 5},
    {"prefix 85 is not", "z%%%%", 0},
    {"byte 256 under trit 2", "%%%%%'y%%%", 5},
    {"byte 257 in the last lane", "%%%%%[%%%z", 5},
    {"value 83 under trit 2 is 255", "[%%%x", 5},
    {"an at sign as data", "%%%%%%%@%%", 5},
    {"a backquote as prefix", "`%%%%", 0},
    {"a code below the alphabet", "%%%%%%!%%%", 5},
    {"a code above the alphabet", "%%%%%%%%%{", 5},
    {"hash and dollar are in the alphabet", "#$#$#", 5},
    {"nothing", "", 0},
};

class PlainGroupCondition : public ::testing::TestWithParam<GroupCase> {};

// Where each path stops, also with the group at every place of its vector blocks; what it
// leaves is the exact steps', held to agree above.
TEST_P(PlainGroupCondition, EveryPathTakesOnlyPlainWholeGroups) {
  const GroupCase& c = GetParam();
  const std::string plain = HighBytesText(4 * 20);
  for (const GroupPath path : BuiltGroupPaths()) {
    if (!GroupPathRuns(path)) {
      continue;
    }
    const testing::ForcedGroupPath forced(path);
    const PlainGroupDecoder decode = ActiveGroupPath().decodePlainGroups;
    const auto* const symbols = reinterpret_cast<const unsigned char*>(c.symbols.data());
    std::vector<unsigned char> bytes(c.symbols.size());
    EXPECT_EQ(decode(symbols, c.symbols.size() / 5, bytes.data()) * 5, c.taken)
        << GroupPathName(path);
    for (std::size_t before = 0; before <= 16; ++before) {
      const std::string text = plain.substr(0, before * 5) + std::string(c.symbols) + plain;
      const auto* const padded = reinterpret_cast<const unsigned char*>(text.data());
      const std::size_t groups = text.size() / 5;
      std::vector<unsigned char> fast(groups * 4 + 1, 0xA5);
      std::vector<unsigned char> reference(groups * 4 + 1, 0xA5);
      const std::size_t taken = decode(padded, groups, fast.data());
      EXPECT_EQ(taken, scalar::DecodePlainGroups(padded, groups, reference.data()))
          << GroupPathName(path) << ", " << before << " groups before";
      EXPECT_EQ(fast, reference) << GroupPathName(path) << ", " << before << " groups before";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PlainGroups, PlainGroupCondition, ::testing::ValuesIn(kGroupCases),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(GroupPaths, TheScalarPathAlwaysRunsAndTheActiveOneRuns) {
  EXPECT_EQ(BuiltGroupPaths().front(), GroupPath::kScalar);
  EXPECT_TRUE(GroupPathRuns(GroupPath::kScalar));
  EXPECT_TRUE(GroupPathRuns(ActiveGroupPath().path));
}

}  // namespace
}  // namespace tepimola::extract
