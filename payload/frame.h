#pragma once

// The frame of a packed program (PACKED.md beside this file): the payload text and what is
// needed to trust the whole program, appended behind the program that reads it. Written by the
// packer, read by the program at its start; knows nothing of the operating system.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "payload/payload.h"

namespace tepimola::payload {

// The fixed part at the very end of the file, behind the digests of the chunks.
inline constexpr std::size_t kTrailerBytes = 64;
// The last eight bytes of every packed program: the stem, then the frame's version.
inline constexpr std::string_view kFrameMagicStem = "TPMLPAK";
inline constexpr std::string_view kFrameMagic = "TPMLPAK2";
// A whole packed program is a multiple of this many bytes long, so that a signer appends its
// certificate table right behind the frame, with no padding of its own in between.
inline constexpr std::size_t kFrameAlignment = 8;
// The chunks the program and its text are cut into, each with a digest of its own, so that
// they can be checked side by side. The packer's choice; a reader takes any size from 1 on.
inline constexpr std::uint32_t kChunkBytes = std::uint32_t{1} << 20;
// The longest chunk and the longest frame (its digested part: the name, the padding, the
// digests and the trailer) a reader takes, so that each fits in one window of a reader that
// sees its file a window at a time. The packer's are far below: chunks of 1 MiB, and a frame
// of about 25 KB for the largest file.
inline constexpr std::uint32_t kLongestChunk = std::uint32_t{16} << 20;
inline constexpr std::uint64_t kLongestFrame = std::uint64_t{16} << 20;
// The longest output name a frame carries: the longest path the system opens.
inline constexpr std::size_t kLongestFrameName = 4096;
// The largest byte count the program's 32-bit signed counter holds: 2 GiB - 1.
inline constexpr std::int64_t kLargestPayload = 2147483647;

// Bytes of the program that its digests leave out: fields that a signer of the program
// rewrites (on Windows the image's checksum field and its security directory entry). A field
// of no bytes is none.
struct LeftOutField {
  std::uint32_t at = 0;
  std::uint32_t bytes = 0;
  bool operator==(const LeftOutField&) const = default;
};
using LeftOutFields = std::array<LeftOutField, 2>;

struct FrameFields {
  std::uint64_t textOffset = 0;  // where the text starts: the length of the program before it
  std::uint64_t textLength = 0;
  std::int32_t expectedLength = 0;
  std::int16_t expectedChecksum = 0;
  std::string_view outputName;
  std::uint32_t chunkBytes = kChunkBytes;
  LeftOutFields leftOut{};  // in the order of their offsets, within the program
  // ChunkDigests' digests of the program, then of the text.
  std::vector<std::uint64_t> chunkDigests;
};

// The digests of the chunks of a program and its text, given in pieces as they are written:
// the program first, then EndPart, then the text, then EndPart again. Chunks are 1 byte long
// at least.
class ChunkDigests {
 public:
  ChunkDigests(std::uint32_t chunkBytes, const LeftOutFields& leftOut);
  ChunkDigests(const ChunkDigests&) = delete;
  ChunkDigests& operator=(const ChunkDigests&) = delete;
  ~ChunkDigests();

  void Add(std::string_view piece);
  // The part given so far ends here, and with it its last chunk.
  void EndPart();
  std::vector<std::uint64_t> Digests() const { return digests_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint32_t chunkBytes_;
  LeftOutFields leftOut_;
  std::uint64_t position_ = 0;  // in the whole file
  std::uint64_t inChunk_ = 0;
  std::vector<std::uint64_t> digests_;
};

// The bytes that follow the text: the output name, the padding, the chunks' digests, then the
// trailer. The padding makes a whole program that ends with them a multiple of kFrameAlignment.
std::string FrameTail(const FrameFields& fields);

enum class FrameCheck {
  kGood,
  kDamagedFrame,    // no trailer at the end (a file cut short), or its fields do not hold
  kOtherVersion,    // the trailer is of a frame this program does not read
  kDamagedProgram,  // the frame holds, a chunk of the program does not match its digest
  kDamagedText,     // the frame holds, a chunk of the text does not match its digest
};

// A frame found at the end of a file and trusted by its own digest; its chunks are still to be
// checked, one at a time (ChunkIsWhole), in any order and on any thread.
struct FoundFrame {
  FrameCheck check = FrameCheck::kDamagedFrame;  // kGood: the frame holds
  Payload payload{};                             // its views point into the file
  std::string_view file;
  std::uint64_t programBytes = 0;
  std::uint64_t textBytes = 0;
  std::uint32_t chunkBytes = 0;
  std::size_t chunks = 0;
  std::string_view digests;  // 8 bytes for each chunk
  LeftOutFields leftOut{};
};

// Finds and checks the frame at the end of a whole program file: the trailer's magic and
// version, the frame's digest, lengths that add up to the file's size, constants in their
// ranges, and fields left out that are exactly `leftOut`, the ones this system's signer writes.
FoundFrame FindFrame(std::string_view file, const LeftOutFields& leftOut = {});

// The digest of a chunk's bytes, which start at `at` in the file, without the fields left out.
std::uint64_t DigestOfChunk(std::string_view bytes, std::uint64_t at, const LeftOutFields& leftOut);

// Whether a chunk, 0 to frame.chunks - 1, matches its digest.
bool ChunkIsWhole(const FoundFrame& frame, std::size_t chunk);

// What a chunk that is not whole damaged: the program or its text.
FrameCheck DamageOfChunk(const FoundFrame& frame, std::size_t chunk);

// Where a chunk starts in the file.
std::uint64_t ChunkStart(const FoundFrame& frame, std::size_t chunk);

struct FramedPayload {
  FrameCheck check = FrameCheck::kDamagedFrame;
  Payload payload{};  // set when the check is good; its views point into the file
};

// FindFrame, then every chunk in order on the calling thread.
FramedPayload PayloadInFrame(std::string_view file, const LeftOutFields& leftOut = {});

}  // namespace tepimola::payload
