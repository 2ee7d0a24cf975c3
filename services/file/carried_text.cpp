#include "services/file/carried_text.h"

#include <algorithm>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::services {

namespace {

[[noreturn]] void FailChangedSinceTheCheck() { Fail(kIllegalFunctionCall, sites::kCarriedText); }

}  // namespace

payload::Payload CarriedText::AsPayload() {
  payload::Payload payload{{}, frame_.expectedLength, frame_.expectedChecksum, frame_.outputName};
  payload.windows = this;
  return payload;
}

std::string_view CarriedText::From(std::uint64_t offset) {
  const std::uint64_t length = frame_.textLength;
  if (offset >= length) {
    file_.End();
    return {};
  }
  if (!held_) {
    return CheckedFrom(offset);
  }
  const std::uint64_t end =
      std::min<std::uint64_t>((offset / windowBytes_ + 1) * windowBytes_, length);
  return file_.View(frame_.textOffset + offset, static_cast<std::size_t>(end - offset));
}

std::string_view CarriedText::CheckedFrom(std::uint64_t offset) {
  const std::uint64_t length = frame_.textLength;
  const std::uint64_t chunkBytes = frame_.chunkBytes;
  const std::uint64_t chunk = offset / chunkBytes;
  const std::uint64_t chunkAt = chunk * chunkBytes;
  // Whole chunks from the one `offset` lies in, each checked in the window that is decoded.
  const std::uint64_t chunks = payload::kWindowBytes / chunkBytes;
  const std::uint64_t end = std::min(chunkAt + chunks * chunkBytes, length);
  const std::string_view window =
      file_.View(frame_.textOffset + chunkAt, static_cast<std::size_t>(end - chunkAt));
  for (std::uint64_t at = 0, index = chunk; at < window.size(); at += chunkBytes, ++index) {
    const std::string_view bytes =
        window.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(chunkBytes));
    if (!payload::TextChunkIsWhole(frame_, static_cast<std::size_t>(index), bytes)) {
      FailChangedSinceTheCheck();
    }
  }
  return window.substr(static_cast<std::size_t>(offset - chunkAt));
}

}  // namespace tepimola::services
