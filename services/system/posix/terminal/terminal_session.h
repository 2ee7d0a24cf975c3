#pragma once

// The terminal taken over for the run: typed keys are not echoed, Ctrl-C, Ctrl-\ and Ctrl-Z
// are plain keys, SIGINT is ignored, and every signal whose default action ends the process
// (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGABRT, SIGSEGV, the real-time ones, ...) puts
// the terminal back before it ends the process by the same signal. SIGTSTP puts it back before
// the process stops; once continued in the foreground, the settings are taken again and the
// console is told so. A window change is noted for the console. The terminal belongs to the
// foreground: in the background no setting is changed and nothing is sent. End() puts
// everything back as found; typed-ahead keys stay.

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
  // terminal (/dev/tty; where there is none, outFd itself when it is the controlling terminal).
  // Only one session may exist at a time.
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

  // Bytes to outFd, in the foreground only (false: dropped, the run is in the background).
  // Ending and stopping signals are held back while bytes are written, and let through while
  // the terminal takes none (output stopped by Ctrl-S); a stop in that wait gives up the rest.
  bool Send(std::string_view bytes);
  // What an ending or stopping signal writes to outFd before the settings go back, once
  // something was sent.
  // REQUIRES: bytes.size() <= kMaxRestoreBytes.
  void SetRestoreBytes(std::string_view bytes);
  static constexpr std::size_t kMaxRestoreBytes = 480;

  // Whether Send dropped bytes since the last call: the run was found in the background.
  bool TakeDropped();
  // Whether the process is in the foreground of its controlling terminal (always, without one).
  bool InForeground();
  // Whether the process was continued after a stop since the last call: the terminal was in
  // other hands and shows what they left.
  bool TakeContinued();
  // Back in the foreground: the run's settings taken again (read first, when the run started
  // in the background and never had them).
  void TakeTerminalAgain();
  // Whether the window changed size since the last call.
  bool TakeResized();
  // The window's size now, when the terminal reports one (0 x 0 is none).
  std::optional<struct winsize> WindowSize();

  // The settings a continue in the foreground takes again while the key prompt reads its key
  // (nullptr: the run's own again). Does nothing without a session.
  static void ContinueWith(const struct termios* settings);

  // How the terminal marks a paste (bracketed paste): the mode on and off, and the marks a paste
  // comes between. Each at most kMaxPasteMark bytes; empty where the terminal has none.
  void SetPasteMarks(std::string_view on, std::string_view off, std::string_view start,
                     std::string_view end);
  static constexpr std::size_t kMaxPasteMark = 16;
  // For the key prompt: the terminal asked to mark pastes, or no longer (off even while Ctrl-S
  // holds the output). While the mode is on, an ending or stopping signal turns it off with
  // the bytes it hands back, and a continue at the prompt on again. Does nothing without a
  // session or marks, or in the background.
  static void MarkPastes(bool on);
  // The marks a paste comes between while MarkPastes is on; empty without them.
  static std::string_view PasteStart();
  static std::string_view PasteEnd();

  // Settings and signal actions as found, without discarding typed-ahead keys. Once only.
  void End();

 private:
  // SIGINT ignored, the ending and stopping signals to the handlers that hand the terminal back.
  void InstallSignalActions();
  // Gives the bytes back to the terminal's input, as if typed again.
  void PutBack(std::string_view typed);
  // The settings the run keeps while it holds the terminal, made from those found.
  void MakeRunSettings();
  // The bytes whole to the terminal, waiting for room with the signal mask `waitMask` (or with
  // the mask as it is); false when the terminal refused them or a stop came in between.
  bool WriteAll(std::string_view bytes, const sigset_t* waitMask = nullptr);

  SystemCalls& system_;
  int outFd_;
  int ttyFd_ = -1;
  int writeFd_ = -1;  // outFd's terminal opened anew, not blocking; outFd itself when it cannot be
  bool askable_ = false;
  bool haveSettings_ = false;  // found_ holds what the terminal had
  bool ended_ = false;
  bool dropped_ = false;
  long owedUntil_ = 0;  // answers are owed until then (monotonic milliseconds); 0: none
  struct termios found_ = {};
  struct termios run_ = {};
  struct sigaction foundInterrupt_ = {};
  bool interruptSet_ = false;  // which actions this session changed
  struct sigaction foundHandled_[NSIG] = {};
  bool handledSet_[NSIG] = {};
  sigset_t held_ = {};  // the signals a write to the terminal holds back
};

}  // namespace tepimola::services
