#include "payload/frame.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {

namespace {

// Field offsets in the trailer; every number is little-endian.
constexpr std::size_t kAtTextOffset = 0;
constexpr std::size_t kAtTextLength = 8;
constexpr std::size_t kAtExpectedLength = 16;
constexpr std::size_t kAtExpectedChecksum = 20;
constexpr std::size_t kAtNameLength = 22;
constexpr std::size_t kAtTextHash = 24;
// The frame's digest covers the name and the trailer up to here.
constexpr std::size_t kAtFrameHash = 32;
constexpr std::size_t kAtMagic = 40;
static_assert(kAtMagic + kFrameMagic.size() == kTrailerBytes);

void PutNumber(std::string& into, std::size_t at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    into[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::uint64_t GetNumber(std::string_view from, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[at + i])} << (8 * i);
  }
  return value;
}

std::uint64_t Digest(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// The packer writes a file name alone: a separator of either system in a frame's name is damage,
// never a directory for the program to write into.
bool IsFileNameAlone(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

}  // namespace

std::string FrameTail(const FrameFields& fields) {
  std::string tail(fields.outputName);
  const std::size_t trailer = tail.size();
  tail.resize(trailer + kTrailerBytes);
  PutNumber(tail, trailer + kAtTextOffset, fields.textOffset, 8);
  PutNumber(tail, trailer + kAtTextLength, fields.textLength, 8);
  PutNumber(tail, trailer + kAtExpectedLength, static_cast<std::uint32_t>(fields.expectedLength),
            4);
  PutNumber(tail, trailer + kAtExpectedChecksum,
            static_cast<std::uint16_t>(fields.expectedChecksum), 2);
  PutNumber(tail, trailer + kAtNameLength, fields.outputName.size(), 2);
  PutNumber(tail, trailer + kAtTextHash, fields.textHash, 8);
  PutNumber(tail, trailer + kAtFrameHash,
            Digest(std::string_view(tail).substr(0, trailer + kAtFrameHash)), 8);
  tail.replace(trailer + kAtMagic, kFrameMagic.size(), kFrameMagic);
  return tail;
}

FramedPayload PayloadInFrame(std::string_view file) {
  FramedPayload framed;
  if (file.size() < kTrailerBytes || !file.ends_with(kFrameMagic)) {
    return framed;
  }
  const std::string_view trailer = file.substr(file.size() - kTrailerBytes);
  const std::uint64_t nameLength = GetNumber(trailer, kAtNameLength, 2);
  if (nameLength > file.size() - kTrailerBytes) {
    return framed;
  }
  const std::size_t nameAt = file.size() - kTrailerBytes - nameLength;
  if (Digest(file.substr(nameAt, nameLength + kAtFrameHash)) !=
      GetNumber(trailer, kAtFrameHash, 8)) {
    return framed;
  }
  // The digest holds, so what follows is what the packer wrote, unless it was made by hand.
  const std::uint64_t textOffset = GetNumber(trailer, kAtTextOffset, 8);
  const std::uint64_t textLength = GetNumber(trailer, kAtTextLength, 8);
  const std::uint64_t expectedLength = GetNumber(trailer, kAtExpectedLength, 4);
  const std::uint64_t expectedChecksum = GetNumber(trailer, kAtExpectedChecksum, 2);
  if (textOffset > nameAt || textLength != nameAt - textOffset || nameLength == 0 ||
      nameLength > kLongestFrameName ||
      expectedLength > static_cast<std::uint64_t>(kLargestPayload) || expectedChecksum > 255 ||
      (textLength > 0 && expectedLength == 0)) {
    return framed;
  }
  if (!IsFileNameAlone(file.substr(nameAt, nameLength))) {
    return framed;
  }
  const std::string_view text = file.substr(textOffset, textLength);
  if (Digest(text) != GetNumber(trailer, kAtTextHash, 8)) {
    framed.check = FrameCheck::kDamagedText;
    return framed;
  }
  framed.check = FrameCheck::kGood;
  framed.payload =
      Payload{text, static_cast<std::int32_t>(expectedLength),
              static_cast<std::int16_t>(expectedChecksum), file.substr(nameAt, nameLength)};
  return framed;
}

struct TextHasher::State {
  XXH3_state_t xxh3;
};

TextHasher::TextHasher() : state_(std::make_unique<State>()) {
  (void)XXH3_64bits_reset(&state_->xxh3);
}

TextHasher::~TextHasher() = default;

void TextHasher::Add(std::string_view piece) {
  (void)XXH3_64bits_update(&state_->xxh3, piece.data(), piece.size());
}

std::uint64_t TextHasher::Digest() const { return XXH3_64bits_digest(&state_->xxh3); }

}  // namespace tepimola::payload
