#include "services/system/posix/terminal/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace tepimola::services {

namespace {

// The position answer comes at once from a local terminal; this also bounds a slow link.
constexpr int kAnswerTimeoutMilliseconds = 500;
// Answers later than that are still waited for at the end, up to this long after the request.
constexpr int kLateAnswerMilliseconds = 2000;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers read these flags");

// What the signal handlers need, prepared beforehand: they may only make async-signal-safe
// calls. The bytes are double-buffered so a handler always sees a complete string; the
// settings are written only while the signals that read them are held back, or before a flag
// lets a handler read them.
struct SignalState {
  SystemCalls* system = nullptr;
  int writeFd = -1;
  int ttyFd = -1;
  std::atomic<bool> haveSettings{false};  // `found` is what the terminal had: put it back
  struct termios found = {};
  struct termios run = {};  // what the run sets: taken again when continued
  struct termios prompt = {};
  std::atomic<bool> runSet{false};
  std::atomic<bool> usePrompt{false};  // the key prompt's settings are the ones to take again
  std::atomic<bool> held{false};       // something was sent since the terminal was handed back
  std::atomic<int> stops{0};
  char bytes[2][TerminalSession::kMaxRestoreBytes] = {};
  std::size_t size[2] = {};
  std::atomic<int> active{0};
  std::atomic<bool> continued{false};
  std::atomic<bool> resized{false};
  // Bracketed paste: on, off, the start mark and the end mark, and whether the mode is on.
  char paste[4][TerminalSession::kMaxPasteMark] = {};
  std::size_t pasteSize[4] = {};
  std::atomic<bool> pasteMarked{false};
  sigset_t heldSignals = {};  // the session's held_, for MarkPastes
};
SignalState forSignals;

// Faults of the process's own code: never held back, since the kernel ends a process whose
// fault signal is blocked without running its handler.
bool IsFault(int number) {
  return number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL ||
         number == SIGTRAP || number == SIGSYS;
}

// Whether the signal's default action ends the process, and a handler may be set for it.
// SIGINT is ignored for the run instead; SIGKILL and SIGSTOP cannot be caught.
bool EndsByDefault(int number) {
  switch (number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGINT:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      // Between the classic signals and SIGRTMIN lie those the C library keeps for itself.
      return number < 32 || (number >= SIGRTMIN && number <= SIGRTMAX);
  }
}

// Settings are only touched from the foreground: a background job would be stopped for it.
// Without a controlling terminal there is no background.
bool InForegroundForSignals() {
  return forSignals.ttyFd < 0 || forSignals.system->TerminalForegroundGroup(forSignals.ttyFd) ==
                                     forSignals.system->ProcessGroup();
}

// Writes what the terminal takes now, without waiting; returns how much that was.
std::size_t WriteWithoutWaiting(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t stored = forSignals.system->Write(forSignals.writeFd, bytes + done, size - done);
    if (stored <= 0) {
      break;
    }
    done += static_cast<std::size_t>(stored);
  }
  return done;
}

// Whether output may have been stopped by the stop key (Ctrl-S): only with IXON and such a key.
bool StoppableByKey(const struct termios& settings) {
  return (settings.c_iflag & IXON) != 0 && settings.c_cc[VSTOP] != _POSIX_VDISABLE;
}

// The bytes that give back the cursor and the scroll region, to a terminal whose output was
// stopped by Ctrl-S too: a pseudo-terminal takes nothing then. Its output is restarted for
// them (TCOOFF and TCOON restart a stop of the key's too) and stopped again by the stop key
// put back into its input, as if typed again, so the user's Ctrl-Q still shows what follows.
// Only when the restart let bytes through: a queue that is merely full stays as it is.
void WriteRestoreBytes(const char* bytes, std::size_t size) {
  SystemCalls& system = *forSignals.system;
  std::size_t done = WriteWithoutWaiting(bytes, size);
  if (done == size || (errno != EAGAIN && errno != EWOULDBLOCK) ||
      !StoppableByKey(forSignals.run)) {
    return;
  }
  if (system.FlowControl(forSignals.ttyFd, TCOOFF) != 0 ||
      system.FlowControl(forSignals.ttyFd, TCOON) != 0) {
    return;
  }
  const std::size_t before = done;
  done += WriteWithoutWaiting(bytes + done, size - done);
  if (done > before) {
    (void)system.PushBackInput(forSignals.ttyFd, static_cast<char>(forSignals.run.c_cc[VSTOP]));
  }
}

enum PasteMark { kPasteOn, kPasteOff, kPasteStart, kPasteEnd };

void HandBack() {
  SystemCalls& system = *forSignals.system;
  const bool foreground = InForegroundForSignals();
  // Marked pastes off first, then the cursor and the scroll region, written as one.
  char bytes[TerminalSession::kMaxPasteMark + TerminalSession::kMaxRestoreBytes];
  std::size_t size = 0;
  if (forSignals.pasteMarked.exchange(false)) {
    std::memcpy(bytes, forSignals.paste[kPasteOff], forSignals.pasteSize[kPasteOff]);
    size = forSignals.pasteSize[kPasteOff];
  }
  if (forSignals.held.load()) {
    const int i = forSignals.active.load();
    std::memcpy(bytes + size, forSignals.bytes[i], forSignals.size[i]);
    size += forSignals.size[i];
  }
  if (size > 0 && foreground) {
    WriteRestoreBytes(bytes, size);
  }
  if (forSignals.haveSettings.load() && foreground) {
    // At once, not after the output drains: a stopped output would hold it without end.
    (void)system.SetTerminalAttributes(forSignals.ttyFd, TCSANOW, &forSignals.found);
  }
  forSignals.held.store(false);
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
  forSignals.stops.fetch_add(1);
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
  if (forSignals.runSet.load() && InForegroundForSignals()) {
    (void)forSignals.system->SetTerminalAttributes(
        forSignals.ttyFd, TCSANOW,
        forSignals.usePrompt.load() ? &forSignals.prompt : &forSignals.run);
    // Back at the key prompt: its pastes are marked again.
    if (forSignals.usePrompt.load() && forSignals.pasteSize[kPasteOn] > 0 &&
        WriteWithoutWaiting(forSignals.paste[kPasteOn], forSignals.pasteSize[kPasteOn]) ==
            forSignals.pasteSize[kPasteOn]) {
      forSignals.pasteMarked.store(true);
    }
  }
  forSignals.continued.store(true);
  errno = savedErrno;
}

void OnResize(int) { forSignals.resized.store(true); }

}  // namespace

TerminalSession::TerminalSession(SystemCalls& system, int outFd) : system_(system), outFd_(outFd) {
  char path[32];
  (void)std::snprintf(path, sizeof path, "/proc/self/fd/%d", outFd_);
  ttyFd_ = system_.Open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  // Without /dev/tty (a root that lacks it), outFd itself, where it is the controlling terminal
  // (only then does it tell its foreground group): opened anew to be read too, or as it is.
  if (ttyFd_ < 0 && system_.TerminalForegroundGroup(outFd_) >= 0) {
    ttyFd_ = system_.Open(path, O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
    if (ttyFd_ < 0) {
      ttyFd_ = system_.Duplicate(outFd_);
    }
  }
  // A description of its own, so that it can be kept from blocking without changing the shell's.
  writeFd_ = system_.Open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (writeFd_ < 0) {
    writeFd_ = outFd_;
  }
  const bool settable =
      ttyFd_ >= 0 && InForeground() && system_.GetTerminalAttributes(ttyFd_, &found_) == 0;
  MakeRunSettings();

  // All the handlers read, this session's own, before they can run: nothing of an earlier
  // session, no restore bytes yet, and the settings as found, put back whenever one comes.
  forSignals.system = &system_;
  forSignals.writeFd = writeFd_;
  forSignals.ttyFd = ttyFd_;
  forSignals.found = found_;
  forSignals.run = run_;
  forSignals.haveSettings.store(settable);
  forSignals.runSet.store(false);
  forSignals.usePrompt.store(false);
  forSignals.held.store(false);
  forSignals.stops.store(0);
  forSignals.size[0] = 0;
  forSignals.size[1] = 0;
  forSignals.active.store(0);
  forSignals.continued.store(false);
  forSignals.resized.store(false);
  forSignals.pasteMarked.store(false);
  for (std::size_t& size : forSignals.pasteSize) {
    size = 0;
  }
  InstallSignalActions();

  if (settable) {
    // Only now, with the handlers in place: a signal from here on hands the settings back.
    haveSettings_ = true;
    forSignals.runSet.store(system_.SetTerminalAttributes(ttyFd_, TCSANOW, &run_) == 0);
    // The foreground group of outFd is known only when it is the controlling terminal too:
    // an answer read from the controlling terminal is then outFd's.
    askable_ = forSignals.runSet.load() &&
               system_.TerminalForegroundGroup(outFd_) == system_.ProcessGroup();
  }
}

void TerminalSession::MakeRunSettings() {
  run_ = found_;
  run_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG);
}

void TerminalSession::InstallSignalActions() {
  sigemptyset(&held_);
  for (int number = 1; number < NSIG; ++number) {
    if ((EndsByDefault(number) && !IsFault(number)) || number == SIGTSTP) {
      sigaddset(&held_, number);
    }
  }
  forSignals.heldSignals = held_;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  interruptSet_ = system_.SignalAction(SIGINT, &ignore, &foundInterrupt_) == 0;
  for (int number = 1; number < NSIG; ++number) {
    const bool ending = EndsByDefault(number);
    if (!ending && number != SIGTSTP && number != SIGCONT && number != SIGWINCH) {
      continue;
    }
    // Asked first: one that started ignored (nohup, or the program's own SIGPIPE and SIGXFSZ)
    // stays ignored, not even for a moment handled.
    if (system_.SignalAction(number, nullptr, &foundHandled_[number]) != 0 ||
        foundHandled_[number].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_mask = held_;
    sigdelset(&action.sa_mask, number);
    if (ending) {
      action.sa_handler = OnEndingSignal;
      action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    } else {
      action.sa_handler = number == SIGTSTP   ? OnStopSignal
                          : number == SIGCONT ? OnContinue
                                              : OnResize;
      action.sa_flags = SA_RESTART;
    }
    handledSet_[number] = system_.SignalAction(number, &action, nullptr) == 0;
  }
}

TerminalSession::~TerminalSession() { End(); }

std::optional<CursorPosition> TerminalSession::AskCursorPosition(std::string_view request) {
  // Answers still owed to an earlier request would be read as this one's.
  TakeOwedAnswers();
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
  forSignals.held.store(true);
  if (WriteAll(request)) {
    const long asked = system_.MonotonicMilliseconds();
    const TerminalAnswers answers = ReadTerminalAnswers(
        system_, ttyFd_, asked + kAnswerTimeoutMilliseconds, asked + kLateAnswerMilliseconds);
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
  if (!forSignals.runSet.load() || !InForeground()) {
    return;
  }
  struct termios answering = run_;
  answering.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  answering.c_cc[VMIN] = 0;
  answering.c_cc[VTIME] = 0;
  if (system_.SetTerminalAttributes(ttyFd_, TCSANOW, &answering) != 0) {
    return;
  }
  PutBack(ReadTerminalAnswers(system_, ttyFd_, until, until).typed);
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

bool TerminalSession::InForeground() {
  return ttyFd_ < 0 || system_.TerminalForegroundGroup(ttyFd_) == system_.ProcessGroup();
}

bool TerminalSession::Send(std::string_view bytes) {
  if (bytes.empty()) {
    return true;
  }
  if (!InForeground()) {
    dropped_ = true;
    return false;
  }
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &held_, &before);
  forSignals.held.store(true);
  (void)WriteAll(bytes, &before);
  (void)system_.SignalMask(SIG_SETMASK, &before, nullptr);
  return true;
}

bool TerminalSession::WriteAll(std::string_view bytes, const sigset_t* waitMask) {
  const int stops = forSignals.stops.load();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t stored = system_.Write(writeFd_, bytes.data() + done, bytes.size() - done);
    if (stored > 0) {
      done += static_cast<std::size_t>(stored);
      continue;
    }
    if (stored < 0 && errno == EINTR) {
      continue;
    }
    if (stored == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return false;  // the console's writes are best effort: a closed terminal must not end the run
    }
    // Full, or stopped by Ctrl-S: the held signals may come while this waits.
    struct pollfd room = {writeFd_, POLLOUT, 0};
    const int ready = waitMask != nullptr ? system_.PollWithMask(&room, 1, -1, waitMask)
                                          : system_.Poll(&room, 1, -1);
    if (forSignals.stops.load() != stops) {
      return false;  // stopped meanwhile: the rest was meant for a screen since handed back
    }
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || (room.revents & POLLOUT) == 0) {
      return false;
    }
  }
  return true;
}

void TerminalSession::SetRestoreBytes(std::string_view bytes) {
  const int next = 1 - forSignals.active.load();
  if (!bytes.empty()) {
    std::memcpy(forSignals.bytes[next], bytes.data(), bytes.size());
  }
  forSignals.size[next] = bytes.size();
  forSignals.active.store(next);
}

void TerminalSession::SetPasteMarks(std::string_view on, std::string_view off,
                                    std::string_view start, std::string_view end) {
  const std::string_view marks[4] = {on, off, start, end};
  const bool fit = std::all_of(std::begin(marks), std::end(marks), [](std::string_view mark) {
    return !mark.empty() && mark.size() <= kMaxPasteMark;
  });
  for (int i = 0; i < 4; ++i) {
    forSignals.pasteSize[i] = fit ? marks[i].size() : 0;
    if (fit) {
      std::memcpy(forSignals.paste[i], marks[i].data(), marks[i].size());
    }
  }
}

void TerminalSession::MarkPastes(bool on) {
  if (forSignals.system == nullptr || forSignals.pasteSize[kPasteOn] == 0 ||
      !InForegroundForSignals()) {
    return;
  }
  // The signals that turn the mode off are held back while it changes.
  sigset_t before;
  (void)forSignals.system->SignalMask(SIG_BLOCK, &forSignals.heldSignals, &before);
  if (on) {
    forSignals.pasteMarked.store(
        WriteWithoutWaiting(forSignals.paste[kPasteOn], forSignals.pasteSize[kPasteOn]) ==
        forSignals.pasteSize[kPasteOn]);
  } else if (forSignals.pasteMarked.exchange(false)) {
    // Off even while Ctrl-S holds the output, as at a signal.
    WriteRestoreBytes(forSignals.paste[kPasteOff], forSignals.pasteSize[kPasteOff]);
  }
  (void)forSignals.system->SignalMask(SIG_SETMASK, &before, nullptr);
}

std::string_view TerminalSession::PasteStart() {
  return {forSignals.paste[kPasteStart], forSignals.pasteSize[kPasteStart]};
}

std::string_view TerminalSession::PasteEnd() {
  return {forSignals.paste[kPasteEnd], forSignals.pasteSize[kPasteEnd]};
}

bool TerminalSession::TakeDropped() { return std::exchange(dropped_, false); }

// Looked at before every console operation: a plain load first, the exchange only when set.
bool TerminalSession::TakeContinued() {
  return forSignals.continued.load(std::memory_order_relaxed) &&
         forSignals.continued.exchange(false);
}

void TerminalSession::TakeTerminalAgain() {
  if (ttyFd_ < 0 || !InForeground()) {
    return;
  }
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &held_, &before);
  if (!haveSettings_ && system_.GetTerminalAttributes(ttyFd_, &found_) == 0) {
    // Started in the background: what the terminal has now is what goes back at the end.
    haveSettings_ = true;
    MakeRunSettings();
    forSignals.found = found_;
    forSignals.run = run_;
    forSignals.haveSettings.store(true);
  }
  if (haveSettings_) {
    const struct termios& settings = forSignals.usePrompt.load() ? forSignals.prompt : run_;
    forSignals.runSet.store(system_.SetTerminalAttributes(ttyFd_, TCSANOW, &settings) == 0 ||
                            forSignals.runSet.load());
  }
  (void)system_.SignalMask(SIG_SETMASK, &before, nullptr);
}

bool TerminalSession::TakeResized() {
  return forSignals.resized.load(std::memory_order_relaxed) && forSignals.resized.exchange(false);
}

std::optional<struct winsize> TerminalSession::WindowSize() {
  struct winsize size = {};
  if (system_.WindowSize(outFd_, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return size;
}

void TerminalSession::ContinueWith(const struct termios* settings) {
  // The flag off first: a handler never reads the settings while they are being copied.
  forSignals.usePrompt.store(false);
  if (settings != nullptr && forSignals.system != nullptr) {
    forSignals.prompt = *settings;
    forSignals.usePrompt.store(true);
  }
}

void TerminalSession::End() {
  if (ended_) {
    return;
  }
  ended_ = true;
  TakeOwedAnswers();
  sigset_t before;
  (void)system_.SignalMask(SIG_BLOCK, &held_, &before);
  if (haveSettings_ && forSignals.runSet.load() && InForeground()) {
    // Not TCSAFLUSH: keys typed during the run stay for whoever reads next.
    (void)system_.SetTerminalAttributes(ttyFd_, TCSADRAIN, &found_);
  }
  // Only what was changed: an action never read is not known to put back.
  for (int number = 1; number < NSIG; ++number) {
    if (handledSet_[number]) {
      (void)system_.SignalAction(number, &foundHandled_[number], nullptr);
    }
  }
  if (interruptSet_) {
    (void)system_.SignalAction(SIGINT, &foundInterrupt_, nullptr);
  }
  forSignals.usePrompt.store(false);
  (void)system_.SignalMask(SIG_SETMASK, &before, nullptr);
  if (writeFd_ >= 0 && writeFd_ != outFd_) {
    (void)system_.Close(writeFd_);
  }
  if (ttyFd_ >= 0) {
    (void)system_.Close(ttyFd_);
  }
}

}  // namespace tepimola::services
