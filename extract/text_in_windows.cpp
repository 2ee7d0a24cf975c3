#include "extract/text_in_windows.h"

#include "extract/decode_lines.h"

namespace tepimola::extract {

std::size_t TextInWindows::Decode(std::string_view window, bool last) {
  if (inLine_) {
    const std::size_t end = window.find('\n');
    const std::size_t taken = end == std::string_view::npos ? window.size() : end + 1;
    pieces_.Decode(window.substr(0, taken));
    inLine_ = end == std::string_view::npos;
    if (inLine_ && last) {
      pieces_.End();
      inLine_ = false;
    }
    return taken;
  }
  if (last) {
    DecodeLines(window, run_);
    return window.size();
  }
  const std::size_t end = window.rfind('\n');
  if (end == std::string_view::npos) {
    pieces_.Decode(window);
    inLine_ = true;
    return window.size();
  }
  DecodeLines(window.substr(0, end + 1), run_);
  return end + 1;
}

void DecodeTextWindows(payload::TextWindows& text, Extraction& run) {
  TextInWindows decoder(run);
  const std::uint64_t length = text.Length();
  for (std::uint64_t at = 0; at < length;) {
    const std::string_view window = text.From(at);
    at += decoder.Decode(window, at + window.size() >= length);
  }
  (void)text.From(length);
}

}  // namespace tepimola::extract
