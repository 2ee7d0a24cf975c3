#pragma once

#include <string_view>

#include "extract/extraction.h"

namespace tepimola::extract {

// Decodes a payload text that is given in pieces, cut anywhere, as it is read (a text too large
// to hold at once): the same bytes, writes, states, redraws and faults as DecodeLineExact on
// each of the lines payload::ForEachLine finds in the whole text.
// REQUIRES: the output file is open and state.expectedLength is set (BeginExtraction).
class TextInPieces {
 public:
  explicit TextInPieces(Extraction& run) : run_(run) {}

  void Decode(std::string_view piece);
  // The text ends here: a last line without its '\n' is redrawn for as any other.
  void End();

 private:
  Extraction& run_;
  bool inLine_ = false;  // symbols of a line have been decoded, and its end not yet
};

}  // namespace tepimola::extract
