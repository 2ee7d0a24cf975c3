#pragma once

// The console as a byte stream on standard output: the mode for a redirected standard output.
// It keeps a stream column of its own, so the fit rule works without a screen.

#include <string>
#include <string_view>

#include "services/console_out.h"
#include "services/glyph_table.h"
#include "services/system_calls.h"

namespace tepimola::services {

class StreamConsole final : public ConsoleOut {
 public:
  // The stream column counts against a line of `width` columns; every byte is sent through
  // `glyphs` (the raw table keeps the bytes as they are).
  StreamConsole(SystemCalls& system, int fd, GlyphTable glyphs, int width = 80);

  void Print(std::string_view text) override;
  void LineEnd() override;
  // Leaves the stream column alone: a stream has no cursor to move.
  void MoveToColumn1() override {}
  void WriteStream(std::string_view text) override;
  void Restore() override {}

  int StreamColumn() const { return column_; }

 private:
  void Send(std::string_view text);
  void Advance(unsigned char code);

  SystemCalls& system_;
  int fd_;
  GlyphTable glyphs_;
  int width_;
  int column_ = 1;
  std::string out_;  // reused for each write, so a print costs one system call
};

}  // namespace tepimola::services
