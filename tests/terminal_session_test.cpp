// The terminal session against a terminal played by the test, with an ending signal arriving at
// the moments around the first change of the settings: what its handler puts back.

#include "services/system/posix/terminal/terminal_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/injecting_system_calls.h"

namespace tepimola::services {
namespace {

using testing::InjectingSystemCalls;

constexpr int kOut = 98;  // the terminal on standard output
constexpr int kTty = 99;  // the controlling terminal, as opened

// When the test delivers SIGTERM to whatever action the session has set for it.
// kNever: not at all.
enum class Moment { kHandlerSet, kSettingsAboutToChange, kSettingsChanged, kNever };

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// Signal actions kept here, never given to the process; the handler is run by the test.
class SignalledTerminal final : public InjectingSystemCalls {
 public:
  explicit SignalledTerminal(Moment moment) : moment_(moment) {
    found.c_iflag = ICRNL | IXON;
    found.c_oflag = OPOST | ONLCR;
    found.c_cflag = CS8 | CREAD;
    found.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    found.c_cc[VMIN] = 7;
    found.c_cc[VINTR] = 3;
  }

  int Open(const char*, int, mode_t) override { return kTty; }
  int Close(int) override { return 0; }
  pid_t TerminalForegroundGroup(int) override { return 42; }
  pid_t ProcessGroup() override { return 42; }
  int GetTerminalAttributes(int, struct termios* attributes) override {
    if (!haveSettings) {
      errno = ENOTTY;
      return -1;
    }
    *attributes = found;
    return 0;
  }
  int SetTerminalAttributes(int, int, const struct termios* attributes) override {
    if (delivering_) {
      handled.push_back(SameSettings(*attributes, found) ? "set as found" : "set other");
      return 0;
    }
    if (!changed_ && moment_ == Moment::kSettingsAboutToChange) {
      Deliver();
    }
    const bool first = !changed_;
    changed_ = true;
    if (first && moment_ == Moment::kSettingsChanged) {
      Deliver();
    }
    return 0;
  }
  int SignalAction(int number, const struct sigaction* action, struct sigaction* old) override {
    if (old != nullptr) {
      *old = actions_[number];  // zero: the default action
    }
    if (action != nullptr) {
      actions_[number] = *action;
      if (action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN) {
        handlerSetFor.push_back(number);
      }
      if (number == SIGTERM && moment_ == Moment::kHandlerSet && !delivered_ &&
          action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN) {
        Deliver();
      }
    }
    return 0;
  }
  ssize_t Write(int, const void* data, std::size_t size) override {
    if (delivering_) {
      handled.push_back("write '" + std::string(static_cast<const char*>(data), size) + "'");
    }
    return static_cast<ssize_t>(size);
  }
  int RaiseSignal(int number) override {
    handled.push_back("raise " + std::to_string(number));
    return 0;
  }

  // The process started with the signal ignored, as under nohup.
  void StartIgnoring(int number) { actions_[number].sa_handler = SIG_IGN; }
  // The process started with this action for the signal.
  void StartWith(int number, const struct sigaction& action) { actions_[number] = action; }
  struct sigaction Action(int number) {
    return actions_[number];
  }
  bool Ignores(int number) { return actions_[number].sa_handler == SIG_IGN; }

  bool haveSettings = true;
  struct termios found {};
  std::vector<int> handlerSetFor;    // the signals given a handler, in order
  std::vector<std::string> handled;  // what the handler did; "not handled": no handler was set

 private:
  void Deliver() {
    delivered_ = true;
    const struct sigaction& action = actions_[SIGTERM];
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) {
      handled.emplace_back("not handled");
      return;
    }
    delivering_ = true;
    action.sa_handler(SIGTERM);
    delivering_ = false;
  }

  Moment moment_;
  bool changed_ = false;
  bool delivered_ = false;
  bool delivering_ = false;
  std::map<int, struct sigaction> actions_;
};

struct SignalCase {
  const char* what;
  Moment moment;
  bool haveSettings;         // the terminal's settings could be read
  bool afterEarlierSession;  // another session with other settings and restore bytes came first
  std::vector<std::string> handled;
};

void PrintTo(const SignalCase& row, std::ostream* out) { *out << row.what; }

class SignalAroundTheFirstChange : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAroundTheFirstChange, PutsBackExactlyWhatWasFound) {
  const SignalCase& c = GetParam();
  if (c.afterEarlierSession) {
    SignalledTerminal earlier(Moment::kHandlerSet);
    earlier.found.c_lflag = 0;
    earlier.found.c_cc[VMIN] = 1;
    {
      TerminalSession session(earlier, kOut);
      session.SetRestoreBytes("earlier bytes");
      // Its end puts the signal actions back and leaves what its handler read as it was.
    }
  }
  SignalledTerminal terminal(c.moment);
  terminal.haveSettings = c.haveSettings;
  { TerminalSession session(terminal, kOut); }
  EXPECT_EQ(terminal.handled, c.handled);
}

// Nothing was sent yet, so there is nothing on the screen to put back: no bytes are written.
const std::vector<std::string> kPutBack = {"set as found", "raise 15"};
const std::vector<std::string> kNothingToPutBack = {"raise 15"};

INSTANTIATE_TEST_SUITE_P(
    Ending, SignalAroundTheFirstChange,
    ::testing::Values(SignalCase{"as soon as its handler is set", Moment::kHandlerSet, true, false,
                                 kPutBack},
                      SignalCase{"as the settings are about to change",
                                 Moment::kSettingsAboutToChange, true, false, kPutBack},
                      SignalCase{"right after the settings changed", Moment::kSettingsChanged, true,
                                 false, kPutBack},
                      SignalCase{"settings unreadable: none written", Moment::kHandlerSet, false,
                                 false, kNothingToPutBack},
                      SignalCase{"after an earlier session, settings unreadable",
                                 Moment::kHandlerSet, false, true, kNothingToPutBack},
                      SignalCase{"after an earlier session, settings read", Moment::kHandlerSet,
                                 true, true, kPutBack}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(TerminalSessionSignals, OneIgnoredAtTheStartIsNeverHandledAndStaysIgnored) {
  SignalledTerminal terminal(Moment::kSettingsChanged);
  terminal.StartIgnoring(SIGHUP);
  {
    TerminalSession session(terminal, kOut);
    EXPECT_TRUE(terminal.Ignores(SIGHUP));
  }
  const auto handled = [&](int number) {
    return std::find(terminal.handlerSetFor.begin(), terminal.handlerSetFor.end(), number) !=
           terminal.handlerSetFor.end();
  };
  EXPECT_FALSE(handled(SIGHUP));
  // Every signal whose default action ends the process, and those of job control and windows.
  for (const int number :
       {SIGTERM, SIGQUIT, SIGUSR1,  SIGUSR2,  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
        SIGTRAP, SIGABRT, SIGBUS,   SIGFPE,   SIGILL,  SIGSEGV,   SIGPOLL, SIGPWR,  SIGSTKFLT,
        SIGPIPE, SIGXFSZ, SIGRTMIN, SIGRTMAX, SIGTSTP, SIGCONT,   SIGWINCH}) {
    EXPECT_TRUE(handled(number)) << "no handler for signal " << number;
  }
  // Ignored for the run, or not ending it.
  for (const int number : {SIGINT, SIGCHLD, SIGURG, SIGTTIN, SIGTTOU}) {
    EXPECT_FALSE(handled(number)) << "a handler for signal " << number;
  }
  EXPECT_TRUE(terminal.Ignores(SIGHUP));
  EXPECT_FALSE(terminal.Ignores(SIGINT)) << "SIGINT as found once the session ended";
}

// Stand-ins for the handlers the process had before the session: never run.
void FoundHandler(int) {}
void FoundInformedHandler(int, siginfo_t*, void*) {}

// What the process had for `number` before the session, each signal's its own: a handler, an
// informed handler or the default, each with flags and a mask of its own.
struct sigaction FoundAction(int number) {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, number % 29 + 1);
  sigaddset(&action.sa_mask, SIGRTMIN + number % 7);
  switch (number % 3) {
    case 0:
      action.sa_handler = FoundHandler;
      action.sa_flags = SA_RESTART | SA_ONSTACK;
      break;
    case 1:
      action.sa_sigaction = FoundInformedHandler;
      action.sa_flags = SA_SIGINFO | SA_NODEFER;
      break;
    default:
      action.sa_handler = SIG_DFL;
      action.sa_flags = SA_RESTART;
      break;
  }
  return action;
}

bool SameAction(const struct sigaction& a, const struct sigaction& b) {
  if (a.sa_flags != b.sa_flags || ((a.sa_flags & SA_SIGINFO) != 0 ? a.sa_sigaction != b.sa_sigaction
                                                                  : a.sa_handler != b.sa_handler)) {
    return false;
  }
  for (int number = 1; number < NSIG; ++number) {
    if (sigismember(&a.sa_mask, number) != sigismember(&b.sa_mask, number)) {
      return false;
    }
  }
  return true;
}

// Every action the session changes for the run (SIGINT ignored, the ending signals, SIGTSTP,
// SIGCONT and SIGWINCH handled) is put back at its end exactly as found: handler, flags and
// mask; and so is every other, which it must not have touched. In turn with the signals found
// with the default action and no flags, the mask empty.
TEST(TerminalSessionSignals, EveryActionIsAsFoundAfterTheEnd) {
  for (const bool distinct : {true, false}) {
    SignalledTerminal terminal(Moment::kNever);
    std::map<int, struct sigaction> found;
    for (int number = 1; number < NSIG; ++number) {
      struct sigaction action = {};
      sigemptyset(&action.sa_mask);
      found[number] = distinct ? FoundAction(number) : action;
      terminal.StartWith(number, found[number]);
    }
    {
      TerminalSession session(terminal, kOut);
      // The session has taken these over for the run.
      for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) {
        EXPECT_FALSE(SameAction(terminal.Action(number), found[number]))
            << "signal " << number << " not taken over";
      }
      session.End();
    }
    for (int number = 1; number < NSIG; ++number) {
      EXPECT_TRUE(SameAction(terminal.Action(number), found[number]))
          << "signal " << number << " (" << strsignal(number) << ") not as found"
          << (distinct ? "" : ", found as the default");
    }
  }
}

}  // namespace
}  // namespace tepimola::services
