#pragma once

// The frame of a packed program checked on its own file seen a window at a time, so that a
// program of any size checks itself in a bounded room: the same checks, in the same order and
// with the same answer, as PayloadInFrameOnThreads over the whole file. The chunks of a window
// are checked side by side on several threads. Views are asked for by the calling thread
// alone; where the file offers ReadAt, each checking thread reads the chunks it takes into a
// buffer of its own instead, which costs the system far less than mapping their pages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payload/frame.h"
#include "payload/payload.h"

namespace tepimola::payload {

// The most bytes of the file a window holds: the check's room, and the decoding's. The longest
// chunk and the longest frame fit in one.
inline constexpr std::size_t kWindowBytes = std::size_t{16} << 20;
static_assert(kWindowBytes >= kLongestChunk && kWindowBytes >= kLongestFrame);

// The program's own file, a window at a time.
class FileWindows {
 public:
  virtual ~FileWindows() = default;
  virtual std::uint64_t Size() = 0;
  // Bytes [offset, offset + length) of the file, length at most kWindowBytes, readable until
  // the next View or Release; the one before is released. A refusal of the system ends the run
  // in the reader itself.
  virtual std::string_view View(std::uint64_t offset, std::size_t length) = 0;
  virtual void Release() = 0;
  // The view released and the file closed: nothing more is read.
  virtual void End() = 0;

  // Whether ReadAt may be called, from several threads at once.
  virtual bool ReadsAnywhere() { return false; }
  // Reads bytes [offset, offset + length) of the file into `into`: the bytes read, fewer where
  // the file ends first or the system refuses, `error` then set to the refusal's number (0 for
  // the end). Called from any thread; never ends the run itself.
  virtual std::size_t ReadAt(std::uint64_t /*offset*/, char* /*into*/, std::size_t /*length*/,
                             int& error) {
    error = 0;
    return 0;
  }
  // A refusal of ReadAt, reported on the calling thread: ends the run on a real system; where
  // it returns, the chunk counts as damaged.
  virtual void ReadRefused(int /*error*/) {}
};

// What the check found: where the text lies and what the frame says of it.
struct FrameInWindows {
  FrameCheck check = FrameCheck::kDamagedFrame;
  std::uint64_t textOffset = 0;
  std::uint64_t textLength = 0;
  std::int32_t expectedLength = 0;
  std::int16_t expectedChecksum = 0;
  std::string outputName;
  std::uint32_t chunkBytes = 0;
  std::uint64_t firstTextChunk = 0;        // the text's chunks follow the program's
  std::vector<std::uint64_t> textDigests;  // kept when asked for (keepTextDigests)
};

// Checks the frame at the end of `file`, then every chunk, a window at a time, on up to
// `threads` threads. With `keepTextDigests` the digests of the text's chunks are kept, for a
// reader that checks them again as it decodes (TextChunkIsWhole).
FrameInWindows CheckFrameInWindows(FileWindows& file, const LeftOutFields& leftOut,
                                   unsigned threads, bool keepTextDigests);

// Whether `bytes`, the whole of the text's chunk `chunk` (counted from the text's first),
// match the digest the check kept for it.
bool TextChunkIsWhole(const FrameInWindows& frame, std::size_t chunk, std::string_view bytes);

}  // namespace tepimola::payload
