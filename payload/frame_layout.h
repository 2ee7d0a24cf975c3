#pragma once

// The trailer of a frame (PACKED.md): its fields, where the frame's parts lie in the file, and
// the rules its fields keep. Shared by the writer and every reader of frames: FindFrame over a
// whole file, FrameInPieces over a file read in pieces (the DOS program, whose sizes are 32
// bits wide).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "payload/frame.h"

namespace tepimola::payload {

namespace frame_trailer {
// Field offsets in the trailer; every number is little-endian.
inline constexpr std::size_t kAtTextOffset = 0;
inline constexpr std::size_t kAtTextLength = 8;
inline constexpr std::size_t kAtExpectedLength = 16;
inline constexpr std::size_t kAtExpectedChecksum = 20;
inline constexpr std::size_t kAtNameLength = 22;
inline constexpr std::size_t kAtChunkBytes = 24;
inline constexpr std::size_t kAtPadding = 28;
inline constexpr std::size_t kAtLeftOut = 32;  // two fields, each its offset and its length
inline constexpr std::size_t kLeftOutBytes = 8;
// The frame's digest covers the name, the padding, the chunks' digests and the trailer up to
// here.
inline constexpr std::size_t kAtFrameHash = 48;
inline constexpr std::size_t kAtMagic = 56;
static_assert(kAtLeftOut + 2 * kLeftOutBytes == kAtFrameHash);
static_assert(kAtMagic + kFrameMagic.size() == kTrailerBytes);
static_assert(kFrameMagic.starts_with(kFrameMagicStem) &&
              kFrameMagic.size() == kFrameMagicStem.size() + 1);
inline constexpr std::size_t kDigestBytes = 8;
}  // namespace frame_trailer

// Where the parts of a frame lie and what its trailer says, read from the trailer alone.
struct FrameLayout {
  std::uint64_t programBytes = 0;
  std::uint64_t textBytes = 0;
  std::uint64_t nameAt = 0;  // the name, the padding, the digests, then the trailer
  std::uint64_t nameBytes = 0;
  std::uint64_t paddingBytes = 0;
  std::uint64_t digestsAt = 0;
  std::uint32_t chunkBytes = 0;
  std::uint64_t chunks = 0;
  std::uint64_t programChunks = 0;  // the first chunks; the text's follow
  std::uint64_t hashedBytes = 0;    // from nameAt on, under the frame's digest
  std::uint64_t frameDigest = 0;
  std::int64_t expectedLength = 0;
  std::int32_t expectedChecksum = 0;
  LeftOutFields leftOut{};
};

// The number of chunks of `chunkBytes` (1 or more) that `bytes` are cut into.
inline std::uint64_t ChunksIn(std::uint64_t bytes, std::uint32_t chunkBytes) {
  return bytes / chunkBytes + (bytes % chunkBytes != 0 ? 1 : 0);
}

// The trailer, the last kTrailerBytes of a file of `fileSize` bytes: kGood and its layout when
// it is of this frame's version and its lengths add up to the file's size; kOtherVersion or
// kDamagedFrame when not.
FrameCheck LayOutFrame(std::string_view trailer, std::uint64_t fileSize, FrameLayout& layout);

// Once the frame's digest holds: the name's length, the padding's, the constants and the fields
// left out (exactly `leftOut`) as a packer writes them. The padding's bytes and the name's
// characters are the caller's to check (IsFileNameAlone).
bool FrameFieldsHold(const FrameLayout& layout, const LeftOutFields& leftOut);

// The packer writes a file name alone: a separator of either system in a frame's name is
// damage, never a directory for the program to write into.
bool IsFileNameAlone(std::string_view name);

}  // namespace tepimola::payload
