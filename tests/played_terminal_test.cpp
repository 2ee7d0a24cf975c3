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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/blocked_in_read.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using testing::TempDir;

constexpr std::string_view kPositionRequest = "\x1B[6n";
constexpr std::string_view kAnswers = "\x1B[5;1R\x1B[?62;22c";
constexpr std::string_view kHideCursor = "\x1B[?25l";

class PlayedTerminal {
 public:
  explicit PlayedTerminal(unsigned short columns = 80, unsigned short rows = 24) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      std::abort();
    }
    slaveName_ = ptsname(master_);
    // Held by the test, so that what is left in the input outlives the program.
    slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
      std::abort();
    }
    Resize(columns, rows);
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

  // The window's size: the program, in the terminal's foreground, gets SIGWINCH.
  void Resize(unsigned short columns, unsigned short rows) {
    const struct winsize size = {rows, columns, 0, 0};
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
      std::abort();
    }
  }

  // The program in `directory`, the pseudo-terminal its controlling terminal and all its streams;
  // `terminfo` the directory of terminal descriptions, when not the system's; with
  // `writeDelay`, each write to its output file that many milliseconds slower. With `root`, the
  // program runs in that directory as its root (and `program` is its path there).
  void Start(const TempDir& directory, const char* program, const std::string& terminfo = "",
             int writeDelay = 0, const char* term = "xterm", const std::string& root = "") {
    child_ = fork();
    if (child_ == 0) {
      const int tty = setsid() < 0 ? -1 : open(slaveName_.c_str(), O_RDWR);
      const bool entered = root.empty() ? chdir(directory.path().c_str()) == 0
                                        : chdir(root.c_str()) == 0 && chroot(".") == 0;
      if (tty < 0 || dup2(tty, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0 || !entered ||
          setenv("TERM", term, 1) != 0 || setenv("LC_ALL", "C.UTF-8", 1) != 0 ||
          (!terminfo.empty() && setenv("TERMINFO", terminfo.c_str(), 1) != 0)) {
        _exit(127);
      }
      if (writeDelay > 0) {
        const char* sanitizer = getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
        if (setenv("LD_PRELOAD", TEPIMOLA_SLOW_FILE_WRITES, 1) != 0 ||
            setenv("TEPIMOLA_TEST_WRITE_DELAY_MS", std::to_string(writeDelay).c_str(), 1) != 0 ||
            setenv("ASAN_OPTIONS", options.c_str(), 1) != 0) {
          _exit(127);
        }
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

  // Whether the program has ended; what it sent so far is read.
  bool Ended() {
    ReadFor(0);
    int status = 0;
    if (child_ > 0 && waitpid(child_, &status, WNOHANG) == child_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      child_ = -1;
    }
    return child_ < 0;
  }

  // The exit status once the program has ended, everything it sent read.
  int Wait() {
    if (child_ < 0) {
      ReadFor(0);
      return status_;
    }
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

  // The terminal's settings now, as the shell will find them.
  struct termios Settings() const {
    struct termios settings = {};
    EXPECT_EQ(tcgetattr(slave_, &settings), 0);
    return settings;
  }

  void Signal(int number) const { ASSERT_EQ(kill(child_, number), 0); }

  // Waits until the program blocks reading its standard input (true), its typed-ahead keys
  // discarded: what is typed from then on is read.
  bool WaitForRead() {
    for (int round = 0; round < 3000; ++round) {
      if (testing::BlockedInRead(child_, 0)) {
        return true;
      }
      ReadFor(10);
    }
    return false;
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
  int status_ = -1;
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

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

constexpr std::string_view kPastesMarked = "\x1B[?2004h";
constexpr std::string_view kPastesUnmarked = "\x1B[?2004l";

// Whether the terminal was left with pastes unmarked: every request to mark them taken back.
bool PastesLeftUnmarked(const std::string& sent) {
  const std::size_t on = sent.rfind(kPastesMarked);
  return on == std::string::npos || sent.find(kPastesUnmarked, on) != std::string::npos;
}

// 5,000 bytes a user pastes: lines the shell would run, were any of it left for it.
const std::string kPasted =
    std::string(4970, 'p') + "\recho INJECTED-BY-PASTE\r" + std::string(5, 'q');

// How a paste reaches the terminal at the key prompt.
struct PasteCase {
  const char* what;
  const char* term;
  std::vector<std::string> writes;  // each one write, 300 ms after the one before
  bool marked;                      // the terminal is asked to mark pastes
};

void PrintTo(const PasteCase& row, std::ostream* out) { *out << row.what; }

class PlayedPaste : public ::testing::TestWithParam<PasteCase> {};

// A paste at the prompt is one key: it ends the prompt, nothing of it reaches the shell, and the
// terminal is left as it was, pastes unmarked.
TEST_P(PlayedPaste, IsOneKeyAndNothingReachesTheShell) {
  const PasteCase& c = GetParam();
  TempDir dir;
  PlayedTerminal terminal;
  const struct termios before = terminal.Settings();
  terminal.Start(dir, TEPIMOLA_VARIANT_OUT_OF_RANGE, "", 0, c.term);
  ASSERT_TRUE(terminal.ReadUntil(kPositionRequest));
  terminal.Type(kAnswers);
  // The prompt shown, then the program in its read of the key: a paste typed earlier would be
  // discarded as typed ahead.
  ASSERT_TRUE(terminal.ReadUntil("Beliebige Taste"));
  ASSERT_TRUE(terminal.WaitForRead());
  for (std::size_t i = 0; i < c.writes.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    terminal.Type(c.writes[i]);
  }
  EXPECT_EQ(terminal.Wait(), 5);
  EXPECT_TRUE(SameSettings(terminal.Settings(), before));
  EXPECT_EQ(terminal.LeftForTheShell(), "");
  EXPECT_EQ(terminal.Sent().find(kPastesMarked) != std::string::npos, c.marked);
  EXPECT_TRUE(PastesLeftUnmarked(terminal.Sent()));
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, PlayedPaste,
    ::testing::Values(
        // A marked paste is read to its end mark, even after a pause in the middle.
        PasteCase{"marked, paused in the middle",
                  "xterm",
                  {"\x1B[200~" + kPasted.substr(0, 2500), kPasted.substr(2500) + "\x1B[201~"},
                  true},
        PasteCase{
            "marked, its end mark split", "xterm", {"\x1B[200~" + kPasted + "\x1B[20", "1~"}, true},
        // The terminal is asked but does not mark: the burst is the key.
        PasteCase{"one write, unmarked", "xterm", {kPasted}, true},
        // A terminal whose description has no marks is not asked.
        PasteCase{"one write, marks unknown", "screen", {kPasted}, false}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// However the prompt ends, by a key, by Ctrl-C (a key there) or by a signal, the terminal is
// left with pastes unmarked and its settings as found.
TEST(PlayedTerminal, PastesAreUnmarkedAgainOnEveryWayOutOfThePrompt) {
  struct Way {
    const char* what;
    std::string key;
    int signal;
    int status;
  };
  for (const Way& way : {Way{"a key", "x", 0, 5}, Way{"Ctrl-C", "\x03", 0, 5},
                         Way{"SIGTERM", "", SIGTERM, -1}, Way{"SIGHUP", "", SIGHUP, -1}}) {
    TempDir dir;
    PlayedTerminal terminal;
    const struct termios before = terminal.Settings();
    terminal.Start(dir, TEPIMOLA_VARIANT_OUT_OF_RANGE);
    ASSERT_TRUE(terminal.ReadUntil(kPositionRequest)) << way.what;
    terminal.Type(kAnswers);
    ASSERT_TRUE(terminal.ReadUntil(kPastesMarked)) << way.what;
    if (way.signal != 0) {
      terminal.Signal(way.signal);
    } else {
      terminal.Type(way.key);
    }
    EXPECT_EQ(terminal.Wait(), way.status) << way.what;
    EXPECT_TRUE(PastesLeftUnmarked(terminal.Sent())) << way.what;
    EXPECT_TRUE(SameSettings(terminal.Settings(), before)) << way.what;
    EXPECT_EQ(terminal.LeftForTheShell(), "") << way.what;
  }
}

// The terminal's answers in pieces, each after a delay from the request.
struct Piece {
  int afterMilliseconds;
  std::string bytes;
};

struct SplitCase {
  const char* what;
  std::vector<Piece> pieces;
  bool screen;  // the position came by the deadline: the screen is drawn
};

void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.what; }

class PlayedAnswers : public ::testing::TestWithParam<SplitCase> {};

// However the answers come, nothing of them is left for the shell and nothing is taken for keys.
TEST_P(PlayedAnswers, NeverReachTheShell) {
  TempDir dir;
  PlayedTerminal terminal;
  terminal.Start(dir, TEPIMOLA_PROGRAM);
  ASSERT_TRUE(terminal.ReadUntil(kPositionRequest));
  const auto asked = std::chrono::steady_clock::now();
  for (const Piece& piece : GetParam().pieces) {
    std::this_thread::sleep_until(asked + std::chrono::milliseconds(piece.afterMilliseconds));
    terminal.Type(piece.bytes);
  }
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.LeftForTheShell(), "");
  EXPECT_EQ(terminal.Sent().find(kHideCursor) != std::string::npos, GetParam().screen);
  EXPECT_NE(terminal.Sent().find(" :) Ok!"), std::string::npos);
}

std::vector<Piece> ByteByByte(std::string_view bytes, int overMilliseconds) {
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    pieces.push_back({static_cast<int>(i) * overMilliseconds / static_cast<int>(bytes.size()),
                      std::string(1, bytes[i])});
  }
  return pieces;
}

// A reply to the position request shaped like an answer, its row `digits` ones long.
std::string LongReply(std::size_t digits) {
  return "\x1B[" + std::string(digits, '1') + ";1R\x1B[?62;22c";
}

INSTANTIATE_TEST_SUITE_P(
    Split, PlayedAnswers,
    ::testing::Values(SplitCase{"the position cut across the deadline",
                                {{400, "\x1B[5;"}, {700, "1R\x1B[?62;22c"}},
                                false},
                      SplitCase{"the attributes cut across the deadline",
                                {{400, "\x1B[5;1R\x1B[?62;"}, {700, "22c"}},
                                true},
                      SplitCase{"byte by byte over 0.6 s", ByteByByte(kAnswers, 600), true},
                      SplitCase{"shaped like answers, numbers out of range",
                                {{0, "\x1B[0;1R\x1B[99999;99999R\x1B[5;1;1R\x1B[zz;qqR" +
                                         std::string(kAnswers)}},
                                true},
                      // However long the reply, and with signs: no position, nothing typed.
                      SplitCase{"a reply of 24 digits", {{0, LongReply(24)}}, false},
                      SplitCase{"a reply of 40 digits", {{0, LongReply(40)}}, false},
                      SplitCase{"a reply of 5000 digits", {{0, LongReply(5000)}}, false},
                      SplitCase{"a reply with signs", {{0, "\x1B[-3;-4R\x1B[?62;22c"}}, false}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// The bytes a run sends to a terminal of this size, whose width changes `changes` times during
// the run, `gap` milliseconds apart, to `otherColumns` and back.
struct BytesCase {
  const char* what;
  unsigned short columns;
  unsigned short rows;
  int changes;
  int gap;
  unsigned short otherColumns;
  std::size_t atMost;
  bool screen;  // drawn on the screen (else in plain text)
  const char* term = "xterm";
};

void PrintTo(const BytesCase& row, std::ostream* out) { *out << row.what; }

class PlayedBytes : public ::testing::TestWithParam<BytesCase> {};

// The long run redraws its bar some millions of times: what reaches the terminal is bounded by
// the screen, whatever the width and the window's changes.
TEST_P(PlayedBytes, AreBoundedByTheScreen) {
  const BytesCase& c = GetParam();
  TempDir dir;
  PlayedTerminal terminal(c.columns, c.rows);
  // Slowed down where the window changes, so that they come while the bar fills.
  terminal.Start(dir, TEPIMOLA_VARIANT_LONG, "", c.changes > 0 ? 5 : 0, c.term);
  std::size_t from = 0;
  if (c.screen) {
    ASSERT_TRUE(terminal.ReadUntil(kPositionRequest));
    terminal.Type(kAnswers);
    from = terminal.Sent().size();
  }
  for (int change = 0; change < c.changes && !terminal.Ended(); ++change) {
    terminal.Resize(change % 2 == 0 ? c.otherColumns : c.columns, c.rows);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.gap));
  }
  EXPECT_EQ(terminal.Wait(), 0);
  const std::string sent = terminal.Sent().substr(from);
  EXPECT_LE(sent.size(), c.atMost);
  EXPECT_NE(sent.find(" :) Ok!"), std::string::npos);
  EXPECT_EQ(sent.find(kPositionRequest) == std::string::npos, true);
  EXPECT_EQ(sent.find(kHideCursor) != std::string::npos, c.screen);
  if (c.screen) {
    // The scroll region given back without a size, the cursor shown.
    EXPECT_NE(sent.find("\x1B[r"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.rfind("\x1B[?25h")).find("\x1B[?25l"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PlayedBytes,
    ::testing::Values(BytesCase{"Columns80", 80, 24, 0, 0, 0, 1000, true},
                      BytesCase{"Columns48", 48, 24, 0, 0, 0, 1000, true},
                      BytesCase{"Columns40", 40, 24, 0, 0, 0, 1000, true},
                      BytesCase{"Columns10", 10, 24, 0, 0, 0, 1000, true},
                      // No size told: not asked, plain text (in 80 columns).
                      BytesCase{"NoSize", 0, 0, 0, 0, 0, 1000, false},
                      // Plain text throughout, the bar wrapped: drawn again for each cell added
                      // on a line above, at most 50 times a bar.
                      BytesCase{"PlainTextIn40Columns", 40, 24, 0, 0, 0, 8000, false, "dumb"},
                      BytesCase{"PlainTextIn10Columns", 10, 24, 0, 0, 0, 10000, false, "dumb"},
                      BytesCase{"PlainTextIn80Columns", 80, 24, 0, 0, 0, 1000, false, "dumb"},
                      // Narrowed for a moment during the run, then widened again: in the
                      // narrow window plain text draws the wrapped bar again for each cell
                      // added on a line above, at most 50 times a bar.
                      BytesCase{"NarrowedAndWidened", 80, 24, 2, 1000, 40, 8000, true},
                      BytesCase{"NarrowedToOneColumnAndWidened", 80, 24, 2, 1000, 1, 16000, true},
                      // Each change of the width draws the line again at most once, whatever
                      // the payload.
                      BytesCase{"ResizedTwoHundredTimes", 80, 24, 200, 10, 30, 64000, true}),
    [](const auto& row) { return std::string(row.param.what); });

// xterm's terminal description, as the system has it.
std::string XtermDescription() {
  for (const char* path : {"/lib/terminfo/x/xterm", "/usr/share/terminfo/x/xterm"}) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  }
  return {};
}

// In a root without /dev/tty (nor /dev or /proc at all), the terminal on standard output is
// still the controlling one: with its description from TERMINFO, the screen is drawn.
TEST(PlayedTerminal, WithoutDevTtyTheScreenIsDrawnOnTheTerminalOfStandardOutput) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to enter a root of its own (chroot)";
  }
  if (!TEPIMOLA_PROGRAM_IS_STATIC) {
    GTEST_SKIP() << "this build links its programs dynamically (TEPIMOLA_STATIC_PROGRAMS off)";
  }
  const std::string entry = XtermDescription();
  ASSERT_FALSE(entry.empty()) << "no xterm description";
  TempDir dir;
  const std::filesystem::path root = dir.path() / "root";
  std::filesystem::create_directories(root / "terminfo" / "x");
  std::ofstream(root / "terminfo" / "x" / "xterm", std::ios::binary) << entry;
  std::filesystem::copy_file(TEPIMOLA_PROGRAM, root / "prog");

  PlayedTerminal terminal;
  terminal.Start(dir, "/prog", "/terminfo", 0, "xterm", root.string());
  ASSERT_TRUE(terminal.ReadUntil(kPositionRequest)) << terminal.Sent();
  terminal.Type(kAnswers);
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_NE(terminal.Sent().find(kHideCursor), std::string::npos) << "the screen was not used";
  EXPECT_NE(terminal.Sent().find(" :) Ok!"), std::string::npos);
  std::ifstream written(root / "TEPIMOLA.ZIP", std::ios::binary);
  std::ifstream shipped(TEPIMOLA_SHIPPED_ZIP, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(written), {}) ==
              std::string(std::istreambuf_iterator<char>(shipped), {}));
}

// A terminal description the terminfo library finds damaged: xterm's, its extended table's size
// zeroed. The library says so on standard error, which must not reach the screen.
TEST(PlayedTerminal, ADamagedDescriptionIsPlainTextAndNothingOfTheLibrarysOwnIsShown) {
  std::string entry = XtermDescription();
  ASSERT_GT(entry.size(), 12u) << "no xterm description";
  const auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(entry[at]) |
                                    (static_cast<unsigned char>(entry[at + 1]) << 8));
  };
  const bool wideNumbers = word(0) == 01036;
  std::size_t at = 12 + word(2) + word(4);
  at += at % 2;
  at += word(6) * (wideNumbers ? 4 : 2) + word(8) * 2 + word(10);
  at += at % 2;
  ASSERT_LT(at + 10, entry.size()) << "no extended table";
  entry[at + 8] = 0;
  entry[at + 9] = 0;
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "terminfo" / "x");
  std::ofstream(dir.path() / "terminfo" / "x" / "xterm", std::ios::binary) << entry;

  PlayedTerminal terminal;
  terminal.Start(dir, TEPIMOLA_PROGRAM, (dir.path() / "terminfo").string());
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Sent().find("corrupt"), std::string::npos) << terminal.Sent();
  EXPECT_EQ(terminal.Sent().find(kPositionRequest), std::string::npos);
  EXPECT_NE(terminal.Sent().find(" :) Ok!"), std::string::npos);
}

}  // namespace
}  // namespace tepimola
