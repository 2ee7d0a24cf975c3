// A payload text read in pieces, cut anywhere (the DOS program's way with a text too large for
// its segment), or a window at a time (a packed program's way with its own file), against each
// line decoded by the exact steps: the same bytes, writes, redraws, states and fault, however
// the pieces and windows fall on the line ends.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extract/text_in_pieces.h"
#include "extract/text_in_windows.h"
#include "pack/payload_encoder.h"
#include "support/decode_trace.h"

namespace tepimola::extract {
namespace {

using testing::DecodeEachLineExactly;
using testing::Trace;

// The lines as one text, each ended by '\n' (the last one too unless `lastLineFeed` is false),
// given to TextInPieces `pieceBytes` at a time.
testing::Decoder DecodeInPieces(std::size_t pieceBytes, bool lastLineFeed) {
  return [=](const std::vector<std::string_view>& lines, Extraction& run) {
    std::string text;
    for (const std::string_view line : lines) {
      text.append(line);
      text += '\n';
    }
    if (!lastLineFeed && !lines.empty() && !lines.back().empty()) {
      text.pop_back();
    }
    TextInPieces pieces(run);
    for (std::string_view rest = text; !rest.empty();) {
      const std::string_view piece = rest.substr(0, pieceBytes);
      pieces.Decode(piece);
      rest.remove_prefix(piece.size());
    }
    pieces.End();
  };
}

// A text in memory given `windowBytes` at a time from wherever the decoder asks.
class StringWindows final : public payload::TextWindows {
 public:
  StringWindows(std::string_view text, std::size_t windowBytes)
      : text_(text), windowBytes_(windowBytes) {}
  std::uint64_t Length() override { return text_.size(); }
  std::string_view From(std::uint64_t offset) override {
    EXPECT_LE(offset, text_.size());
    ended = offset == text_.size();
    return text_.substr(static_cast<std::size_t>(offset), windowBytes_);
  }
  bool ended = false;

 private:
  std::string_view text_;
  std::size_t windowBytes_;
};

testing::Decoder DecodeInWindows(std::size_t windowBytes, bool lastLineFeed) {
  return [=](const std::vector<std::string_view>& lines, Extraction& run) {
    std::string text;
    for (const std::string_view line : lines) {
      text.append(line);
      text += '\n';
    }
    if (!lastLineFeed && !lines.empty() && !lines.back().empty()) {
      text.pop_back();
    }
    StringWindows windows(text, windowBytes);
    DecodeTextWindows(windows, run);
    EXPECT_TRUE(windows.ended) << "the windows are released at the end";
  };
}

std::vector<std::string_view> Lines(std::string_view text, std::mt19937& random) {
  std::vector<std::string_view> lines;
  std::uniform_int_distribution<std::size_t> width(0, 80);
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), width(random));
    lines.push_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  return lines;
}

TEST(TextInPieces, AgreesWithEachLineDecodedExactlyWhereverThePiecesEnd) {
  testing::TempDir dir;
  std::mt19937 random(21);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<unsigned char> data(std::uniform_int_distribution<std::size_t>(0, 9000)(random));
    for (unsigned char& b : data) {
      b = static_cast<unsigned char>(byte(random));
    }
    std::string text = tools::EncodeSymbols(data);
    // Every third text carries a character outside the alphabet: the fault at the same byte.
    if (trial % 3 == 2 && !text.empty()) {
      text[text.size() / 2] = '!';
    }
    const std::vector<std::string_view> lines = Lines(text, random);
    const auto expected = static_cast<std::int32_t>(data.size() + 1);
    for (const bool lastLineFeed : {true, false}) {
      // Without its last line feed the text has the same lines.
      const testing::DecodeTrace exact = Trace(DecodeEachLineExactly, lines, expected, &dir.path());
      for (const std::size_t pieceBytes :
           {std::size_t{1}, std::size_t{2}, std::size_t{63}, std::size_t{64}, std::size_t{4096}}) {
        const testing::DecodeTrace inPieces =
            Trace(DecodeInPieces(pieceBytes, lastLineFeed), lines, expected, &dir.path());
        const std::string what = "trial " + std::to_string(trial) + ", pieces of " +
                                 std::to_string(pieceBytes) +
                                 (lastLineFeed ? "" : ", no last line feed");
        EXPECT_TRUE(inPieces == exact) << what;
        const testing::DecodeTrace inWindows =
            Trace(DecodeInWindows(pieceBytes, lastLineFeed), lines, expected, &dir.path());
        EXPECT_TRUE(inWindows == exact) << what << " (in windows)";
      }
    }
  }
}

// Empty lines are lines, each with its redraw; an empty text has none.
TEST(TextInPieces, EmptyLinesAndAnEmptyText) {
  testing::TempDir dir;
  const std::vector<std::string_view> empties = {"", "", "%%", ""};
  EXPECT_TRUE(Trace(DecodeInPieces(1, true), empties, 5, &dir.path()) ==
              Trace(DecodeEachLineExactly, empties, 5, &dir.path()));
  EXPECT_TRUE(Trace(DecodeInPieces(3, true), {}, 5, &dir.path()) ==
              Trace(DecodeEachLineExactly, {}, 5, &dir.path()));
  for (const std::size_t windowBytes : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    EXPECT_TRUE(Trace(DecodeInWindows(windowBytes, true), empties, 5, &dir.path()) ==
                Trace(DecodeEachLineExactly, empties, 5, &dir.path()));
    EXPECT_TRUE(Trace(DecodeInWindows(windowBytes, true), {}, 5, &dir.path()) ==
                Trace(DecodeEachLineExactly, {}, 5, &dir.path()));
  }
}

}  // namespace
}  // namespace tepimola::extract
