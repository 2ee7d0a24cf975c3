#pragma once

// The frame of a packed program (PACKED.md beside this file): the payload text and what is
// needed to trust it, appended behind the program that reads it. Written by the packer, read
// by the program at its start; knows nothing of the operating system.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "payload/payload.h"

namespace tepimola::payload {

// The fixed part at the very end of the file, behind the output name.
inline constexpr std::size_t kTrailerBytes = 48;
// The last eight bytes of every packed program; the 1 is the frame's version.
inline constexpr std::string_view kFrameMagic = "TPMLPAK1";
// The longest output name a frame carries: the longest path the system opens.
inline constexpr std::size_t kLongestFrameName = 4096;
// The largest byte count the program's 32-bit signed counter holds: 2 GiB - 1.
inline constexpr std::int64_t kLargestPayload = 2147483647;

struct FrameFields {
  std::uint64_t textOffset = 0;  // where the text starts: the length of the program before it
  std::uint64_t textLength = 0;
  std::int32_t expectedLength = 0;
  std::int16_t expectedChecksum = 0;
  std::string_view outputName;
  std::uint64_t textHash = 0;  // TextHasher's digest of the text
};

// The bytes that follow the text: the output name, then the trailer.
std::string FrameTail(const FrameFields& fields);

enum class FrameCheck {
  kGood,
  kDamagedFrame,  // no trailer at the end (a file cut short), or its fields do not hold
  kDamagedText,   // the trailer holds, the text does not match its digest
};

struct FramedPayload {
  FrameCheck check = FrameCheck::kDamagedFrame;
  Payload payload{};  // set when the check is good; its views point into the file
};

// Finds and checks the frame at the end of a whole program file: the trailer's magic and
// digest, lengths that add up to the file's size, constants in their ranges, the text's digest.
FramedPayload PayloadInFrame(std::string_view file);

// A 64-bit digest of a text given in pieces (XXH3); the same text gives the same digest
// however it is cut.
class TextHasher {
 public:
  TextHasher();
  TextHasher(const TextHasher&) = delete;
  TextHasher& operator=(const TextHasher&) = delete;
  ~TextHasher();

  void Add(std::string_view piece);
  std::uint64_t Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tepimola::payload
