#pragma once

// The console on a terminal: the screen while the terminal addresses its cursor and its window
// holds the screen, plain text (PlainTextMode) otherwise. It owns the terminal session that both
// draw through, and carries the run across what happens to the terminal meanwhile. The screen
// belongs to the foreground: in the background nothing is drawn while the run goes on; back in
// the foreground after a stop or a time in the background, the run takes the settings again and
// goes on in plain text from the line the shell left the cursor on, since the screen it drew on
// has since been written by others. A window that grows keeps the screen, laid out anew at its
// size; one shrunk below the screen hands over to plain text, which follows every later change of
// the window's width.

#include <memory>
#include <optional>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/terminal/plain_text_mode.h"
#include "services/system/posix/terminal/screen_mode.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

class TerminalConsole final : public ConsoleOut {
 public:
  // With a screen, that mode; without one, plain text `width` columns wide.
  TerminalConsole(SystemCalls& system, std::unique_ptr<TerminalSession> session,
                  std::unique_ptr<ScreenMode> screen, GlyphTable glyphs, int width);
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
  // Whether the run is back in the foreground after a time away; looked at now and then only,
  // since every redraw asks for the mode.
  bool Returned();
  // Plain text from now on; after the screen gave way, with the cursor still hidden.
  void ToPlainText(int width, bool fromScreen);

  SystemCalls& system_;
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<ScreenMode> screen_;  // none once it gave way, or from the start
  GlyphTable glyphs_;
  std::optional<PlainTextMode> plainText_;
  int width_;
  bool away_ = false;  // stopped or in the background since the last draw that reached the screen
  long nextLook_ = 0;  // when the foreground is looked at again while away
};

}  // namespace tepimola::services
