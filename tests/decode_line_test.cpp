/*
 * Checks DecodeLines, which turns text symbols back into bytes, through a real output file and a
 * recording console. Decode joins the lines into one text, runs it and collects the file's bytes,
 * the final state, the error number and the console calls. Hand-worked groups fix the arithmetic,
 * and further tests cover the progress bar, what survives an error, and round trips through the
 * encoder. The decoder's state carries across line ends, so a group may be split anywhere.
 */
#include "extract/decode_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pack/payload_encoder.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "services/system/posix/system_calls.h"
#include "support/case_name.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace tepimola::extract {
namespace {

using testing::ReadFile;
using testing::RecordingConsole;
using testing::TempDir;

struct Decoded {
  std::string bytes;  // what reached the file
  DecoderState state;
  std::optional<int> error;
  std::vector<std::string> console;
};

// Decodes the lines, each ended by '\n', into a real file, as a run does, and closes it as the
// end of a run would.
Decoded Decode(const std::vector<std::string>& lines, std::int32_t expectedLength = 1000) {
  TempDir dir;
  services::PosixSystemCalls system;
  services::OutputFile files(system);
  RecordingConsole console;
  Extraction run{{}, files, console};
  run.state.expectedLength = expectedLength;
  // Opened by a relative name but read back below from dir.path(), so the temporary directory has
  // to be the current one while this runs.
  files.Open(kOutputFileNumber, "OUT.BIN", kRecordLength);
  Decoded result;
  std::string text;
  for (const std::string& line : lines) {
    text += line + '\n';
  }
  // Only a RunFailure becomes a result; the code after it still runs, so tests can inspect the
  // file and state a failed run leaves.
  try {
    DecodeLines(text, run);
  } catch (const services::RunFailure& failure) {
    result.error = failure.errorNumber;
  }
  // Must come before ReadFile, as decoded bytes may still wait in the output buffer.
  files.CloseAll();
  result.bytes = ReadFile(dir.path() / "OUT.BIN");
  result.state = run.state;
  result.console = console.calls;
  return result;
}

// Takes ints because values above 127 in a char list could be narrowing errors, and appends one by
// one so that zero bytes are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

struct WorkedExample {
  const char* what;
  std::vector<std::string> lines;
  std::string bytes;
  std::optional<int> error;
  int checksum;
  int tritRegister;
};

void PrintTo(const WorkedExample& row, std::ostream* out) { *out << row.what; }

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, DecodeAsStated) {
  const WorkedExample& example = GetParam();
  const Decoded decoded = Decode(example.lines);
  EXPECT_EQ(decoded.bytes, example.bytes);
  EXPECT_EQ(decoded.error, example.error);
  // Holds for failing rows too: the byte that raised the error is not counted.
  EXPECT_EQ(decoded.state.bytesWritten, static_cast<std::int32_t>(example.bytes.size()));
  if (!example.error) {
    EXPECT_EQ(decoded.state.checksum, example.checksum);
    EXPECT_EQ(decoded.state.tritRegister, example.tritRegister);
  }
}

// A prefix holds base 3 digits, lowest first, and each adds 86 times itself to one data value.
// Prefix 79 is 1, 2, 2, 2 and "A" is 28, giving 28 + 86 = 114 and then 28 + 172 = 200 three times;
// the checksum is 79 + 4 * 28 = 191. Results outside 0 to 255 raise error 5, as 85 + 172 = 257
// does. The expected registers fit 243 added to the prefix and a division by 3 per data symbol: (1
// + 243) / 3 leaves 81.
INSTANTIATE_TEST_SUITE_P(
    Decoding, WorkedExamples,
    // clang-format off
    ::testing::Values(
        WorkedExample{"five zero symbols", {"%%%%%"}, Bytes({0, 0, 0, 0}), {}, 0, 3},
        WorkedExample{"negative data value", {"%!"}, "", 5, 0, 0},
        WorkedExample{"prefix 83 has a fifth data symbol",
                      {"x%%%%%"}, Bytes({172, 0, 0, 0, 86}), {}, 83, 1},
        WorkedExample{"prefix 79", {"tAAAA"}, Bytes({114, 200, 200, 200}), {}, 191, 3},
        WorkedExample{"prefix 79 split after the first data symbol",
                      {"tA", "AAA"}, Bytes({114, 200, 200, 200}), {}, 191, 3},
        WorkedExample{"value 85 under trit 2", {"'z"}, "", 5, 0, 0},
        WorkedExample{"value 85 under trit 1", {"&z"}, Bytes({171}), {}, 86, 81},
        WorkedExample{"value -37 lifted by trit 1", {"&!"}, Bytes({49}), {}, 220, 81},
        WorkedExample{"negative prefix starts a group of four",
                      {"!%%%%"}, Bytes({172, 172, 86, 86}), {}, 219, 2},
        WorkedExample{"prefix far below zero is followed by another prefix",
                      {std::string("\0%%%%%", 6)}, Bytes({0, 0, 0, 0}), {}, 187, 3},
        WorkedExample{"codes above the alphabet decode by the same rule",
                      {"%{\xC8"}, Bytes({86, 163}), {}, 249, 27},
        WorkedExample{"code above the alphabet under trit 2", {"'\xC8"}, "", 5, 0, 0},
        WorkedExample{"empty lines change nothing",
                      {"", "%%", "", "%%%", ""}, Bytes({0, 0, 0, 0}), {}, 0, 3},
        WorkedExample{"error after good groups keeps the bytes before it",
                      {"%%%%%", "&A%!"}, Bytes({0, 0, 0, 0, 114, 0}), 5, 0, 0}),
    // clang-format on
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Each line makes two console calls. After the second, 4 of the 8 expected bytes are written,
// which draws 25 blocks.
TEST(DecodeLines, RedrawsTheBarAfterEveryLineEvenAnEmptyOne) {
  const Decoded decoded = Decode({"", "%%%%%"}, 8);
  const std::vector<std::string> expected = {"column 1", "print:", "column 1",
                                             "print:" + std::string(25, '\xDB')};
  EXPECT_EQ(decoded.console, expected);
}

// The sixth symbol of the first line is a prefix whose group goes on in the second. There "%"
// still gives a fifth zero byte before "!", worth -37 under trit 0, fails.
TEST(DecodeLines, ErrorFiveIsRaisedBeforeTheBadByteAndWithoutARedraw) {
  const Decoded decoded = Decode({"%%%%%%", "%!"}, 8);
  EXPECT_EQ(decoded.error, 5);
  EXPECT_EQ(decoded.bytes, Bytes({0, 0, 0, 0, 0}));
  // The first line's redraw only: the failing line never reaches its redraw.
  EXPECT_EQ(decoded.console.size(), 2U);
}

TEST(DecodeLines, ErrorFiveKeepsEveryBufferedAndWrittenByte) {
  // More than one buffer's worth before the fault: written blocks and the buffered rest alike.
  std::vector<unsigned char> data(4096 * 2 + 100);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(i * 7);
  }
  const std::string symbols = tools::EncodeSymbols(data);
  // The 8292 bytes fill whole groups of four, so "%" here is a new prefix and "!" its bad data
  // value. With a group left open, "%" would decode to an extra byte.
  const Decoded decoded = Decode({symbols, "%!"}, static_cast<std::int32_t>(data.size()));
  EXPECT_EQ(decoded.error, 5);
  EXPECT_EQ(decoded.bytes, std::string(data.begin(), data.end()));
}

// Encoding any data and decoding it again, cut into lines anywhere, gives the data back with
// the encoder's checksum; the cut changes nothing.
TEST(DecodeLines, RoundTripsRandomDataSplitAnywhere) {
  std::mt19937 random(20261224);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<unsigned char> data(std::uniform_int_distribution<std::size_t>(0, 9000)(random));
    for (unsigned char& byte : data) {
      byte = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(random));
    }
    const std::string symbols = tools::EncodeSymbols(data);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A length of 0 adds an empty line without moving start, and substr shortens the last piece to
    // what is left.
    while (start < symbols.size()) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 80)(random);
      lines.push_back(symbols.substr(start, length));
      start += length;
    }
    const auto expectedLength = static_cast<std::int32_t>(std::max<std::size_t>(data.size(), 1));
    const Decoded split = Decode(lines, expectedLength);
    const Decoded whole = Decode({symbols}, expectedLength);
    ASSERT_FALSE(split.error);
    EXPECT_EQ(split.bytes, std::string(data.begin(), data.end())) << "trial " << trial;
    EXPECT_EQ(split.state.bytesWritten, static_cast<std::int32_t>(data.size()));
    // The encoder's sum covers the symbols alone, so this also shows that line feeds add nothing
    // to the checksum.
    EXPECT_EQ(split.state.checksum, tools::TextChecksum(symbols));
    EXPECT_EQ(split.state.checksum, whole.state.checksum);
    EXPECT_EQ(split.state.tritRegister, whole.state.tritRegister);
    EXPECT_EQ(split.bytes, whole.bytes);
  }
}

}  // namespace
}  // namespace tepimola::extract
