#pragma once

// The console on a terminal that cannot be addressed (TERM=dumb, unknown, no cursor
// addressing, no answer to the position request): a teletype whose position is taken as
// column 1 of the window's bottom row, so every line end scrolls. The fit rule, the line end
// and the wrap at the last column are the screen's; column 1 is a carriage return.

#include <memory>
#include <string>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"
#include "services/console/terminal_session.h"

namespace tepimola::services {

class TeletypeConsole final : public ConsoleOut {
 public:
  TeletypeConsole(std::unique_ptr<TerminalSession> session, GlyphTable glyphs, int width);

  void Print(std::string_view text) override;
  void LineEnd() override;
  void MoveToColumn1() override;
  void WriteStream(std::string_view text) override;
  void Restore() override;

 private:
  void Send();

  std::unique_ptr<TerminalSession> session_;
  GlyphTable glyphs_;
  int width_;
  int column_ = 1;  // width + 1 while a wrap is pending
  std::string out_;
};

}  // namespace tepimola::services
