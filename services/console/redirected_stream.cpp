#include "services/console/redirected_stream.h"

#include <utility>

#include "services/console/fit_rule.h"
#include "services/system/standard_output.h"

namespace tepimola::services {

RedirectedStream::RedirectedStream(SystemCalls& system, int fd, GlyphTable glyphs, int width,
                                   std::size_t mostHeld)
    : system_(system), fd_(fd), glyphs_(std::move(glyphs)), width_(width), mostHeld_(mostHeld) {}

RedirectedStream::~RedirectedStream() { Flush(); }

void RedirectedStream::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  lastTranslated_.clear();
  glyphs_.Translate(text, lastTranslated_);
  lastMovesByWidth_ = text.find_first_of("\t\v\f") == std::string_view::npos;
  HoldLastPrint(text);
  // Anything new goes out at once, so a reader sees every step of progress.
  Flush();
}

void RedirectedStream::PrintAgain(std::string_view text) {
  if (text.empty()) {
    return;
  }
  // A redraw that shows nothing new waits for the next different print; its translation and
  // its width are those of the last print, so it costs a copy of its bytes.
  HoldLastPrint(text);
  if (held_.size() >= mostHeld_) {
    Flush();
  }
}

void RedirectedStream::HoldLastPrint(std::string_view text) {
  if (NeedsLineEndFirst(text.size(), column_, width_)) {
    column_ = 1;
    Hold("\r\n");
  }
  if (lastMovesByWidth_) {
    column_ += static_cast<int>(text.size());
  } else {
    for (const char c : text) {
      Advance(static_cast<unsigned char>(c));
    }
  }
  held_ += lastTranslated_;
}

void RedirectedStream::LineEnd() {
  column_ = 1;
  Hold("\r\n");
  Flush();
}

void RedirectedStream::WriteStream(std::string_view text) {
  Hold(text);
  Flush();
}

void RedirectedStream::Restore() { Flush(); }

void RedirectedStream::Advance(unsigned char code) {
  switch (code) {
    case 0x09:
      column_ = (column_ - 1) / 8 * 8 + 9;
      break;
    case 0x0B:
    case 0x0C:
      column_ = 1;
      break;
    default:
      ++column_;
  }
}

void RedirectedStream::Hold(std::string_view text) { glyphs_.Translate(text, held_); }

void RedirectedStream::Flush() {
  if (held_.empty()) {
    return;
  }
  // Best effort: a closed standard output must not end the run. A full one is waited for, so a
  // slow reader still gets every byte.
  WriteConsoleBytes(system_, fd_, held_);
  held_.clear();
}

}  // namespace tepimola::services
