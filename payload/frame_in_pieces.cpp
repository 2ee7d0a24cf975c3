#include "payload/frame_in_pieces.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "payload/frame_layout.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {

namespace {

using frame_trailer::kDigestBytes;

std::uint64_t GetNumber(const char* from, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[i])} << (8 * i);
  }
  return value;
}

// One state for the one check at a time: a real-mode stack has little room for its alignment.
XXH3_state_t digestState;

// What the frame's digest passes on its way: the name, kept where it fits, its separators, and
// the padding's bytes.
struct NameAndPadding {
  std::uint64_t nameAt;
  std::uint64_t paddingAt;
  std::uint64_t digestsAt;
  std::span<char> room;  // empty when the name does not fit
  bool nameAlone = true;
  bool paddingZero = true;

  void See(std::string_view piece, std::uint64_t at) {
    for (std::size_t i = 0; i < piece.size() && at + i < digestsAt; ++i) {
      const std::uint64_t offset = at + i;
      if (offset >= paddingAt) {
        paddingZero = paddingZero && piece[i] == '\0';
        continue;
      }
      nameAlone = nameAlone && piece[i] != '/' && piece[i] != '\\';
      if (!room.empty()) {
        room[static_cast<std::size_t>(offset - nameAt)] = piece[i];
      }
    }
  }
};

// The digest of `length` bytes from `offset` on, read through `buffer`, each piece shown to
// `seen` too when given. False when the file ends before them. One function for every digest,
// so that the digest's code is there once in a small program.
bool DigestOfRange(FileInPieces& file, std::uint64_t offset, std::uint64_t length,
                   std::span<char> buffer, std::uint64_t& digest, NameAndPadding* seen = nullptr) {
  (void)XXH3_64bits_reset(&digestState);
  std::uint64_t done = 0;
  while (done < length) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    const std::size_t got = file.ReadAt(offset + done, buffer.first(want));
    if (got == 0) {
      return false;
    }
    (void)XXH3_64bits_update(&digestState, buffer.data(), got);
    if (seen != nullptr) {
      seen->See(std::string_view(buffer.data(), got), offset + done);
    }
    done += got;
  }
  digest = XXH3_64bits_digest(&digestState);
  return true;
}

bool ReadWhole(FileInPieces& file, std::uint64_t offset, std::span<char> into) {
  for (std::size_t done = 0; done < into.size();) {
    const std::size_t got = file.ReadAt(offset + done, into.subspan(done));
    if (got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

// The chunks in order, the program's first: the first that does not match its digest decides.
FrameCheck CheckChunks(FileInPieces& file, const FrameLayout& layout, std::span<char> buffer) {
  for (std::uint64_t chunk = 0; chunk < layout.chunks; ++chunk) {
    const bool inText = chunk >= layout.programChunks;
    const std::uint64_t partAt = inText ? layout.programBytes : 0;
    const std::uint64_t partEnd =
        inText ? layout.programBytes + layout.textBytes : layout.programBytes;
    const std::uint64_t begin =
        partAt + (inText ? chunk - layout.programChunks : chunk) * layout.chunkBytes;
    const std::uint64_t end = std::min(begin + layout.chunkBytes, partEnd);
    std::array<char, kDigestBytes> stored{};
    std::uint64_t digest = 0;
    const FrameCheck damage = inText ? FrameCheck::kDamagedText : FrameCheck::kDamagedProgram;
    if (!ReadWhole(file, layout.digestsAt + chunk * kDigestBytes, stored) ||
        !DigestOfRange(file, begin, end - begin, buffer, digest) ||
        digest != GetNumber(stored.data(), kDigestBytes)) {
      return damage;
    }
  }
  return FrameCheck::kGood;
}

}  // namespace

FrameOfFile FrameInPieces(FileInPieces& file, std::span<char> buffer, std::span<char> nameRoom) {
  FrameOfFile found;
  const std::uint64_t size = file.Size();
  std::array<char, kTrailerBytes> trailer{};
  if (size < kTrailerBytes || !ReadWhole(file, size - kTrailerBytes, trailer)) {
    return found;
  }
  FrameLayout layout;
  found.check = LayOutFrame(std::string_view(trailer.data(), trailer.size()), size, layout);
  if (found.check != FrameCheck::kGood) {
    return found;
  }
  found.check = FrameCheck::kDamagedFrame;
  // The name and the padding are read with the digest that covers them.
  const bool nameFits = layout.nameBytes <= nameRoom.size();
  NameAndPadding seen{
      layout.nameAt, layout.nameAt + layout.nameBytes, layout.digestsAt,
      nameFits ? nameRoom.first(static_cast<std::size_t>(layout.nameBytes)) : std::span<char>{}};
  std::uint64_t digest = 0;
  const bool read = DigestOfRange(file, layout.nameAt, layout.hashedBytes, buffer, digest, &seen);
  // The digest holds, so what follows is what the packer wrote, unless it was made by hand.
  // A DOS program has no signer: nothing is left out of its digests.
  if (!read || digest != layout.frameDigest || !FrameFieldsHold(layout, {}) || !seen.nameAlone ||
      !seen.paddingZero) {
    return found;
  }
  found.check = CheckChunks(file, layout, buffer);
  if (found.check != FrameCheck::kGood) {
    return found;
  }
  found.payload.expectedLength = static_cast<std::int32_t>(layout.expectedLength);
  found.payload.expectedChecksum = static_cast<std::int16_t>(layout.expectedChecksum);
  found.payload.outputName =
      nameFits ? std::string_view(nameRoom.data(), static_cast<std::size_t>(layout.nameBytes))
               : std::string_view();
  found.nameLength = static_cast<std::size_t>(layout.nameBytes);
  found.textOffset = layout.programBytes;
  found.textLength = layout.textBytes;
  return found;
}

}  // namespace tepimola::payload
