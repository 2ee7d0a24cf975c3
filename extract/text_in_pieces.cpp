/*
 * Decodes symbols as pieces arrive and redraws the bar at each line feed, with one flag carrying
 * an unfinished line from call to call.
 */
#include "extract/text_in_pieces.h"

#include "extract/decode_line.h"
#include "extract/progress_bar.h"

namespace tepimola::extract {

void TextInPieces::Decode(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      DecodeSymbolsExact(piece, run_);
      inLine_ = true;
      return;
    }
    DecodeSymbolsExact(piece.substr(0, end), run_);
    RedrawProgressBar(run_);
    // A piece that stops right at its line feed leaves nothing for End to redraw.
    inLine_ = false;
    piece.remove_prefix(end + 1);
  }
}

void TextInPieces::End() {
  if (inLine_) {
    RedrawProgressBar(run_);
    inLine_ = false;
  }
}

}  // namespace tepimola::extract
