#include "payload/frame_layout.h"

namespace tepimola::payload {

using namespace frame_trailer;

namespace {

std::uint64_t GetNumber(std::string_view from, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[at + i])} << (8 * i);
  }
  return value;
}

// Fields that lie in the program, in the order of their offsets, none of them overlapping.
bool LeftOutFieldsFit(const LeftOutFields& leftOut, std::uint64_t programBytes) {
  std::uint64_t after = 0;
  for (const LeftOutField& field : leftOut) {
    if (field.bytes == 0) {
      if (field.at != 0) {
        return false;
      }
      continue;
    }
    if (field.at < after || std::uint64_t{field.at} + field.bytes > programBytes) {
      return false;
    }
    after = std::uint64_t{field.at} + field.bytes;
  }
  return true;
}

}  // namespace

bool IsFileNameAlone(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

FrameCheck LayOutFrame(std::string_view trailer, std::uint64_t fileSize, FrameLayout& layout) {
  if (trailer.size() != kTrailerBytes) {
    return FrameCheck::kDamagedFrame;
  }
  const std::string_view magic = trailer.substr(kAtMagic);
  if (magic != kFrameMagic) {
    return magic.starts_with(kFrameMagicStem) ? FrameCheck::kOtherVersion
                                              : FrameCheck::kDamagedFrame;
  }
  const std::uint64_t size = fileSize;
  const std::uint64_t programBytes = GetNumber(trailer, kAtTextOffset, 8);
  const std::uint64_t textBytes = GetNumber(trailer, kAtTextLength, 8);
  const std::uint64_t nameBytes = GetNumber(trailer, kAtNameLength, 2);
  const auto chunkBytes = static_cast<std::uint32_t>(GetNumber(trailer, kAtChunkBytes, 4));
  const std::uint64_t padding = GetNumber(trailer, kAtPadding, 4);
  // Every length in turn within what is left of the file, so that no sum overflows.
  if (chunkBytes == 0 || programBytes > size || textBytes > size - programBytes) {
    return FrameCheck::kDamagedFrame;
  }
  const std::uint64_t programChunks = ChunksIn(programBytes, chunkBytes);
  const std::uint64_t chunks = programChunks + ChunksIn(textBytes, chunkBytes);
  const std::uint64_t frameBytes = size - programBytes - textBytes;
  if (nameBytes > frameBytes || padding > frameBytes - nameBytes ||
      chunks > (frameBytes - nameBytes - padding) / kDigestBytes ||
      frameBytes - nameBytes - padding - chunks * kDigestBytes != kTrailerBytes) {
    return FrameCheck::kDamagedFrame;
  }
  layout.programBytes = programBytes;
  layout.textBytes = textBytes;
  layout.nameAt = programBytes + textBytes;
  layout.nameBytes = nameBytes;
  layout.paddingBytes = padding;
  layout.digestsAt = layout.nameAt + nameBytes + padding;
  layout.chunkBytes = chunkBytes;
  layout.chunks = chunks;
  layout.programChunks = programChunks;
  layout.hashedBytes = frameBytes - kTrailerBytes + kAtFrameHash;
  layout.frameDigest = GetNumber(trailer, kAtFrameHash, 8);
  layout.expectedLength = static_cast<std::int64_t>(GetNumber(trailer, kAtExpectedLength, 4));
  layout.expectedChecksum = static_cast<std::int32_t>(GetNumber(trailer, kAtExpectedChecksum, 2));
  for (std::size_t i = 0; i < layout.leftOut.size(); ++i) {
    const std::size_t at = kAtLeftOut + i * kLeftOutBytes;
    layout.leftOut[i] = {static_cast<std::uint32_t>(GetNumber(trailer, at, 4)),
                         static_cast<std::uint32_t>(GetNumber(trailer, at + 4, 4))};
  }
  return FrameCheck::kGood;
}

bool FrameFieldsHold(const FrameLayout& layout, const LeftOutFields& leftOut) {
  return layout.nameBytes != 0 && layout.nameBytes <= kLongestFrameName &&
         layout.chunkBytes <= kLongestChunk && layout.hashedBytes <= kLongestFrame &&
         layout.paddingBytes < kFrameAlignment && layout.expectedLength <= kLargestPayload &&
         layout.expectedChecksum <= 255 && (layout.textBytes == 0 || layout.expectedLength > 0) &&
         layout.leftOut == leftOut && LeftOutFieldsFit(layout.leftOut, layout.programBytes);
}

}  // namespace tepimola::payload
