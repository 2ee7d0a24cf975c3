#include "services/stream_console.h"

#include <utility>

#include "services/write_all.h"

namespace tepimola::services {

namespace {

// Texts this long never fit, whatever the column: the screen's rule, kept for the stream.
constexpr std::size_t kAlwaysTooLong = 256;

}  // namespace

StreamConsole::StreamConsole(SystemCalls& system, int fd, GlyphTable glyphs, int width)
    : system_(system), fd_(fd), glyphs_(std::move(glyphs)), width_(width) {}

void StreamConsole::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  const bool tooLong = text.size() >= kAlwaysTooLong ||
                       static_cast<int>(text.size()) > width_ - column_ + 1;
  if (tooLong && column_ != 1) {
    LineEnd();
  }
  for (const char c : text) {
    Advance(static_cast<unsigned char>(c));
  }
  Send(text);
}

void StreamConsole::LineEnd() {
  column_ = 1;
  Send("\r\n");
}

void StreamConsole::WriteStream(std::string_view text) { Send(text); }

void StreamConsole::Advance(unsigned char code) {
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

void StreamConsole::Send(std::string_view text) {
  out_.clear();
  glyphs_.Translate(text, out_);
  // The console's writes are best effort: a closed or full standard output must not end the run.
  (void)WriteAll(system_, fd_, out_.data(), out_.size());
}

}  // namespace tepimola::services
