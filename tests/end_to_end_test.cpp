// The built programs, run as a user runs them: what they write, what they print, how they end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using testing::ReadFile;
using testing::RunIn;
using testing::TempDir;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);
const std::string kEmptyBar(50, '\xB1');

// The stream a redirected run prints for a payload whose lines hold these many symbols of an
// encoder-made text (five symbols for four bytes): the empty bar, each line's full cells with a
// line end before any that do not fit in the 80-column line, the verdict and a line end.
std::string ExpectedStream(const std::vector<std::size_t>& lineLengths, long expectedLength,
                           const std::string& verdict) {
  std::string stream = kEmptyBar;
  long column = 51;
  std::size_t symbols = 0;
  const auto print = [&](const std::string& text) {
    if (text.empty()) {
      return;
    }
    if (static_cast<long>(text.size()) > 80 - column + 1 && column != 1) {
      stream += "\r\n";
      column = 1;
    }
    stream += text;
    column += static_cast<long>(text.size());
  };
  for (const std::size_t length : lineLengths) {
    symbols += length;
    const long bytes = static_cast<long>(4 * (symbols / 5) + (symbols % 5 == 0 ? 0 : symbols % 5 - 1));
    print(std::string(static_cast<std::size_t>(bytes * 50 / expectedLength), '\xDB'));
  }
  print(verdict);
  return stream + "\r\n";
}

std::vector<std::size_t> ShippedLineLengths() {
  std::vector<std::size_t> lengths(195, 63);
  lengths.push_back(10);
  return lengths;
}

TEST(ShippedProgram, WritesTheArchiveAndSaysOk) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
  EXPECT_EQ(run.output, ExpectedStream(ShippedLineLengths(), 9836, " :) Ok!"));
}

TEST(ShippedProgram, WrittenArchivePassesUnzipTest) {
  TempDir dir;
  ASSERT_EQ(RunIn(dir.path(), TEPIMOLA_PROGRAM).status, 0);
  const std::string command = "unzip -tq '" + (dir.path() / "TEPIMOLA.ZIP").string() + "' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ShippedProgram, ReplacesALongerFileExactly) {
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(50000, 'x');
  ASSERT_EQ(RunIn(dir.path(), TEPIMOLA_PROGRAM).status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

TEST(ShippedProgram, ArgumentsChangeNothing) {
  TempDir plain;
  TempDir withArguments;
  const auto expected = RunIn(plain.path(), TEPIMOLA_PROGRAM);
  const auto run = RunIn(withArguments.path(), TEPIMOLA_PROGRAM, {"--help", "-x", "OTHER.ZIP"});
  EXPECT_EQ(run.status, expected.status);
  EXPECT_EQ(run.output, expected.output);
  EXPECT_EQ(ReadFile(withArguments.path() / "TEPIMOLA.ZIP"), kShippedZip);
  EXPECT_FALSE(std::filesystem::exists(withArguments.path() / "OTHER.ZIP"));
}

TEST(VariantPayload, OneChangedCharacterIsBadWithTheFileWrittenInFull) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_CHANGED);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, ExpectedStream(ShippedLineLengths(), 9836, " :( Bad!"));
  std::string expected = kShippedZip;
  expected[0] = 'Q';  // the first data symbol, one value up
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), expected);
}

TEST(VariantPayload, LengthOtherThanItsConstantIsBad) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_LONGER);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, ExpectedStream(ShippedLineLengths(), 9837, " :( Bad!"));
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

TEST(VariantPayload, ByteOutOfRangeEndsTheRunWithErrorFive) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_OUT_OF_RANGE);
  EXPECT_EQ(run.status, 5);
  // Four good groups give 16 bytes; the bad byte stops the line before its redraw.
  EXPECT_EQ(run.output, kEmptyBar + "\r\nUnzul\x84ssiger Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:00C4\r\n");
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip.substr(0, 16));
}

TEST(PayloadFile, AnyFileIsWrittenUnderItsOwnName) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_FILE);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "FEHLER.TXT"), ReadFile(TEPIMOLA_DOC_FILE));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEPIMOLA.ZIP"));
  EXPECT_EQ(run.output.substr(run.output.size() - 9), " :) Ok!\r\n");
}

TEST(PayloadFile, AnEmptyFileGivesAnEmptyFileAndOk) {
  TempDir dir;
  std::ofstream(dir.path() / "EMPTY.BIN") << "older content";
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_EMPTY);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "EMPTY.BIN"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "EMPTY.BIN"), 0U);
  // No line, so no redraw: the empty bar and the verdict behind it.
  EXPECT_EQ(run.output, kEmptyBar + " :) Ok!\r\n");
}

TEST(VariantPayload, EveryByteOfATextLineButItsLineFeedIsPayload) {
  // Carriage returns and NULs as prefixes, codes above the alphabet as data, an empty line and
  // a last line without a line feed.
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_ODD_BYTES);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), std::string("\xA3\x5B\x56\x00\x31\x5A\x00\x00", 8));
  EXPECT_EQ(run.output.substr(run.output.size() - 9), " :) Ok!\r\n");
}

}  // namespace
}  // namespace tepimola
