#pragma once

// The screen model's terminal made of terminfo strings: each operation's bytes are collected
// and go out in one write.

#include <string>
#include <string_view>

#include "services/console/glyph_table.h"
#include "services/console/screen_painter.h"
#include "services/system/posix/terminal/terminal_description.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

class TerminfoPainter final : public ScreenPainter {
 public:
  // REQUIRES: description has cursor addressing and a scroll region; height >= 2.
  TerminfoPainter(TerminalSession& session, const TerminalDescription& description,
                  GlyphTable glyphs, int height);

  void MoveCursor(int row, int column) override;
  void ShowGlyphs(std::string_view cp437) override;
  void ScrollWindow() override;
  void Bell() override { out_ += '\a'; }
  void Flush() override;

  // Bytes of the terminal's own, collected with the rest.
  void Append(std::string_view bytes) { out_ += bytes; }
  // The window is now this many rows. REQUIRES: height >= 2.
  void SetHeight(int height) { height_ = height; }

 private:
  TerminalSession& session_;
  const TerminalDescription& description_;
  GlyphTable glyphs_;
  int height_;
  std::string out_;
};

}  // namespace tepimola::services
