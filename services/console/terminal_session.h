#pragma once

// The terminal taken over for the run: typed keys are not echoed, Ctrl-C, Ctrl-\ and Ctrl-Z
// are plain keys, SIGINT is ignored, and SIGTERM, SIGHUP and SIGQUIT put the terminal back
// before they end the process. End() puts everything back as found; typed-ahead keys stay.

#include <signal.h>
#include <termios.h>

#include <optional>
#include <string_view>

#include "services/console/cursor_position_report.h"
#include "services/system/system_calls.h"

namespace tepimola::services {

class TerminalSession {
 public:
  // The terminal on outFd, reached for its settings and answers through the controlling
  // terminal. Only one session may exist at a time.
  TerminalSession(SystemCalls& system, int outFd);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // The cursor position from the terminal, when outFd is the controlling terminal and this
  // process is in its foreground group (a background job asking would be stopped).
  std::optional<CursorPosition> AskCursorPosition(std::string_view positionRequest);

  // Bytes to outFd, written whole before an ending signal is let through.
  void Send(std::string_view bytes);
  // What an ending signal writes to outFd before the settings go back.
  // REQUIRES: bytes.size() <= kMaxRestoreBytes.
  void SetRestoreBytes(std::string_view bytes);
  static constexpr std::size_t kMaxRestoreBytes = 480;

  // Settings and signal actions as found, without discarding typed-ahead keys. Once only.
  void End();

 private:
  // SIGINT ignored, the ending signals to the handler that hands the terminal back.
  void InstallSignalActions();

  SystemCalls& system_;
  int outFd_;
  int ttyFd_ = -1;
  bool askable_ = false;
  bool haveSettings_ = false;
  bool ended_ = false;
  struct termios found_ = {};
  struct termios run_ = {};
  struct sigaction foundInterrupt_ = {};
  struct sigaction foundEnding_[3] = {};
  bool interruptSet_ = false;  // which actions this session changed
  bool endingSet_[3] = {};
  sigset_t ending_ = {};
};

}  // namespace tepimola::services
