#pragma once

#include <cstddef>
#include <string_view>

#include "extract/extraction.h"
#include "extract/text_in_pieces.h"
#include "payload/payload.h"

namespace tepimola::extract {

// Decodes a payload text given a window at a time, each window from where the one before
// stopped: its whole lines as DecodeLines decodes a text, so a window costs nothing beside
// them, and a line longer than a window by the exact steps, as TextInPieces takes it. The same
// bytes, writes, states, redraws and faults as DecodeLines on the whole text.
// REQUIRES: as DecodeLines.
class TextInWindows {
 public:
  explicit TextInWindows(Extraction& run) : run_(run), pieces_(run) {}

  // Decodes what it can of `window`, the text from where the last call stopped; `last`: the
  // text ends with it. Returns the bytes it took: up to and with the window's last line feed,
  // all of it when it holds none or is the last.
  std::size_t Decode(std::string_view window, bool last);

 private:
  Extraction& run_;
  TextInPieces pieces_;
  bool inLine_ = false;  // a line longer than a window is being decoded by the exact steps
};

// Every window of `text` through TextInWindows, then the windows released.
void DecodeTextWindows(payload::TextWindows& text, Extraction& run);

}  // namespace tepimola::extract
