// The packer's fast encoder, alone and on threads, against the plain one: the same text, in the
// packer's long lines, and checksum for every length around the group and line edges, however
// the file arrives.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pack/decoded_length.h"
#include "pack/parallel_encoding.h"
#include "pack/payload_encoder.h"
#include "pack/text_encoder.h"

namespace tepimola::tools {
namespace {

std::vector<unsigned char> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(count);
  for (unsigned char& byte : bytes) {
    byte = static_cast<unsigned char>(random());
  }
  return bytes;
}

// Every value in every place of a group, so each table entry is used.
std::vector<unsigned char> EveryByteEverywhere() {
  std::vector<unsigned char> bytes;
  for (int shift = 0; shift < 4; ++shift) {
    for (int value = 0; value < 256; ++value) {
      bytes.push_back(static_cast<unsigned char>(value));
      bytes.insert(bytes.end(), static_cast<std::size_t>(shift) + 2, 255);
    }
  }
  return bytes;
}

struct Encoded {
  std::string text;
  int checksum;
};

Encoded Reference(const std::vector<unsigned char>& bytes) {
  const std::string symbols = EncodeSymbols(bytes);
  return {SplitIntoLines(symbols, kPackedLineWidth), TextChecksum(symbols)};
}

Encoded InPieces(const std::vector<unsigned char>& bytes, std::size_t piece) {
  TextEncoder encoder;
  std::string text(TextEncoder::MostTextFor(bytes.size()) + TextEncoder::kBlockText, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t take = std::min(piece, bytes.size() - at);
    written += encoder.Add(std::span(bytes).subspan(at, take), text.data() + written);
  }
  written += encoder.Finish(text.data() + written);
  text.resize(written);
  return {text, encoder.Checksum()};
}

TEST(TextEncoder, GivesThePlainEncodersTextForEveryLengthAndEveryCut) {
  const std::vector<unsigned char> every = EveryByteEverywhere();
  std::vector<std::vector<unsigned char>> inputs = {every};
  for (const std::size_t length :
       {0U, 1U, 2U, 3U, 4U, 5U, 63U, 252U, 4099U, 52427U, 52428U, 52429U, 104856U, 104859U}) {
    inputs.push_back(RandomBytes(length, static_cast<unsigned>(length)));
  }
  for (const auto& bytes : inputs) {
    const Encoded expected = Reference(bytes);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, TextEncoder::kBlockBytes, TextEncoder::kBlockBytes + 1,
          std::max<std::size_t>(bytes.size(), 1)}) {
      const Encoded got = InPieces(bytes, piece);
      EXPECT_EQ(got.text, expected.text) << bytes.size() << " bytes in pieces of " << piece;
      EXPECT_EQ(got.checksum, expected.checksum) << bytes.size() << " bytes";
    }
  }
}

// Lengths around the pipeline's chunk of about a megabyte, on one encoder and on several.
TEST(ParallelEncoding, GivesThePlainEncodersTextInOrder) {
  constexpr std::size_t kChunk = TextEncoder::kBlockBytes * 20;
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1000}, kChunk - 1, kChunk, 2 * kChunk, 3 * kChunk + 5}) {
    const std::vector<unsigned char> bytes = RandomBytes(length, 7);
    const Encoded expected = Reference(bytes);
    for (const unsigned encoders : {1U, 3U}) {
      std::size_t at = 0;
      std::string text;
      const EncodedFile encoded = EncodeInParallel(
          [&](std::span<unsigned char> into) {
            const std::size_t take = std::min(into.size(), bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), take, into.begin());
            at += take;
            return take;
          },
          [&](std::string_view piece) { text += piece; }, encoders);
      EXPECT_TRUE(text == expected.text) << length << " bytes on " << encoders << " encoders";
      EXPECT_EQ(encoded.checksum, expected.checksum);
      EXPECT_EQ(encoded.bytes, static_cast<std::int64_t>(length));
      EXPECT_EQ(encoded.textLength, expected.text.size());
    }
  }
}

TEST(ParallelEncoding, AFailingStepStopsEveryThreadAndIsThrownToTheCaller) {
  const std::vector<unsigned char> bytes = RandomBytes(5 << 20, 3);
  for (const bool failWhileTaking : {false, true}) {
    std::size_t at = 0;
    int taken = 0;
    const auto run = [&] {
      (void)EncodeInParallel(
          [&](std::span<unsigned char> into) {
            if (!failWhileTaking && at > (2 << 20)) {
              throw std::runtime_error("read");
            }
            const std::size_t take = std::min(into.size(), bytes.size() - at);
            at += take;
            return take;
          },
          [&](std::string_view) {
            if (failWhileTaking && ++taken == 2) {
              throw std::runtime_error("take");
            }
          },
          2);
    };
    EXPECT_THROW(run(), std::runtime_error) << (failWhileTaking ? "taking" : "reading");
  }
}

// What a ready text decodes to, by the register rule alone, as the decoder counts it.
TEST(DecodedLength, CountsTheBytesTheDecoderWouldWrite) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::int64_t bytes;
  };
  const Case cases[] = {
      {"one group", {"%%%%%"}, 4},
      {"a prefix of 81 or more makes five", {"x%%%%%"}, 5},
      {"line feeds decode to nothing", {"%%\n%%%\n"}, 4},
      {"a group split between pieces", {"%%", "%%%"}, 4},
      {"a byte out of range ends the count", {"%%!%%%%%"}, 1},
      {"characters below the alphabet as prefixes write nothing", {"\x01\x01\x01"}, 0},
      {"the last group may be short", {"%%%%%%%"}, 5},
  };
  for (const Case& c : cases) {
    DecodedLength decoded;
    for (const std::string& piece : c.pieces) {
      decoded.Add(piece);
    }
    EXPECT_EQ(decoded.Bytes(), c.bytes) << c.what;
  }
  // The encoder's own text decodes to its file.
  DecodedLength ofFile;
  TextEncoder encoder;
  const std::vector<unsigned char> file(1000, 0xAB);
  std::vector<char> text(TextEncoder::MostTextFor(file.size()));
  std::size_t length = encoder.Add(file, text.data());
  length += encoder.Finish(text.data() + length);
  ofFile.Add(std::string_view(text.data(), length));
  EXPECT_EQ(ofFile.Bytes(), 1000);
}

}  // namespace
}  // namespace tepimola::tools
