#include "services/system/dos/carried_payload.h"

#include <algorithm>
#include <array>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/frame_damage.h"
#include "services/system/dos/error_mapping.h"
#include "services/system/dos/system_calls.h"

namespace tepimola::services::dos {

namespace {

// The pieces the file is read in: large enough that DOS's calls cost little beside the digest
// and the decoding, small enough for the segment (whose room it takes to the last few hundred
// bytes, beside the memory reserve and the stack).
std::array<char, 2048> piece;
// The output name, read from the frame: the longest name DOS resolves, and its end.
std::array<char, 130> outputName;

[[noreturn]] void FailRead(SystemCalls& system, const SystemCalls::Reply& reply, CodeSite site) {
  Fail(ErrorNumberFor(DosStep::kRead, RefusalCode(system, reply)), site);
}

}  // namespace

void OwnFile::Open(SystemCalls& system) {
  system_ = &system;
  // DOS 2 does not name the program's file anywhere: there is no way to its payload.
  const char* const path = system.ProgramPath();
  if (path == nullptr) {
    Fail(kPathNotFound, sites::kCarriedOpen);
  }
  const SystemCalls::Reply opened = system.OpenForReading(path);
  if (opened.refused) {
    Fail(ErrorNumberFor(DosStep::kOpen, RefusalCode(system, opened)), sites::kCarriedOpen);
  }
  handle_ = static_cast<std::uint16_t>(opened.value);
  const SystemCalls::Reply end = system.SeekToEnd(handle_);
  if (end.refused) {
    FailRead(system, end, sites::kCarriedStatus);
  }
  size_ = end.value;
  position_ = size_;
}

std::size_t OwnFile::ReadAt(std::uint64_t offset, std::span<char> into) {
  if (offset >= size_) {
    return 0;
  }
  if (offset != position_) {
    const SystemCalls::Reply moved = system_->SeekTo(handle_, static_cast<std::uint32_t>(offset));
    if (moved.refused) {
      FailRead(*system_, moved, sites::kCarriedRead);
    }
    position_ = static_cast<std::uint32_t>(offset);
  }
  const auto count = static_cast<std::uint16_t>(
      std::min<std::uint64_t>({into.size(), size_ - offset, std::uint64_t{0xFFFF}}));
  const SystemCalls::Reply read = system_->Read(handle_, into.data(), count);
  if (read.refused) {
    FailRead(*system_, read, sites::kCarriedRead);
  }
  position_ += read.value;
  return read.value;
}

payload::Payload CarriedPayload::Load(SystemCalls& system) {
  file_.Open(system);
  const payload::FrameOfFile frame = payload::FrameInPieces(file_, piece, outputName);
  if (frame.check != payload::FrameCheck::kGood) {
    FailOnDamagedFrame(frame.check);
  }
  // A name longer than DOS resolves is refused as the output file would refuse it.
  if (frame.nameLength > outputName.size()) {
    Fail(kBadFileName, sites::kOpenName);
  }
  textOffset_ = frame.textOffset;
  textLength_ = frame.textLength;
  return frame.payload;
}

std::string_view CarriedPayload::NextTextPiece() {
  if (done_ == textLength_) {
    return {};
  }
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), textLength_ - done_));
  const std::size_t got = file_.ReadAt(textOffset_ + done_, std::span(piece).first(want));
  // The file was checked whole; shorter now, it changed since.
  if (got == 0) {
    Fail(kIllegalFunctionCall, sites::kCarriedText);
  }
  done_ += got;
  return {piece.data(), got};
}

}  // namespace tepimola::services::dos
