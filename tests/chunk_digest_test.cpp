// The chunk digest, whichever instructions this processor gives it (AVX2 on most x86-64), is
// xxHash's XXH3 of the bytes as the baseline build works it out: for lengths around the steps
// of its short, medium and long forms and its stripes and blocks, whole or in pieces.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "payload/chunk_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {
namespace {

std::string RandomBytes(std::size_t size) {
  std::mt19937_64 random(size);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

TEST(ChunkDigest, IsTheBaselineDigestOfTheBytesWholeOrInPieces) {
  for (const std::size_t size : {0UL, 1UL, 16UL, 17UL, 128UL, 129UL, 240UL, 241UL, 1023UL, 1024UL,
                                 1025UL, 4096UL, 65543UL, 1048576UL, 1048576UL + 59UL}) {
    const std::string bytes = RandomBytes(size);
    const std::uint64_t expected = XXH3_64bits(bytes.data(), bytes.size());
    const DigestPiece whole{bytes.data(), bytes.size()};
    EXPECT_EQ(DigestOfPieces(&whole, 1), expected) << size << " bytes";
    // Cut where a field left out would begin and end: the digest is the bytes', not the cuts'.
    for (const std::size_t cut : {std::size_t{1}, size / 3, size / 2}) {
      if (cut > size) {
        continue;
      }
      const std::vector<DigestPiece> three = {{bytes.data(), cut / 2},
                                              {bytes.data() + cut / 2, cut - cut / 2},
                                              {bytes.data() + cut, size - cut}};
      EXPECT_EQ(DigestOfPieces(three.data(), 3), expected) << size << " bytes cut at " << cut;
      EXPECT_EQ(DigestOfPieces(three.data() + 1, 2),
                XXH3_64bits(bytes.data() + cut / 2, size - cut / 2))
          << size << " bytes from " << cut / 2;
    }
  }
  EXPECT_EQ(DigestOfPieces(nullptr, 0), XXH3_64bits(nullptr, 0));
}

}  // namespace
}  // namespace tepimola::payload
