#pragma once

// The console on a terminal: the screen while the terminal addresses its cursor and its window
// holds the screen, plain text (PlainTextMode) otherwise. It owns the terminal session that both
// draw through, and carries the run across what happens to the terminal meanwhile: a stop and a
// continue take the terminal again, a window shrunk below the screen hands over to plain text.

#include <memory>
#include <optional>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"
#include "services/system/posix/terminal/plain_text_mode.h"
#include "services/system/posix/terminal/screen_mode.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

class TerminalConsole final : public ConsoleOut {
 public:
  // With a screen, that mode; without one, plain text `width` columns wide.
  TerminalConsole(std::unique_ptr<TerminalSession> session, std::unique_ptr<ScreenMode> screen,
                  GlyphTable glyphs, int width);
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  ~TerminalConsole() override;

  void Print(std::string_view text) override { Current().Print(text); }
  void LineEnd() override { Current().LineEnd(); }
  void MoveToColumn1() override { Current().MoveToColumn1(); }
  void WriteStream(std::string_view text) override { Current().WriteStream(text); }
  void SettleInput() override { session_->TakeOwedAnswers(); }
  void Restore() override;

  // The session, for the owner that made it.
  TerminalSession& Session() { return *session_; }

 private:
  // The mode that draws next, after whatever the terminal went through since the last draw.
  ConsoleOut& Current();

  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<ScreenMode> screen_;  // none once it gave way, or from the start
  GlyphTable glyphs_;
  std::optional<PlainTextMode> plainText_;
};

}  // namespace tepimola::services
