#include "payload/frame_in_pieces.h"

#include <algorithm>
#include <array>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {

namespace {

// The trailer's fields, as frame.cpp writes them (PACKED.md); every number is little-endian.
constexpr std::size_t kAtTextOffset = 0;
constexpr std::size_t kAtTextLength = 8;
constexpr std::size_t kAtExpectedLength = 16;
constexpr std::size_t kAtExpectedChecksum = 20;
constexpr std::size_t kAtNameLength = 22;
constexpr std::size_t kAtTextHash = 24;
constexpr std::size_t kAtFrameHash = 32;
constexpr std::size_t kAtMagic = 40;
static_assert(kAtMagic + kFrameMagic.size() == kTrailerBytes);

std::uint64_t GetNumber(const char* from, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[i])} << (8 * i);
  }
  return value;
}

// One state for the one check at a time; a real-mode stack has no room for its alignment.
XXH3_state_t digestState;

void BeginDigest() { (void)XXH3_64bits_reset(&digestState); }
void AddToDigest(std::string_view bytes) {
  (void)XXH3_64bits_update(&digestState, bytes.data(), bytes.size());
}

// Adds `length` bytes from `offset` on to the digest; false when the file ends before them.
// The first of them that fit in `room` are copied there as well.
bool AddRange(FileInPieces& file, std::uint64_t offset, std::uint64_t length,
              std::span<char> buffer, std::span<char> room = {}) {
  std::uint64_t done = 0;
  while (done < length) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    const std::size_t got = file.ReadAt(offset + done, buffer.first(want));
    if (got == 0) {
      return false;
    }
    const std::string_view piece(buffer.data(), got);
    AddToDigest(piece);
    if (done < room.size()) {
      const auto copy = static_cast<std::size_t>(std::min<std::uint64_t>(got, room.size() - done));
      std::copy_n(piece.begin(), copy, room.begin() + static_cast<std::ptrdiff_t>(done));
    }
    done += got;
  }
  return true;
}

}  // namespace

FrameOfFile FrameInPieces(FileInPieces& file, std::span<char> buffer, std::span<char> nameRoom) {
  FrameOfFile found;
  const std::uint64_t size = file.Size();
  std::array<char, kTrailerBytes> trailer{};
  if (size < kTrailerBytes || file.ReadAt(size - kTrailerBytes, trailer) != trailer.size() ||
      std::string_view(trailer.data() + kAtMagic, kFrameMagic.size()) != kFrameMagic) {
    return found;
  }
  const std::uint64_t nameLength = GetNumber(trailer.data() + kAtNameLength, 2);
  if (nameLength > size - kTrailerBytes) {
    return found;
  }
  const std::uint64_t nameAt = size - kTrailerBytes - nameLength;
  const bool nameFits = nameLength <= nameRoom.size();
  BeginDigest();
  if (!AddRange(file, nameAt, nameLength, buffer, nameFits ? nameRoom : std::span<char>{})) {
    return found;
  }
  AddToDigest(std::string_view(trailer.data(), kAtFrameHash));
  if (XXH3_64bits_digest(&digestState) != GetNumber(trailer.data() + kAtFrameHash, 8)) {
    return found;
  }
  // The digest holds, so what follows is what the packer wrote, unless it was made by hand.
  const std::uint64_t textOffset = GetNumber(trailer.data() + kAtTextOffset, 8);
  const std::uint64_t textLength = GetNumber(trailer.data() + kAtTextLength, 8);
  const std::uint64_t expectedLength = GetNumber(trailer.data() + kAtExpectedLength, 4);
  const std::uint64_t expectedChecksum = GetNumber(trailer.data() + kAtExpectedChecksum, 2);
  if (textOffset > nameAt || textLength != nameAt - textOffset || nameLength == 0 ||
      nameLength > kLongestFrameName ||
      expectedLength > static_cast<std::uint64_t>(kLargestPayload) || expectedChecksum > 255 ||
      (textLength > 0 && expectedLength == 0)) {
    return found;
  }
  BeginDigest();
  if (!AddRange(file, textOffset, textLength, buffer) ||
      XXH3_64bits_digest(&digestState) != GetNumber(trailer.data() + kAtTextHash, 8)) {
    found.check = FrameCheck::kDamagedText;
    return found;
  }
  found.check = FrameCheck::kGood;
  found.payload.expectedLength = static_cast<std::int32_t>(expectedLength);
  found.payload.expectedChecksum = static_cast<std::int16_t>(expectedChecksum);
  found.payload.outputName =
      nameFits ? std::string_view(nameRoom.data(), static_cast<std::size_t>(nameLength))
               : std::string_view();
  found.nameLength = static_cast<std::size_t>(nameLength);
  found.textOffset = textOffset;
  found.textLength = textLength;
  return found;
}

}  // namespace tepimola::payload
