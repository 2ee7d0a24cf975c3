#pragma once

// The console on a terminal that cannot be addressed (TERM=dumb, unknown, no cursor
// addressing, no answer to the position request): a teletype that takes its position as column
// 1 of a fresh line, as it is after a shell's prompt and its line end; started in the middle of
// a line, the terminal's own wrapping would split the bar. The fit rule, the line end and the
// wrap at the last column are the screen's. It remembers what the current line shows and sends
// only what changes: a redraw of the same cells sends nothing, one more cell sends that cell,
// so the bytes sent are bounded by the bar, whatever the number of redraws.

#include <string>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

class PlainTextMode final : public ConsoleOut {
 public:
  PlainTextMode(TerminalSession& session, GlyphTable glyphs, int width);

  void Print(std::string_view text) override;
  void LineEnd() override;
  // Only where the next character goes: nothing is sent until one comes.
  void MoveToColumn1() override;
  void WriteStream(std::string_view text) override;
  // Sends what is still collected; the session is put back by its owner.
  void Restore() override;

  // What the line shows is no longer known (the terminal was handed to another program in
  // between): the next character starts from a carriage return and sends the line again.
  void ForgetLine();

 private:
  // One cell at the model's column, sent only when the line does not show it already.
  void Cell(char cp437);
  // The terminal's cursor to the model's column on the current line, by a carriage return and
  // what the line shows before it.
  void Reach();
  void NewLine();
  void Send();

  TerminalSession& session_;
  GlyphTable glyphs_;
  int width_;
  int column_ = 1;     // where the next character goes; width + 1 while a wrap is pending
  int reached_ = 1;    // where the terminal's cursor stands on the line
  std::string shown_;  // what the line shows from column 1, code page 437
  std::string out_;
};

}  // namespace tepimola::services
