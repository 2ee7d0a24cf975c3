#include "services/console/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "services/system/write_all.h"

namespace tepimola::services {

namespace {

constexpr int kEndingSignals[3] = {SIGTERM, SIGHUP, SIGQUIT};
// The position answer comes at once from a local terminal; this also bounds a slow link.
constexpr int kAnswerTimeoutMilliseconds = 500;

// What the signal handler needs, prepared beforehand: it may only make async-signal-safe calls.
// The bytes are double-buffered so the handler always sees a complete string.
struct EndingState {
  SystemCalls* system = nullptr;
  int outFd = -1;
  int ttyFd = -1;
  bool haveSettings = false;  // `found` is what the terminal had: put it back
  struct termios found = {};
  char bytes[2][TerminalSession::kMaxRestoreBytes] = {};
  std::size_t size[2] = {};
  std::atomic<int> active{0};
};
EndingState forSignals;

void OnEndingSignal(int number) {
  const int savedErrno = errno;
  const int i = forSignals.active.load();
  (void)forSignals.system->Write(forSignals.outFd, forSignals.bytes[i], forSignals.size[i]);
  if (forSignals.haveSettings) {
    (void)forSignals.system->SetTerminalAttributes(forSignals.ttyFd, TCSADRAIN, &forSignals.found);
  }
  // The action is back to the default (SA_RESETHAND) and the signal not blocked (SA_NODEFER):
  // this ends the process by the same signal.
  (void)forSignals.system->RaiseSignal(number);
  errno = savedErrno;
}

}  // namespace

TerminalSession::TerminalSession(SystemCalls& system, int outFd) : system_(system), outFd_(outFd) {
  ttyFd_ = system_.Open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  // Settings may only be changed from the foreground: a background job would be stopped.
  const bool settable = ttyFd_ >= 0 &&
                        system_.TerminalForegroundGroup(ttyFd_) == system_.ProcessGroup() &&
                        system_.GetTerminalAttributes(ttyFd_, &found_) == 0;

  // All the handler reads, this session's own, before it can run: nothing of an earlier
  // session, no restore bytes yet, and the settings as found, put back whenever it comes.
  forSignals.system = &system_;
  forSignals.outFd = outFd_;
  forSignals.ttyFd = ttyFd_;
  forSignals.haveSettings = settable;
  forSignals.found = found_;
  forSignals.size[0] = 0;
  forSignals.size[1] = 0;
  forSignals.active.store(0);
  InstallSignalActions();

  if (settable) {
    run_ = found_;
    run_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG);
    // Only now, with the handlers in place: a signal from here on hands the settings back.
    haveSettings_ = system_.SetTerminalAttributes(ttyFd_, TCSANOW, &run_) == 0;
    // The foreground group of outFd is known only when it is the controlling terminal too:
    // an answer read from the controlling terminal is then outFd's.
    askable_ = haveSettings_ && system_.TerminalForegroundGroup(outFd_) == system_.ProcessGroup();
  }
}

void TerminalSession::InstallSignalActions() {
  sigemptyset(&ending_);
  for (const int number : kEndingSignals) {
    sigaddset(&ending_, number);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  interruptSet_ = system_.SignalAction(SIGINT, &ignore, &foundInterrupt_) == 0;
  for (int k = 0; k < 3; ++k) {
    // Asked first: one that started ignored (nohup) stays ignored, not even for a moment handled.
    if (system_.SignalAction(kEndingSignals[k], nullptr, &foundEnding_[k]) != 0 ||
        foundEnding_[k].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_mask = ending_;
    sigdelset(&action.sa_mask, kEndingSignals[k]);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    endingSet_[k] = system_.SignalAction(kEndingSignals[k], &action, nullptr) == 0;
  }
}

TerminalSession::~TerminalSession() { End(); }

std::optional<CursorPosition> TerminalSession::AskCursorPosition(std::string_view request) {
  if (!askable_ || request.empty()) {
    return std::nullopt;
  }
  struct termios answering = run_;
  answering.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  answering.c_cc[VMIN] = 0;
  answering.c_cc[VTIME] = 0;
  if (system_.SetTerminalAttributes(ttyFd_, TCSANOW, &answering) != 0) {
    return std::nullopt;
  }
  const std::optional<CursorPosition> position =
      services::AskCursorPosition(system_, ttyFd_, request, kAnswerTimeoutMilliseconds);
  (void)system_.SetTerminalAttributes(ttyFd_, TCSANOW, &run_);
  return position;
}

void TerminalSession::Send(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &ending_, &before);
  // The console's writes are best effort: a closed terminal must not end the run.
  (void)WriteAllWaiting(system_, outFd_, bytes.data(), bytes.size());
  (void)system_.SignalMask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::SetRestoreBytes(std::string_view bytes) {
  const int next = 1 - forSignals.active.load();
  std::memcpy(forSignals.bytes[next], bytes.data(), bytes.size());
  forSignals.size[next] = bytes.size();
  forSignals.active.store(next);
}

void TerminalSession::End() {
  if (ended_) {
    return;
  }
  ended_ = true;
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &ending_, &before);
  if (haveSettings_) {
    // Not TCSAFLUSH: keys typed during the run stay for whoever reads next.
    (void)system_.SetTerminalAttributes(ttyFd_, TCSADRAIN, &found_);
  }
  // Only what was changed: an action never read is not known to put back.
  for (int k = 0; k < 3; ++k) {
    if (endingSet_[k]) {
      (void)system_.SignalAction(kEndingSignals[k], &foundEnding_[k], nullptr);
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
