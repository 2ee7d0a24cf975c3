// A Windows program's checksum, fed in pieces as the packer writes it, against a plain
// computation word by word and against values worked out by hand.

#include "pack/pe_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace tepimola {
namespace {

using tools::PeChecksum;
using tools::PeChecksumOf;

// The checksum as it is defined: every 16-bit little-endian word in turn (a last odd byte with
// a high byte of 0), the carry folded back after each, the field's four bytes as 0, then the
// length added.
std::uint32_t WordByWord(std::string file, std::size_t fieldAt) {
  for (std::size_t i = fieldAt; i < fieldAt + 4 && i < file.size(); ++i) {
    file[i] = '\0';
  }
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < file.size(); i += 2) {
    std::uint32_t word = static_cast<unsigned char>(file[i]);
    if (i + 1 < file.size()) {
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[i + 1])) << 8;
    }
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<std::uint32_t>(file.size());
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 4) {
    const auto value = static_cast<std::uint32_t>(random());
    for (std::size_t j = i; j < i + 4 && j < size; ++j) {
      bytes[j] = static_cast<char>(value >> (8 * (j - i)));
    }
  }
  return bytes;
}

TEST(PeChecksum, KnownValues) {
  // Words 0x0201 and 0x0003, and the length.
  EXPECT_EQ(PeChecksumOf(std::string("\x01\x02\x03", 3), 100), 0x0204U + 3);
  // Two words of 0xFFFF fold to 0xFFFF, never to 0.
  EXPECT_EQ(PeChecksumOf(std::string(4, '\xFF'), 100), 0xFFFFU + 4);
  // 0xFFFF and 0x0001: 0x10000 folds to 1.
  EXPECT_EQ(PeChecksumOf(std::string("\xFF\xFF\x01\x00", 4), 100), 1U + 4);
  // The field counts as 0, wherever it lies, even at an odd offset.
  EXPECT_EQ(PeChecksumOf(std::string(8, '\xFF'), 0), 0xFFFFU + 8);
  EXPECT_EQ(PeChecksumOf(std::string("\x01\xAA\xBB\xCC\xDD\x02", 6), 1), 0x0201U + 6);
  // Nothing at all, or nothing but the field.
  EXPECT_EQ(PeChecksumOf("", 0), 0U);
  EXPECT_EQ(PeChecksumOf(std::string(4, '\x7F'), 0), 4U);
}

struct Feeding {
  const char* what;
  std::size_t size;
  std::size_t fieldAt;
  std::vector<std::size_t> pieces;  // their sizes in turn, the rest in one
};

void PrintTo(const Feeding& row, std::ostream* out) { *out << row.what; }

class PeChecksumInPieces : public ::testing::TestWithParam<Feeding> {};

TEST_P(PeChecksumInPieces, IsTheWholeFilesWordByWord) {
  const Feeding& c = GetParam();
  for (const unsigned seed : {1U, 2U, 3U}) {
    const std::string file = RandomBytes(c.size, seed);
    PeChecksum checksum(c.fieldAt);
    std::size_t at = 0;
    for (const std::size_t piece : c.pieces) {
      checksum.Add(std::string_view(file).substr(at, piece));
      at += piece;
    }
    checksum.Add(std::string_view(file).substr(at));
    EXPECT_EQ(checksum.Value(), WordByWord(file, c.fieldAt)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PeChecksumInPieces,
    ::testing::Values(Feeding{"a program's headers whole", 4096, 0xD8, {}},
                      Feeding{"an odd length", 4097, 0xD8, {}},
                      Feeding{"pieces of odd sizes", 10001, 0xD8, {1, 3, 7, 1000, 2}},
                      Feeding{"the field split between pieces", 512, 0xD8, {0xD9, 2, 1}},
                      Feeding{"the field at an odd offset, split", 512, 0x75, {0x76, 1, 5}},
                      Feeding{"the field in the last bytes", 300, 297, {298}},
                      Feeding{"empty pieces", 64, 8, {0, 10, 0, 0, 3}},
                      // More words than are summed between folds of the running sum: two blocks.
                      Feeding{
                          "more than 64 MiB", (std::size_t{64} << 20) + 4099, 0xD8, {5, 1 << 20}}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
