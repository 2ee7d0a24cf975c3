#pragma once

// The terminal taken over for the run: typed keys are not echoed, Ctrl-C, Ctrl-\ and Ctrl-Z
// are plain keys, SIGINT is ignored, and SIGTERM, SIGHUP and SIGQUIT put the terminal back
// before they end the process. SIGTSTP puts it back before the process stops; once continued in
// the foreground, the settings are taken again and the console is told so. A window change is
// noted for the console. End() puts everything back as found; typed-ahead keys stay.

#include <signal.h>
#include <termios.h>

#include <optional>
#include <string_view>

#include "services/system/posix/system_calls.h"
#include "services/system/posix/terminal/cursor_position_report.h"

namespace tepimola::services {

class TerminalSession {
 public:
  // The terminal on outFd, reached for its settings and answers through the controlling
  // terminal. Only one session may exist at a time.
  TerminalSession(SystemCalls& system, int outFd);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // The cursor position from the terminal, when outFd is the controlling terminal, this process
  // is in its foreground group (a background job asking would be stopped) and no typed key is
  // waiting to be read (the answers would be read with it). Keys typed while the answers come
  // are put back into the terminal's input where the system allows. An answer that does not
  // come in time is still owed: see TakeOwedAnswers.
  std::optional<CursorPosition> AskCursorPosition(std::string_view positionRequest);
  // Waits, up to a bound, for answers the terminal still owes and drops them, so that neither the
  // shell nor a key read after this gets them; keys typed meanwhile are put back.
  void TakeOwedAnswers();

  // Bytes to outFd, written whole before an ending or stopping signal is let through.
  void Send(std::string_view bytes);
  // What an ending or stopping signal writes to outFd before the settings go back.
  // REQUIRES: bytes.size() <= kMaxRestoreBytes.
  void SetRestoreBytes(std::string_view bytes);
  static constexpr std::size_t kMaxRestoreBytes = 480;

  // Whether the process was continued after a stop since the last call: the terminal was in
  // other hands and shows what they left.
  bool TakeContinued();
  // Whether the window changed size since the last call.
  bool TakeResized();
  // The window's size now, when the terminal reports one.
  std::optional<struct winsize> WindowSize();

  // Settings and signal actions as found, without discarding typed-ahead keys. Once only.
  void End();

 private:
  // SIGINT ignored, the ending and stopping signals to the handlers that hand the terminal back.
  void InstallSignalActions();
  // Gives the bytes back to the terminal's input, as if typed again.
  void PutBack(std::string_view typed);

  SystemCalls& system_;
  int outFd_;
  int ttyFd_ = -1;
  bool askable_ = false;
  bool haveSettings_ = false;
  bool ended_ = false;
  long owedUntil_ = 0;  // answers are owed until then (monotonic milliseconds); 0: none
  struct termios found_ = {};
  struct termios run_ = {};
  static constexpr int kHandled = 6;  // SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH
  struct sigaction foundInterrupt_ = {};
  struct sigaction foundHandled_[kHandled] = {};
  bool interruptSet_ = false;  // which actions this session changed
  bool handledSet_[kHandled] = {};
  sigset_t held_ = {};  // the signals a write to the terminal holds back
};

}  // namespace tepimola::services
