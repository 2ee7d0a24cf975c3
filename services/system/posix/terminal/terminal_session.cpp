#include "services/system/posix/terminal/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "services/system/posix/write_all.h"

namespace tepimola::services {

namespace {

// The signals the session handles, each with its handler and how it is installed.
constexpr int kEndingSignals[3] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHandledSignals[6] = {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
// The position answer comes at once from a local terminal; this also bounds a slow link.
constexpr int kAnswerTimeoutMilliseconds = 500;
// Answers later than that are still waited for at the end, up to this long after the request.
constexpr int kLateAnswerMilliseconds = 2000;

// What the signal handlers need, prepared beforehand: they may only make async-signal-safe
// calls. The bytes are double-buffered so a handler always sees a complete string.
struct SignalState {
  SystemCalls* system = nullptr;
  int outFd = -1;
  int ttyFd = -1;
  bool haveSettings = false;  // `found` is what the terminal had: put it back
  struct termios found = {};
  struct termios run = {};  // what the run sets: taken again when continued
  bool runSet = false;
  char bytes[2][TerminalSession::kMaxRestoreBytes] = {};
  std::size_t size[2] = {};
  std::atomic<int> active{0};
  std::atomic<bool> continued{false};
  std::atomic<bool> resized{false};
};
SignalState forSignals;

// Settings are only touched from the foreground: a background job would be stopped for it.
bool InForeground() {
  return forSignals.system->TerminalForegroundGroup(forSignals.ttyFd) ==
         forSignals.system->ProcessGroup();
}

void HandBack() {
  const int i = forSignals.active.load();
  (void)forSignals.system->Write(forSignals.outFd, forSignals.bytes[i], forSignals.size[i]);
  if (forSignals.haveSettings && InForeground()) {
    (void)forSignals.system->SetTerminalAttributes(forSignals.ttyFd, TCSADRAIN, &forSignals.found);
  }
}

void OnEndingSignal(int number) {
  const int savedErrno = errno;
  HandBack();
  // The action is back to the default (SA_RESETHAND) and the signal not blocked (SA_NODEFER):
  // this ends the process by the same signal.
  (void)forSignals.system->RaiseSignal(number);
  errno = savedErrno;
}

void OnStopSignal(int number) {
  const int savedErrno = errno;
  SystemCalls& system = *forSignals.system;
  HandBack();
  // Stops as the signal would have: its default action, let through and raised again.
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction handler = {};
  (void)system.SignalAction(number, &stop, &handler);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigset_t before;
  (void)system.SignalMask(SIG_UNBLOCK, &only, &before);
  (void)system.RaiseSignal(number);
  // Continued here, after SIGCONT's handler has taken the settings again.
  (void)system.SignalMask(SIG_SETMASK, &before, nullptr);
  (void)system.SignalAction(number, &handler, nullptr);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  if (forSignals.runSet && InForeground()) {
    (void)forSignals.system->SetTerminalAttributes(forSignals.ttyFd, TCSANOW, &forSignals.run);
  }
  forSignals.continued.store(true);
  errno = savedErrno;
}

void OnResize(int) { forSignals.resized.store(true); }

}  // namespace

TerminalSession::TerminalSession(SystemCalls& system, int outFd) : system_(system), outFd_(outFd) {
  ttyFd_ = system_.Open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  const bool settable = ttyFd_ >= 0 &&
                        system_.TerminalForegroundGroup(ttyFd_) == system_.ProcessGroup() &&
                        system_.GetTerminalAttributes(ttyFd_, &found_) == 0;
  run_ = found_;
  run_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG);

  // All the handlers read, this session's own, before they can run: nothing of an earlier
  // session, no restore bytes yet, and the settings as found, put back whenever one comes.
  forSignals.system = &system_;
  forSignals.outFd = outFd_;
  forSignals.ttyFd = ttyFd_;
  forSignals.haveSettings = settable;
  forSignals.found = found_;
  forSignals.run = run_;
  forSignals.runSet = false;
  forSignals.size[0] = 0;
  forSignals.size[1] = 0;
  forSignals.active.store(0);
  forSignals.continued.store(false);
  forSignals.resized.store(false);
  InstallSignalActions();

  if (settable) {
    // Only now, with the handlers in place: a signal from here on hands the settings back.
    haveSettings_ = system_.SetTerminalAttributes(ttyFd_, TCSANOW, &run_) == 0;
    forSignals.runSet = haveSettings_;
    // The foreground group of outFd is known only when it is the controlling terminal too:
    // an answer read from the controlling terminal is then outFd's.
    askable_ = haveSettings_ && system_.TerminalForegroundGroup(outFd_) == system_.ProcessGroup();
  }
}

void TerminalSession::InstallSignalActions() {
  sigemptyset(&held_);
  for (const int number : kEndingSignals) {
    sigaddset(&held_, number);
  }
  sigaddset(&held_, SIGTSTP);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  interruptSet_ = system_.SignalAction(SIGINT, &ignore, &foundInterrupt_) == 0;
  for (int k = 0; k < kHandled; ++k) {
    const int number = kHandledSignals[k];
    // Asked first: one that started ignored (nohup) stays ignored, not even for a moment handled.
    if (system_.SignalAction(number, nullptr, &foundHandled_[k]) != 0 ||
        foundHandled_[k].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_mask = held_;
    sigdelset(&action.sa_mask, number);
    if (k < 3) {
      action.sa_handler = OnEndingSignal;
      action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    } else {
      action.sa_handler = number == SIGTSTP   ? OnStopSignal
                          : number == SIGCONT ? OnContinue
                                              : OnResize;
      action.sa_flags = SA_RESTART;
    }
    handledSet_[k] = system_.SignalAction(number, &action, nullptr) == 0;
  }
}

TerminalSession::~TerminalSession() { End(); }

std::optional<CursorPosition> TerminalSession::AskCursorPosition(std::string_view request) {
  // Keys already typed would be read with the answers: rather no position than lost keys.
  if (!askable_ || request.empty() || system_.PendingInput(ttyFd_) != 0) {
    return std::nullopt;
  }
  struct termios answering = run_;
  answering.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  answering.c_cc[VMIN] = 0;
  answering.c_cc[VTIME] = 0;
  if (system_.SetTerminalAttributes(ttyFd_, TCSANOW, &answering) != 0) {
    return std::nullopt;
  }
  std::optional<CursorPosition> position;
  if (WriteAll(system_, ttyFd_, request.data(), request.size()) == request.size()) {
    const long asked = system_.MonotonicMilliseconds();
    const TerminalAnswers answers =
        ReadTerminalAnswers(system_, ttyFd_, asked + kAnswerTimeoutMilliseconds);
    if (!answers.complete) {
      owedUntil_ = asked + kLateAnswerMilliseconds;
    }
    PutBack(answers.typed);
    position = answers.position;
  }
  (void)system_.SetTerminalAttributes(ttyFd_, TCSANOW, &run_);
  return position;
}

void TerminalSession::TakeOwedAnswers() {
  if (owedUntil_ == 0) {
    return;
  }
  const long until = owedUntil_;
  owedUntil_ = 0;
  if (!haveSettings_ || system_.TerminalForegroundGroup(ttyFd_) != system_.ProcessGroup()) {
    return;
  }
  struct termios answering = run_;
  answering.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  answering.c_cc[VMIN] = 0;
  answering.c_cc[VTIME] = 0;
  if (system_.SetTerminalAttributes(ttyFd_, TCSANOW, &answering) != 0) {
    return;
  }
  PutBack(ReadTerminalAnswers(system_, ttyFd_, until).typed);
  (void)system_.SetTerminalAttributes(ttyFd_, TCSANOW, &run_);
}

void TerminalSession::PutBack(std::string_view typed) {
  for (const char byte : typed) {
    // Refused (a kernel that keeps it from users without privileges): nothing more can be done.
    if (system_.PushBackInput(ttyFd_, byte) != 0) {
      return;
    }
  }
}

void TerminalSession::Send(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &held_, &before);
  // The console's writes are best effort: a closed terminal must not end the run.
  (void)WriteAllWaiting(system_, outFd_, bytes.data(), bytes.size());
  (void)system_.SignalMask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::SetRestoreBytes(std::string_view bytes) {
  const int next = 1 - forSignals.active.load();
  if (!bytes.empty()) {
    std::memcpy(forSignals.bytes[next], bytes.data(), bytes.size());
  }
  forSignals.size[next] = bytes.size();
  forSignals.active.store(next);
}

bool TerminalSession::TakeContinued() { return forSignals.continued.exchange(false); }

bool TerminalSession::TakeResized() { return forSignals.resized.exchange(false); }

std::optional<struct winsize> TerminalSession::WindowSize() {
  struct winsize size = {};
  if (system_.WindowSize(outFd_, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return size;
}

void TerminalSession::End() {
  if (ended_) {
    return;
  }
  ended_ = true;
  TakeOwedAnswers();
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &held_, &before);
  if (haveSettings_ && system_.TerminalForegroundGroup(ttyFd_) == system_.ProcessGroup()) {
    // Not TCSAFLUSH: keys typed during the run stay for whoever reads next.
    (void)system_.SetTerminalAttributes(ttyFd_, TCSADRAIN, &found_);
  }
  // Only what was changed: an action never read is not known to put back.
  for (int k = 0; k < kHandled; ++k) {
    if (handledSet_[k]) {
      (void)system_.SignalAction(kHandledSignals[k], &foundHandled_[k], nullptr);
    }
  }
  if (interruptSet_) {
    (void)system_.SignalAction(SIGINT, &foundInterrupt_, nullptr);
  }
  (void)system_.SignalMask(SIG_SETMASK, &before, nullptr);
  if (ttyFd_ >= 0) {
    (void)system_.Close(ttyFd_);
  }
}

}  // namespace tepimola::services
