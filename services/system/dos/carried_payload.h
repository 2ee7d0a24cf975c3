#pragma once

// The payload of a packed DOS program: the text and frame the packer appended behind the
// program's image (payload/PACKED.md). DOS loads the image alone; the program finds the rest
// in its own file, which DOS 3.0 and later name behind the environment, and reads it in pieces
// through int 21h, first to check it all and then to decode it: a payload may be as large as a
// file of DOS's file systems, far more than the program's one segment holds.

#include <cstdint>
#include <string_view>

#include "payload/frame_in_pieces.h"
#include "payload/payload.h"

namespace tepimola::services {
class SystemCalls;
}  // namespace tepimola::services

namespace tepimola::services::dos {

// The program's own file, open for reading; a refusal of DOS ends the run with its number.
class OwnFile final : public payload::FileInPieces {
 public:
  void Open(SystemCalls& system);
  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> into) override;

 private:
  SystemCalls* system_ = nullptr;
  std::uint16_t handle_ = 0;
  std::uint32_t size_ = 0;
  std::uint32_t position_ = 0;
};

class CarriedPayload {
 public:
  // The file is opened and its frame and text checked, or the run ends: with 76 where DOS
  // names no program file (DOS 2), with 5 for a program cut short or damaged. The payload's
  // text is left empty: NextTextPiece reads it.
  payload::Payload Load(SystemCalls& system);
  // The next piece of the text, empty after its end; the piece holds until the next call. A
  // file shorter now than when it was checked ends the run with 5.
  std::string_view NextTextPiece();

 private:
  OwnFile file_;
  std::uint64_t textOffset_ = 0;
  std::uint64_t textLength_ = 0;
  std::uint64_t done_ = 0;
};

}  // namespace tepimola::services::dos
