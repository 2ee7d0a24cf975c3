#pragma once

// The console on a terminal that cannot be addressed (TERM=dumb, unknown, no cursor
// addressing, no answer to the position request): a teletype that takes its position as column
// 1 of a fresh line, as it is after a shell's prompt and its line end; started in the middle of
// a line, the terminal's own wrapping would split the bar. The fit rule, the line end and the
// wrap at the last column are the screen's, and so is the move to column 1 after a print that
// went on below: back to the line it began on. It remembers what its lines show and sends only
// what changes: a redraw of the same cells sends nothing, one more cell on the last line sends
// that cell. A teletype cannot go back up: a cell that changes on a line above is shown by
// drawing those lines again from a fresh line. So the bytes sent are bounded by the bar and
// the cells added to it, whatever the number of redraws.

#include <string>
#include <string_view>
#include <vector>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

// How the terminal hides its cursor and shows it again; empty where the run leaves it as it is.
struct CursorBytes {
  std::string hide;
  std::string show;
};

class PlainTextMode final : public ConsoleOut {
 public:
  // With cursor bytes, the cursor is hidden from the first output on (`hidden`: it is already)
  // and shown again at the end, on a signal that ends the run and on a stop.
  PlainTextMode(TerminalSession& session, GlyphTable glyphs, int width, CursorBytes cursor = {},
                bool hidden = false);

  void Print(std::string_view text) override;
  void LineEnd() override;
  // Only where the next character goes: nothing is sent until one comes.
  void MoveToColumn1() override;
  void WriteStream(std::string_view text) override;
  // Sends what is still collected; the session is put back by its owner.
  void Restore() override;

  // What the line shows is no longer known (the terminal was handed to another program in
  // between, the cursor shown again): the next character starts from a carriage return and
  // sends the line again, the cursor hidden first.
  void ForgetLine();
  // The window is now `width` columns. Unless the line shown and the cursor fit in it as they
  // are, the terminal may have moved what it showed, so the next character starts a fresh line.
  void Resize(int width);

 private:
  // Nothing of what the lines show is known: the next character starts from a carriage return.
  void ForgetShown();
  // One cell at the model's line and column, sent only when the line does not show it already.
  void Cell(char cp437);
  // The next line, by the wrap of a print.
  void Wrap();
  // The teletype's cursor to the model's column on the last line, by a carriage return and
  // what the line shows before it.
  void Reach();
  // The lines drawn again from a fresh line, when a cell changed on one the teletype has left.
  void DrawAgain();
  void NewLine();
  void Send();
  bool OnLastLine() const { return line_ + 1 == lines_.size(); }

  TerminalSession& session_;
  GlyphTable glyphs_;
  int width_;
  CursorBytes cursor_;
  std::string restoreMidLine_;  // what a signal sends with the cursor mid-line: CR LF, shown
  bool hidden_ = false;         // the cursor is hidden now
  int column_ = 1;              // where the next character goes; width + 1 while a wrap is pending
  int reached_ = 1;             // where the teletype's cursor stands on the last line; 0: not known
  // What the lines show from column 1, code page 437: from the line the last wrapping print
  // began on to the one the teletype's cursor is on.
  std::vector<std::string> lines_{std::string()};
  std::size_t line_ = 0;       // the model's line among them
  std::size_t printLine_ = 0;  // the line the last print began on
  bool printWrapped_ = false;  // and whether it went on below
  bool drawAgain_ = false;     // a cell changed on a line the teletype has left
  bool freshLine_ = false;     // the next character starts a fresh line first
  std::string out_;
};

}  // namespace tepimola::services
