#pragma once

// The frame of a packed program checked on a file read in pieces (a program that cannot hold
// its own file at once, nor map it): the same checks, in the same order, as PayloadInFrame on
// the whole file with no fields left out, its chunks one after the other with one running
// digest. Knows nothing of the operating system; needs no heap.

#include <cstddef>
#include <cstdint>
#include <span>

#include "payload/frame.h"
#include "payload/payload.h"

namespace tepimola::payload {

// The program's own file, as the check reads it.
class FileInPieces {
 public:
  virtual ~FileInPieces() = default;
  virtual std::uint64_t Size() = 0;
  // Up to into.size() bytes from `offset` on; fewer only at the end of the file. A refusal of
  // the system ends the run in the reader itself.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<char> into) = 0;
};

struct FrameOfFile {
  FrameCheck check = FrameCheck::kDamagedFrame;
  // Set when the check is good: the constants, and the output name in the caller's room (empty
  // when it is longer than the room: nameLength says how long). The text stays in the file.
  Payload payload{};
  std::size_t nameLength = 0;
  std::uint64_t textOffset = 0;
  std::uint64_t textLength = 0;
};

// Checks the frame at the end of `file`, then every chunk of the program and its text, reading
// them through `buffer` (any size from 1 byte on; a few KB make it fast). Not reentrant: the
// digest's state is the function's own.
FrameOfFile FrameInPieces(FileInPieces& file, std::span<char> buffer, std::span<char> nameRoom);

}  // namespace tepimola::payload
