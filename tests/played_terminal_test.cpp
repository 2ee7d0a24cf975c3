// The built program on a pseudo-terminal that the test plays: it sees every byte the program
// sends, answers the position request when it likes, types keys at any moment, and afterwards
// reads what the program left in the terminal's input for the shell.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace tepimola {
namespace {

using testing::TempDir;

constexpr std::string_view kPositionRequest = "\x1B[6n";
constexpr std::string_view kAnswers = "\x1B[5;1R\x1B[?62;22c";
constexpr std::string_view kHideCursor = "\x1B[?25l";

class PlayedTerminal {
 public:
  PlayedTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      std::abort();
    }
    slaveName_ = ptsname(master_);
    // Held by the test, so that what is left in the input outlives the program.
    slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const struct winsize size = {24, 80, 0, 0};
    if (slave_ < 0 || ioctl(master_, TIOCSWINSZ, &size) != 0) {
      std::abort();
    }
  }
  PlayedTerminal(const PlayedTerminal&) = delete;
  PlayedTerminal& operator=(const PlayedTerminal&) = delete;
  ~PlayedTerminal() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(slave_);
    close(master_);
  }

  // The program in `directory`, the pseudo-terminal its controlling terminal and all its streams.
  void Start(const TempDir& directory, const char* program) {
    child_ = fork();
    if (child_ == 0) {
      const int tty = setsid() < 0 ? -1 : open(slaveName_.c_str(), O_RDWR);
      if (tty < 0 || dup2(tty, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0 ||
          chdir(directory.path().c_str()) != 0 || setenv("TERM", "xterm", 1) != 0 ||
          setenv("LC_ALL", "C.UTF-8", 1) != 0) {
        _exit(127);
      }
      alarm(30);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Keys typed, or answers the terminal gives.
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads what the program sends until `text` has come (true) or a while has passed.
  bool ReadUntil(std::string_view text) {
    for (int round = 0; round < 300 && sent_.find(text) == std::string::npos; ++round) {
      ReadFor(100);
    }
    return sent_.find(text) != std::string::npos;
  }

  // The exit status once the program has ended, everything it sent read.
  int Wait() {
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      ReadFor(20);
    }
    child_ = -1;
    ReadFor(0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What waits in the terminal's input for whoever reads next: the shell.
  std::string LeftForTheShell() {
    struct termios raw = {};
    EXPECT_EQ(tcgetattr(slave_, &raw), 0);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    EXPECT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
    std::string left;
    char buffer[256];
    for (ssize_t got; (got = read(slave_, buffer, sizeof buffer)) > 0;) {
      left.append(buffer, static_cast<std::size_t>(got));
    }
    return left;
  }

  const std::string& Sent() const { return sent_; }

 private:
  void ReadFor(int milliseconds) {
    struct pollfd ready = {master_, POLLIN, 0};
    while (poll(&ready, 1, milliseconds) > 0) {
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) {
        return;
      }
      sent_.append(buffer, static_cast<std::size_t>(got));
      milliseconds = 0;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  pid_t child_ = -1;
  std::string sent_;
};

// Typed before the run asks anything: the keys would be read with the answers, so the run
// does not ask and draws plain text; the keys wait for the shell.
TEST(PlayedTerminal, KeysWaitingAtTheStartAreNotReadAndThePositionIsNotAsked) {
  TempDir dir;
  PlayedTerminal terminal;
  terminal.Type("echo typed\r");
  terminal.Start(dir, TEPIMOLA_PROGRAM);
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Sent().find(kPositionRequest), std::string::npos);
  EXPECT_NE(terminal.Sent().find(" :) Ok!"), std::string::npos);
  EXPECT_EQ(terminal.LeftForTheShell(), "echo typed\n");
}

// Typed just as the terminal answers: the answers are taken, the keys put back.
TEST(PlayedTerminal, KeysTypedAmongTheAnswersArePutBack) {
  TempDir dir;
  PlayedTerminal terminal;
  terminal.Start(dir, TEPIMOLA_PROGRAM);
  ASSERT_TRUE(terminal.ReadUntil(kPositionRequest));
  terminal.Type("k" + std::string(kAnswers) + "j");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_NE(terminal.Sent().find(kHideCursor), std::string::npos) << "the screen was not used";
  EXPECT_EQ(terminal.LeftForTheShell(), "kj");
}

// An answer later than the run waits for at the start (a slow link) is still taken before the
// run ends, and nothing of it reaches the shell; a key typed meanwhile does.
TEST(PlayedTerminal, AnswersThatComeLateNeverReachTheShell) {
  TempDir dir;
  PlayedTerminal terminal;
  terminal.Start(dir, TEPIMOLA_PROGRAM);
  ASSERT_TRUE(terminal.ReadUntil(kPositionRequest));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  terminal.Type("x" + std::string(kAnswers));
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Sent().find(kHideCursor), std::string::npos) << "too late for the screen";
  EXPECT_EQ(terminal.LeftForTheShell(), "x");
}

// Nor are late answers taken for the key that a failure report waits for.
TEST(PlayedTerminal, LateAnswersAreNotTheKeyThePromptWaitsFor) {
  TempDir dir;
  PlayedTerminal terminal;
  terminal.Start(dir, TEPIMOLA_VARIANT_OUT_OF_RANGE);
  ASSERT_TRUE(terminal.ReadUntil(kPositionRequest));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  terminal.Type(kAnswers);
  ASSERT_TRUE(terminal.ReadUntil("Beliebige Taste"));
  // Still waiting for a key of the user's.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  terminal.Type("q");
  EXPECT_EQ(terminal.Wait(), 5);
  EXPECT_EQ(terminal.LeftForTheShell(), "");
}

}  // namespace
}  // namespace tepimola
