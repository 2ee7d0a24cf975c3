// The key prompt against a terminal played by the test: what it shows, what it asks of the
// terminal, and that it puts the terminal back as it found it.

#include "services/report/key_prompt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "services/file/output_file.h"
#include "services/report/end_of_run.h"
#include "services/system/posix/paste_tracker.h"
#include "support/injecting_system_calls.h"
#include "support/recording_console.h"

namespace tepimola::services {
namespace {

using testing::InjectingSystemCalls;
using testing::RecordingConsole;

// The literal is split after \x81 because a hex escape takes every hex digit that follows: the c
// of "cken" would otherwise be read as part of it. The "stream:" prefix matches how the recorded
// console calls are compared below.
const std::string kPrompt =
    "stream:Beliebige Taste zum Fortsetzen dr\x81"
    "cken";

// A terminal on standard input and output whose keys are `input`, one chunk per read.
class FakeTerminal final : public InjectingSystemCalls {
 public:
  FakeTerminal() {
    // VMIN 7 and VTIME 3 differ from the 1 and 0 the prompt sets, so a restore that missed them
    // would show up in SameSettings.
    found.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    found.c_cc[VMIN] = 7;
    found.c_cc[VTIME] = 3;
    found.c_iflag = ICRNL;
  }
  // This and the two process group calls write nothing to the log, so a prompt that only asks them
  // and declines leaves the log empty.
  int IsTerminal(int fd) override { return fd <= 1 && terminal ? 1 : 0; }
  pid_t TerminalForegroundGroup(int) override { return foreground ? 42 : 41; }
  pid_t ProcessGroup() override { return 42; }
  int GetTerminalAttributes(int, struct termios* attributes) override {
    log.emplace_back("get");
    *attributes = found;
    return 0;
  }
  int SetTerminalAttributes(int, int, const struct termios* attributes) override {
    log.emplace_back("set");
    // Copies pile up here while `found` stays untouched: the first is the one-key mode, the last
    // what the terminal was left with.
    set.push_back(*attributes);
    return 0;
  }
  int FlushTerminal(int, int queue) override {
    // Only the call is recorded; `input` keeps its chunks, so a key queued before Await still
    // reaches Read.
    log.push_back(queue == TCIFLUSH ? "flush input" : "flush other");
    return 0;
  }
  ssize_t Read(int, void* buffer, std::size_t size) override {
    log.emplace_back("read");
    if (interruptFirstRead) {
      // Cleared before failing, so only the first read is interrupted and a retry gets the key.
      interruptFirstRead = false;
      errno = EINTR;
      return -1;
    }
    if (hangUp) {
      errno = EIO;
      return -1;
    }
    if (input.empty()) {
      return 0;
    }
    const std::string chunk = input.front();
    input.pop_front();
    // The chunk is already off the queue, so bytes beyond `size` are lost: "abc" read with size 1
    // gives "a" and the next read starts at the next chunk.
    const std::size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    return static_cast<ssize_t>(n);
  }
  int Poll(struct pollfd* fds, nfds_t, int) override {
    log.emplace_back("poll");
    // Answers at once, whatever the timeout; 0 stands for a wait that ran out.
    fds[0].revents = input.empty() ? 0 : POLLIN;
    return input.empty() ? 0 : 1;
  }

  bool terminal = true;
  bool foreground = true;
  bool interruptFirstRead = false;
  bool hangUp = false;
  std::deque<std::string> input;
  struct termios found {};
  std::vector<struct termios> set;
  std::vector<std::string> log;
};

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(KeyPrompt, ShowsThePromptAndReadsOneKeyWithoutEchoOrLineEditing) {
  FakeTerminal terminal;
  terminal.input = {"x"};
  RecordingConsole console;
  KeyPrompt(terminal).Await(console);
  EXPECT_EQ(console.calls, (std::vector<std::string>{"stream:\r\n", kPrompt, "stream:\r\n"}));
  // One look for more of the same burst, which finds none.
  EXPECT_EQ(terminal.log,
            (std::vector<std::string>{"get", "set", "flush input", "read", "poll", "set"}));
  ASSERT_EQ(terminal.set.size(), 2u);
  const struct termios& oneKey = terminal.set[0];
  EXPECT_EQ(oneKey.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(oneKey.c_lflag & IEXTEN, tcflag_t{IEXTEN}) << "nothing else changed";
  EXPECT_EQ(oneKey.c_cc[VMIN], 1);
  EXPECT_EQ(oneKey.c_cc[VTIME], 0);
  EXPECT_TRUE(SameSettings(terminal.set[1], terminal.found)) << "put back as found";
}

TEST(KeyPrompt, AnArrowKeyIsOneKeyWithNothingLeftOver) {
  FakeTerminal terminal;
  // Each read yields one byte, so the prompt must go on after the escape byte; stopping there
  // would leave "[" and "A" in `input`.
  terminal.input = {"\x1b", "[", "A"};  // its bytes as slowly as a network may bring them
  RecordingConsole console;
  KeyPrompt(terminal).Await(console);
  EXPECT_TRUE(terminal.input.empty());
  EXPECT_TRUE(SameSettings(terminal.set.back(), terminal.found));
}

// A paste the terminal does not mark comes in one burst with its first letter: all of it is the
// key, lines and all, and none of it is left for the shell to run.
TEST(KeyPrompt, APasteIsOneKeyWithNothingLeftOver) {
  FakeTerminal terminal;
  terminal.input = {"p", std::string(1000, 'p') + "\r", "echo INJECTED-BY-PASTE\r"};
  RecordingConsole console;
  KeyPrompt(terminal).Await(console);
  EXPECT_TRUE(terminal.input.empty());
  EXPECT_TRUE(SameSettings(terminal.set.back(), terminal.found));
}

// Where the terminal marks a paste, the paste is open from its start mark to its end mark,
// however the reads split them; a start mark in the pasted text does not end it.
TEST(PasteTracker, FollowsTheMarksAcrossReads) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    bool open;
  };
  const Case cases[] = {
      {"a key", {"x"}, false},
      {"whole paste", {"\x1B[200~text\x1B[201~"}, false},
      {"paste begun", {"\x1B[200~te", "xt"}, true},
      {"marks split", {"\x1B[2", "00~text\x1B", "[201", "~"}, false},
      {"end mark split, not yet whole", {"\x1B[200~text\x1B[20"}, true},
      {"start mark inside", {"\x1B[200~a\x1B[200~b"}, true},
      {"start mark inside, then the end", {"\x1B[200~a\x1B[200~b\x1B[201~"}, false},
      {"a second paste begun", {"\x1B[200~a\x1B[201~", "\x1B[200~"}, true},
      {"an end mark alone", {"\x1B[201~"}, false},
  };
  for (const Case& c : cases) {
    PasteTracker paste("\x1B[200~", "\x1B[201~");
    for (const std::string& read : c.reads) {
      paste.Feed(read);
    }
    EXPECT_EQ(paste.Open(), c.open) << c.name;
  }
  PasteTracker unmarked("", "");
  unmarked.Feed("\x1B[200~text");
  EXPECT_FALSE(unmarked.Open()) << "without marks no paste is open";
}

TEST(KeyPrompt, EndOfInputAHangUpOrASignalStillEndThePrompt) {
  for (const char* what : {"end of input", "hang-up", "interrupted, then a key"}) {
    FakeTerminal terminal;
    const std::string which = what;
    terminal.hangUp = which == "hang-up";
    terminal.interruptFirstRead = which == "interrupted, then a key";
    if (terminal.interruptFirstRead) {
      terminal.input = {"k"};
    }
    RecordingConsole console;
    KeyPrompt(terminal).Await(console);
    EXPECT_EQ(console.calls.back(), "stream:\r\n") << what;
    EXPECT_TRUE(SameSettings(terminal.set.back(), terminal.found)) << what;
    // This matters for the interrupted case, where it proves "k" was read after EINTR; the other
    // two start with no input.
    EXPECT_TRUE(terminal.input.empty()) << what;
  }
}

TEST(KeyPrompt, NothingOffTheTerminalOrInTheBackground) {
  // Off the terminal; then on it, but in a job in the background.
  for (const bool onTerminal : {false, true}) {
    FakeTerminal terminal;
    terminal.terminal = onTerminal;
    // Opposite to `terminal`, so just one condition fails in each round and each is tested alone.
    terminal.foreground = !onTerminal;
    terminal.input = {"x"};
    RecordingConsole console;
    KeyPrompt(terminal).Await(console);
    EXPECT_TRUE(console.calls.empty());
    EXPECT_TRUE(terminal.log.empty());
    EXPECT_EQ(terminal.input.size(), 1u);
  }
}

TEST(FatalErrorReport, ReportsClosesAwaitsTheKeyThenRestores) {
  FakeTerminal terminal;
  terminal.input = {"x"};
  RecordingConsole console;
  OutputFile files(terminal);
  KeyPrompt prompt(terminal);
  const int status = FatalErrorReport({61, {0x1C07, 0x012A}}, console, files, prompt);
  EXPECT_EQ(status, 61);
  // The report ends its own line, and the prompt still opens with another line break; "restore"
  // must come last, after the key.
  EXPECT_EQ(console.calls,
            (std::vector<std::string>{
                "stream:\r\nDiskette/Festplatte voll in Modul TEPIMOLA an Adresse 1C07:012A\r\n",
                "stream:\r\n", kPrompt, "stream:\r\n", "restore"}));
}

TEST(NormalEnd, AwaitsNoKey) {
  FakeTerminal terminal;
  terminal.input = {"x"};
  RecordingConsole console;
  OutputFile files(terminal);
  KeyPrompt prompt(terminal);
  EXPECT_EQ(NormalEnd(0, console, files, prompt), 0);
  EXPECT_EQ(console.calls, std::vector<std::string>{"restore"});
  // The terminal is in the foreground with a key ready, so the prompt would have run had NormalEnd
  // called it.
  EXPECT_TRUE(terminal.log.empty());
}

}  // namespace
}  // namespace tepimola::services
