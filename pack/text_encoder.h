#pragma once

// The payload text of a file (payload/FORMAT.md), encoded as fast as memory moves: a group at
// a time through tables, a line of kPackedLineWidth symbols at a time. Gives the same text as
// EncodeSymbols and SplitIntoLines(..., kPackedLineWidth) (pack/payload_encoder.h) however the
// file is cut.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tepimola::tools {

class TextEncoder {
 public:
  // A line of whole groups: a block of bytes that always gives the same layout.
  static constexpr std::size_t kBlockBytes = 52428;
  static constexpr std::size_t kBlockText = 65536;  // 65,535 symbols and a line end

  // The most text Add or Finish write for `bytes` bytes, room to spare included.
  static constexpr std::size_t MostTextFor(std::size_t bytes) {
    return (bytes / kBlockBytes + 2) * kBlockText + 8;
  }

  // Encodes the next bytes of the file into `text`, which has room for MostTextFor(bytes.size());
  // returns how many bytes of text it wrote. Bytes of an unfinished block wait for the next call.
  std::size_t Add(std::span<const unsigned char> bytes, char* text);
  // Writes the text of the bytes still waiting, with the last line's end: the text is then
  // complete. `text` has room for MostTextFor(kBlockBytes).
  std::size_t Finish(char* text);

  // The checksum of all the symbols so far (0 to 255), as the program adds it up.
  int Checksum() const { return static_cast<int>(valueSum_ & 255); }

 private:
  // On the heap: a block is too large for a thread's stack under a small limit.
  std::vector<unsigned char> waiting_ = std::vector<unsigned char>(kBlockBytes);
  std::size_t waitingCount_ = 0;
  std::uint64_t valueSum_ = 0;
};

}  // namespace tepimola::tools
