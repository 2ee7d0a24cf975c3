#pragma once

// A file's payload text made on several threads: one reads the file in chunks of whole
// blocks, encoders turn chunks into text side by side, and one more hands the text to the sink
// in order, so the disk, the encoding and the reading overlap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace tepimola::tools {

struct EncodedFile {
  std::int64_t bytes = 0;        // of the file
  std::uint64_t textLength = 0;  // of its text
  int checksum = 0;              // of the text's symbols, 0 to 255
};

// Fills the span as far as the file goes (fewer bytes only at its end); may throw.
using ReadChunk = std::function<std::size_t(std::span<unsigned char>)>;
// Takes the next piece of text; called on one thread, in order; may throw.
using TakeText = std::function<void(std::string_view)>;

// Reads on the calling thread until a short chunk; an exception of any step stops every thread
// and is thrown again here. `encoders` is at most that many: as many as the system lets start;
// when it lets none start (or gives no memory for their chunks), all is done on the calling
// thread, with the same result.
EncodedFile EncodeInParallel(const ReadChunk& read, const TakeText& take, unsigned encoders);

}  // namespace tepimola::tools
