#pragma once

// The text of a packed program, read from its own file a window at a time after the check has
// passed (payload/frame_in_windows.h). The file is read twice, once checked and once decoded,
// so the second reading must see what the first checked: where no one can write the file
// while the run reads it (`held`), its windows are given as they are; elsewhere every chunk
// of the text a window holds is checked against its digest again just before it is decoded,
// and one that changed since ends the run with error 5 at the text's site.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "payload/frame_in_windows.h"
#include "payload/payload.h"

namespace tepimola::services {

class CarriedText final : public payload::TextWindows {
 public:
  // REQUIRES: frame.check is kGood; with `held` false, it kept the text's digests. With
  // `held`, `file` is viewed in windows that end at multiples of `windowBytes` (at most
  // kWindowBytes) from the text's start, so that a reader mapping ahead maps the same ones.
  CarriedText(payload::FileWindows& file, payload::FrameInWindows frame, bool held,
              std::size_t windowBytes = payload::kWindowBytes)
      : file_(file), frame_(std::move(frame)), held_(held), windowBytes_(windowBytes) {}

  std::uint64_t Length() override { return frame_.textLength; }
  std::string_view From(std::uint64_t offset) override;

  // The payload's constants and name, the text to be read from here.
  payload::Payload AsPayload();

 private:
  // The window from `offset` on with every chunk it touches checked again.
  std::string_view CheckedFrom(std::uint64_t offset);

  payload::FileWindows& file_;
  payload::FrameInWindows frame_;
  bool held_;
  std::size_t windowBytes_;
};

}  // namespace tepimola::services
