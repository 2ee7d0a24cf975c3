// The terminal session against a terminal played by the test, with an ending signal arriving at
// the moments around the first change of the settings: what its handler puts back.

#include "services/system/posix/terminal/terminal_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
enum class Moment { kHandlerSet, kSettingsAboutToChange, kSettingsChanged };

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

}  // namespace
}  // namespace tepimola::services
