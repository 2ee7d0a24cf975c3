// The built program on a real terminal emulator: what the screen shows, where the cursor is
// left and in what state the terminal is handed back to the shell.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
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

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tepimola {
namespace {

using testing::Quoted;
using testing::ReadFile;
using testing::TempDir;
using testing::TmuxSession;

using Rows = std::vector<std::string>;

std::string Repeat(const std::string& glyph, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += glyph;
  }
  return text;
}

const std::string kFull = "\u2588";
const std::string kEmpty = "\u2592";
const std::string kOkBar = Repeat(kFull, 50) + " :) Ok!";

// The shell line that clears the screen, puts the cursor at (row, column) and runs the command;
// the status goes behind it, where the program left the cursor.
std::string RunAt(const TempDir& dir, int row, int column, const std::string& command) {
  return "cd " + Quoted(dir.path().string()) + "; printf '\\033[2J\\033[" + std::to_string(row) +
         ";" + std::to_string(column) + "H'; " + command + "; echo \"status=$?\"";
}

// The shell line that clears the screen, puts the cursor on row 5 and runs `script` in sh: not in
// the interactive shell itself, since bash puts back the settings of a job that a signal ended
// and so would hide a program that left them changed. The script says its status itself.
std::string RunScript(const TempDir& dir, const std::string& script) {
  std::ofstream(dir.path() / "run.sh") << script;
  return "cd " + Quoted(dir.path().string()) + "; printf '\\033[2J\\033[5;1H'; sh run.sh";
}

const std::string kProgram = Quoted(TEPIMOLA_PROGRAM);
const std::string kLongRun = Quoted(TEPIMOLA_VARIANT_LONG);
const std::string kLongRunName = std::filesystem::path(TEPIMOLA_VARIANT_LONG).filename().string();
const std::string kOutOfRange = Quoted(TEPIMOLA_VARIANT_OUT_OF_RANGE);
// What makes the long run last some seconds: each of its writes to the output file 10 ms slower.
const std::string kSlowed = std::string("LD_PRELOAD=") + TEPIMOLA_SLOW_FILE_WRITES +
                            " TEPIMOLA_TEST_WRITE_DELAY_MS=10"
                            " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ";

bool Shows(const Rows& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

bool HasRow(const Rows& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The row the shell's echo prints after the run; the typed command line also holds "status=",
// so only a row that is nothing but the status counts.
bool IsStatusRow(const std::string& row) {
  return row.size() > 7 && row.rfind("status=", 0) == 0 &&
         row.find_first_not_of("0123456789", 7) == std::string::npos;
}

auto StatusShown = [](const Rows& rows) {
  return std::any_of(rows.begin(), rows.end(), IsStatusRow);
};

bool HasRowStarting(const Rows& rows, const std::string& start) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.rfind(start, 0) == 0; });
}

// A screen where the shell has shown its prompt again after the run.
auto PromptBack = [](const Rows& rows) {
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (IsStatusRow(rows[i]) && !rows[i + 1].empty()) {
      return true;
    }
  }
  return false;
};

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) {
      GTEST_SKIP() << "tmux is not installed: no terminal emulator to run the program in";
    }
  }
  TempDir dir_;
};

TEST_F(Terminal, FromColumn1TheBarAndVerdictShareARowAndTheShellGetsNoAnswerBytes) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kProgram));
  ASSERT_TRUE(tmux.WaitFor(PromptBack));
  // Anything the terminal answered and the program left unread would come up at the prompt.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Rows rows = tmux.Screen();
  EXPECT_EQ(rows[4], kOkBar);
  EXPECT_EQ(rows[5], "status=0");
  EXPECT_EQ(rows[6], tmux.Prompt());
  EXPECT_EQ(tmux.Display("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"), "1 0 24");
}

struct StartCase {
  const char* what;
  int column;
  Rows expected;  // rows 5 to 7, "$" for the prompt
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.what; }

class TerminalStart : public Terminal, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TerminalStart, ShowsTheseRows) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, GetParam().column, kProgram));
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  Rows expected = GetParam().expected;
  std::replace(expected.begin(), expected.end(), std::string("$"), tmux.Prompt());
  EXPECT_EQ(Rows(rows.begin() + 4, rows.begin() + 7), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, TerminalStart,
    ::testing::Values(StartCase{"Column10LeavesEmptyCellsBehindTheVerdict",
                                10,
                                {kOkBar + Repeat(kEmpty, 2), "status=0", "$"}},
                      StartCase{"Column31FitsTheEmptyBarExactly",
                                31,
                                {kOkBar + Repeat(kEmpty, 23), "status=0", "$"}},
                      StartCase{"Column32MovesTheBarToTheNextRow", 32, {"", kOkBar, "status=0"}}),
    [](const auto& row) { return std::string(row.param.what); });

TEST_F(Terminal, FromTheBottomRowTheWindowScrollsAndTheLastRowStays) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  const std::string marks = "printf '\\033[2J\\033[3;1Htop\\033[25;1HBOTTOM\\033[25;3H'; ";
  tmux.Type("cd " + Quoted(dir_.path().string()) + "; " + marks + kProgram +
            "; echo \"status=$?\"; sleep 600");
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  Rows expected(25);
  expected[0] = "top";        // scrolled up twice: at the first output and by the line end
  expected[22] = kOkBar;      // printed on row 24, then scrolled
  expected[23] = "status=0";  // the cursor was left at column 1 of the window's bottom row
  expected[24] = "BOTTOM";
  EXPECT_EQ(rows, expected);
}

TEST_F(Terminal, FortyColumnsWrapTheBarAndKeepTheVerdictBehindIt) {
  TmuxSession tmux(40, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kProgram));
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  const auto status = std::find(rows.begin(), rows.end(), "status=0");
  ASSERT_NE(status, rows.end());
  ASSERT_GE(status - rows.begin(), 2);
  // Each redraw past 40 cells wraps, and its move to column 1 works on the row it ended on.
  EXPECT_EQ(*(status - 1), Repeat(kFull, 10) + " :) Ok!");
  EXPECT_EQ(*(status - 2), Repeat(kFull, 40));
}

TEST_F(Terminal, AFailureReportContinuesWhereTheBarStopped) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kOutOfRange));
  // On a terminal the report is followed by the key prompt; one key ends the run.
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "Beliebige Taste"); }));
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  EXPECT_EQ(rows[4], Repeat(kEmpty, 50));
  EXPECT_EQ(rows[5], "Unzul\u00e4ssiger Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:00C4");
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7], "Beliebige Taste zum Fortsetzen dr\u00fccken");
  EXPECT_EQ(rows[8], "status=5");
}

// A disk that fills while a bar wrapped over two rows has fewer full cells than its first row
// holds: the redraw stands on the bar's first row, yet the report starts on the row after its
// last, and the bar's second row stays whole.
TEST_F(Terminal, AReportInTheMiddleOfAWrappedBarStartsBelowItsLastRow) {
  TmuxSession tmux(40, 10, "C.UTF-8");
  // No file may grow: the first block's write is refused, a few payload lines into the run.
  tmux.Type(RunAt(dir_, 2, 1, "(ulimit -f 0; exec " + kProgram + ")"));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "Beliebige Taste"); }));
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  ASSERT_TRUE(rows[1].rfind(kFull, 0) == 0 && rows[1].find(kEmpty) != std::string::npos)
      << "not a failure in the bar's first row: " << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[2], Repeat(kEmpty, 10)) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[3].rfind("Diskette/Festplatte voll in Modul", 0), 0u)
      << ::testing::PrintToString(rows);
  EXPECT_TRUE(HasRow(rows, "status=61"));
}

// Where the position may not be asked, the screen is a teletype, still readable.
struct TeletypeCase {
  const char* what;
  std::string command;
};

void PrintTo(const TeletypeCase& row, std::ostream* out) { *out << row.what; }

class TerminalTeletype : public Terminal, public ::testing::WithParamInterface<TeletypeCase> {};

TEST_P(TerminalTeletype, ShowsTheBarAndEnds) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, GetParam().command));
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  // The shell may put a job's number in between.
  EXPECT_NE(std::find(rows.begin(), rows.end(), kOkBar), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "status=0"), rows.end());
}

INSTANTIATE_TEST_SUITE_P(
    NotAsked, TerminalTeletype,
    ::testing::Values(TeletypeCase{"NoControllingTerminal", "setsid -w " + kProgram},
                      TeletypeCase{"UnknownTerminal", "TERM=no-such-terminal " + kProgram},
                      TeletypeCase{"NoScrollRegionNorPositionReport", "TERM=vt52 " + kProgram}),
    [](const auto& row) { return std::string(row.param.what); });

class DumbTerminal : public Terminal, public ::testing::WithParamInterface<std::string> {};

// What the pane sent through pipe-pane into `raw`, read while the pipe is still open: tmux hands
// the pipe what it shows on its own time, and a pipe closed first loses the rest. The file is
// read until `text` stands in it twice (the typed command's echo, then the output), or as it is
// after some seconds.
std::string Piped(const std::string& raw, const std::string& text) {
  std::string output;
  for (int round = 0; round < 500; ++round) {
    output = ReadFile(raw);
    const std::size_t first = output.find(text);
    if (first != std::string::npos && output.find(text, first + 1) != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return output;
}

// However many redraws a payload has, a terminal without addressing gets the bar once, and no
// escape sequence.
TEST_P(DumbTerminal, GetsPlainTextAndEachCellOnce) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  const std::string raw = (dir_.path() / "raw").string();
  tmux.Tmux("pipe-pane -o " + Quoted("cat > " + Quoted(raw)));
  tmux.Type(RunAt(dir_, 5, 1, "TERM=dumb " + GetParam()));
  ASSERT_TRUE(tmux.WaitFor(StatusShown, std::chrono::minutes(5)));
  EXPECT_EQ(tmux.Screen()[4], kOkBar);
  const std::string output = Piped(raw, "status=");
  tmux.Tmux("pipe-pane");
  const std::size_t begin = output.find(kEmpty);
  const std::size_t end = output.find("status=", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string bar = output.substr(begin, end - begin);
  EXPECT_EQ(bar.find('\x1B'), std::string::npos)
      << "an escape sequence reached a terminal that has none";
  // 50 empty and 50 full cells of 3 bytes, one carriage return, the verdict and its line end.
  EXPECT_LE(bar.size(), 50u * 3 + 50 * 3 + 1 + 7 + 2 + 16) << "bytes sent for the bar";
}

INSTANTIATE_TEST_SUITE_P(Payloads, DumbTerminal, ::testing::Values(kProgram, kLongRun),
                         [](const auto& row) {
                           return row.param == kProgram ? "Shipped" : "ManyRedraws";
                         });

TEST_F(Terminal, CLocaleShowsTheBarInAscii) {
  TmuxSession tmux(80, 25, "C");
  tmux.Type(RunAt(dir_, 5, 1, kProgram));
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  EXPECT_EQ(tmux.Screen()[4], std::string(50, '#') + " :) Ok!");
}

// Lists what the terminal settings lack of the shell's usual ones.
const std::string kSettingsCheck =
    "; stty -a | tr ' ;' '\\n\\n' | grep -x -e -isig -e -echo -e -icanon | tr '\\n' ' '; "
    "echo settings-checked";

TEST_F(Terminal, BreakAndSuspendKeysDuringALongRunChangeNothing) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kLongRun) + kSettingsCheck);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  tmux.Keys("C-c");
  tmux.Keys("C-\\\\");
  tmux.Keys("C-z");
  tmux.Keys("-l hello");
  ASSERT_FALSE(Shows(tmux.Screen(), " :) Ok!")) << "the run ended before the keys were typed";
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "settings-checked"); },
                           std::chrono::minutes(5)));
  const Rows rows = tmux.Screen();
  EXPECT_EQ(rows[4], kOkBar);
  EXPECT_EQ(rows[5], "status=0");
  EXPECT_EQ(rows[6], "settings-checked") << "settings left changed";
  // The typed keys were not shown during the run, but kept for the shell.
  EXPECT_EQ(rows[7], tmux.Prompt() + " hello");
  EXPECT_FALSE(Shows(rows, "^C"));
  EXPECT_FALSE(Shows(rows, "^Z"));
}

struct EndingCase {
  const char* what;
  int number;
};

void PrintTo(const EndingCase& row, std::ostream* out) { *out << row.what; }

class TerminalEnding : public Terminal, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(TerminalEnding, HandsTheTerminalBackAndEndsByTheSignal) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  // The shell in between writes its pid and becomes the program; no core file for SIGQUIT.
  tmux.Type(RunScript(dir_, "ulimit -c 0\n" + kSlowed + "sh -c 'echo $$ > pid; exec \"$0\"' " +
                                kLongRun + "\necho \"status=$?\"" + kSettingsCheck + "\n"));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  const pid_t pid = std::stoi(ReadFile(dir_.path() / "pid"));
  ASSERT_EQ(kill(pid, GetParam().number), 0);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "settings-checked"); },
                           std::chrono::minutes(5)));
  const Rows rows = tmux.Screen();
  // The shell's next words start a fresh line below the bar, not in its middle.
  EXPECT_TRUE(HasRowStarting(rows, "status=" + std::to_string(128 + GetParam().number)))
      << ::testing::PrintToString(rows);
  EXPECT_FALSE(Shows(rows, " :) Ok!"));
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find("-i"), std::string::npos) << "settings left changed: " << row;
    EXPECT_EQ(row.find("-echo"), std::string::npos) << "settings left changed: " << row;
  }
  EXPECT_EQ(tmux.Display("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"), "1 0 24");
}

// On a terminal the run reads terminfo and loads the locale's conversion, which take more stack
// than a small limit leaves: each run under 16 KiB the system starts writes the exact file;
// one it cannot start at all (its loader stops) creates nothing.
TEST_F(Terminal, UnderASixteenKibibyteStackEachRunWritesTheExactFileOrNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs more stack than 16 KiB";
#endif
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunScript(dir_,
                      "for i in 0 1 2 3 4 5 6 7 8 9; do\n"
                      "  (ulimit -s 16; exec " +
                          kProgram +
                          ")\n"
                          "  echo $? > status.$i\n"
                          "  if [ -e TEPIMOLA.ZIP ]; then mv TEPIMOLA.ZIP got.$i; fi\n"
                          "done\n"
                          "echo runs-done\n"));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "runs-done"); },
                           std::chrono::minutes(2)));
  const std::string shipped = ReadFile(TEPIMOLA_SHIPPED_ZIP);
  int ran = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string status = ReadFile(dir_.path() / ("status." + std::to_string(i)));
    const std::filesystem::path got = dir_.path() / ("got." + std::to_string(i));
    if (status == "0\n") {
      ++ran;
      EXPECT_EQ(ReadFile(got), shipped) << "run " << i;
    } else {
      EXPECT_FALSE(std::filesystem::exists(got)) << "run " << i << " ended with " << status;
    }
  }
  EXPECT_GT(ran, 0) << "the system started no run under 16 KiB of stack";
}

// strace that may trace here and can hold a call at its exit.
const char* WhyStraceCannotDelay() {
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    return "strace is not installed";
  }
  if (std::system("strace -o /dev/null -e inject=ioctl:delay_exit=1 true >/dev/null 2>&1") != 0) {
    return "strace may not trace here (ptrace refused) or cannot delay a call";
  }
  return nullptr;
}

// Whether the terminal at `tty` echoes typed keys now.
bool Echoes(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct termios settings = {};
  const bool got = fd >= 0 && tcgetattr(fd, &settings) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return !got || (settings.c_lflag & ECHO) != 0;
}

TEST_F(Terminal, ASignalRightAfterTheSettingsChangeHandsThemBack) {
  if (const char* why = WhyStraceCannotDelay()) {
    GTEST_SKIP() << why;
  }
  // Every terminal call is held a second at its exit, the first change of the settings too: a
  // signal sent once the echo is off arrives before the program's next step.
  TmuxSession tmux(80, 25, "C.UTF-8");
  const std::string tty = tmux.Display("#{pane_tty}");
  tmux.Type(RunScript(dir_,
                      "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -o /dev/null "
                      "-e trace=ioctl -e inject=ioctl:delay_exit=1000000 "
                      "sh -c 'echo $$ > pid; exec \"$0\"' " +
                          kProgram + "\necho \"status=$?\"" + kSettingsCheck +
                          "\nread -r typed; echo \"typed=$typed\"\n"));
  // Once the pid is written, the interactive shell has put back its own settings for the
  // command: an echo off seen after that is the program's.
  const auto pidFile = dir_.path() / "pid";
  ASSERT_TRUE(tmux.WaitFor([&](const Rows&) { return !ReadFile(pidFile).empty(); }));
  ASSERT_TRUE(tmux.WaitFor([&](const Rows&) { return !Echoes(tty); })) << "echo never went off";
  ASSERT_EQ(kill(std::stoi(ReadFile(pidFile)), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "settings-checked"); },
                           std::chrono::minutes(5)));
  Rows rows = tmux.Screen();
  EXPECT_TRUE(Shows(rows, "status=" + std::to_string(128 + SIGTERM)));
  EXPECT_TRUE(HasRow(rows, "settings-checked"))
      << "settings left changed: " << ::testing::PrintToString(rows);
  // Typed into a plain read, the line shows only when the terminal echoes it.
  tmux.Type("typed-back");
  ASSERT_TRUE(tmux.WaitForText("typed=typed-back"));
  rows = tmux.Screen();
  EXPECT_TRUE(HasRow(rows, "typed-back")) << "no echo: " << ::testing::PrintToString(rows);
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1") << "the cursor left hidden";
}

// What the terminal shows of its state: the cursor and the scroll region.
const std::string kTerminalState = "#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}";

// The long run started from the interactive shell, its pid written where the test finds it;
// `slowed`, each of its writes to the output file 10 ms slower, so that it lasts some seconds.
std::string LongRunWithPid(const TempDir& dir, bool slowed = false) {
  return "cd " + Quoted(dir.path().string()) + "; printf '\\033[2J\\033[5;1H'; " +
         (slowed ? kSlowed : "") + "sh -c 'echo $$ > pid; exec \"$0\"' " + kLongRun +
         "; echo \"status=$?\"";
}

TEST_F(Terminal, KeysTypedBeforeTheRunReachTheShellAfterIt) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type("sleep 1; " + RunAt(dir_, 5, 1, kProgram));
  tmux.Type("echo typed");  // while the shell still sleeps
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return HasRow(rows, "typed"); }))
      << ::testing::PrintToString(tmux.Screen());
  const Rows rows = tmux.Screen();
  EXPECT_TRUE(HasRow(rows, "status=0"));
  EXPECT_TRUE(Shows(rows, Repeat(kFull, 50) + " :) Ok!"));
}

TEST_F(Terminal, AStoppedRunHandsTheTerminalBackAndTakesItAgainWhenContinued) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(LongRunWithPid(dir_));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  const pid_t pid = std::stoi(ReadFile(dir_.path() / "pid"));
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "Stopped"); }));
  ASSERT_TRUE(tmux.WaitForShellPrompt());
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24") << "the cursor or scroll region left changed";
  tmux.Type(kSettingsCheck.substr(2));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return HasRow(rows, "settings-checked"); }))
      << "settings left changed: " << ::testing::PrintToString(tmux.Screen());
  tmux.Type("fg");
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kLongRunName); }));
  tmux.Keys("-l hello");  // during the continued run: not shown, kept for the shell
  // The shell went on to its next command at the stop; the run draws on where it stood.
  ASSERT_TRUE(
      tmux.WaitFor([](const Rows& rows) { return HasRow(rows, kOkBar); }, std::chrono::minutes(5)))
      << ::testing::PrintToString(tmux.Screen());
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "# hello"); }))
      << "the typed keys did not reach the shell: " << ::testing::PrintToString(tmux.Screen());
  const Rows rows = tmux.Screen();
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  for (const std::string& row : rows) {
    if (row.find(kFull) != std::string::npos) {
      EXPECT_EQ(row.find("hello"), std::string::npos) << "typed keys shown in the bar: " << row;
    }
  }
}

TEST_F(Terminal, AWindowThatGrowsGetsItsWholeHeightAsScrollRegionAtTheEnd) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kLongRun));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  tmux.Tmux("resize-window -x 80 -y 35");
  ASSERT_TRUE(tmux.WaitFor(StatusShown, std::chrono::minutes(5)));
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 34");
  EXPECT_TRUE(HasRow(tmux.Screen(), kOkBar));
}

TEST_F(Terminal, AWindowShrunkBelowTheScreenFinishesInPlainTextOnAFreshLine) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kLongRun));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  tmux.Tmux("resize-window -x 80 -y 12");
  ASSERT_TRUE(tmux.WaitFor(StatusShown, std::chrono::minutes(5)));
  const Rows rows = tmux.Screen();
  const auto status = std::find(rows.begin(), rows.end(), "status=0");
  ASSERT_NE(status, rows.end()) << ::testing::PrintToString(rows);
  ASSERT_GE(status - rows.begin(), 1);
  // The full cells and the verdict drawn again from column 1 of a line of its own.
  EXPECT_EQ(*(status - 1), kOkBar) << ::testing::PrintToString(rows);
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 11");
}

// The size of the terminal at `tty`, "columns x rows", as the program gets it.
std::string SizeOf(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct winsize size = {};
  const bool got = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return got ? std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) : "";
}

struct GrownCase {
  const char* what;
  int width;  // of the window at the start; the bar wraps in 40 columns
  int height;
};

void PrintTo(const GrownCase& row, std::ostream* out) { *out << row.what; }

class TerminalGrown : public Terminal, public ::testing::WithParamInterface<GrownCase> {};

// The window grows to 100 x 30 while the run waits to write its first block, which then fails
// (no file may grow): the report and the prompt are laid out at the new width, below the bar
// wherever the terminal moved it, and the scroll region spans the new window but its last row.
TEST_P(TerminalGrown, LaysOutTheReportAndThePromptAtTheNewSize) {
  const GrownCase& c = GetParam();
  TmuxSession tmux(c.width, c.height, "C.UTF-8");
  const std::string tty = tmux.Display("#{pane_tty}");
  tmux.Type(
      RunAt(dir_, 2, 1, "(ulimit -f 0; TEPIMOLA_TEST_WRITE_GATE=gate " + kSlowed + kLongRun + ")"));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  tmux.Tmux("resize-window -x 100 -y 30");
  // Once the terminal has its new size, the program has its SIGWINCH: the write may go on.
  ASSERT_TRUE(tmux.WaitFor([&](const Rows&) { return SizeOf(tty) == "100x30"; }));
  std::ofstream(dir_.path() / "gate").put('\n');
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "Beliebige Taste"); }));
  EXPECT_EQ(tmux.Display(kTerminalState), "0 0 28");
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 29");
  const Rows rows = tmux.Screen();
  // The bar as it stood at the failure: its first cells may be full already.
  const auto bar = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.rfind(kEmpty, 0) == 0 || row.rfind(kFull, 0) == 0;
  });
  const int barRows = c.width < 50 ? 2 : 1;
  ASSERT_LE(bar + barRows + 4, rows.end()) << ::testing::PrintToString(rows);
  std::string cells;
  for (int row = 0; row < barRows; ++row) {
    cells += bar[row];
  }
  const std::size_t firstEmpty = cells.find(kEmpty);
  const int full =
      firstEmpty == std::string::npos ? 50 : static_cast<int>(firstEmpty / kFull.size());
  EXPECT_EQ(cells, Repeat(kFull, full) + Repeat(kEmpty, 50 - full))
      << ::testing::PrintToString(rows);
  EXPECT_EQ(bar[barRows - 1].size(),
            static_cast<std::size_t>(50 - (barRows - 1) * c.width) * kEmpty.size());
  EXPECT_EQ(bar[barRows].rfind("Diskette/Festplatte voll in Modul TEPIMOLA an Adresse ", 0), 0u)
      << ::testing::PrintToString(rows);
  EXPECT_EQ(bar[barRows].size(), 63u) << ::testing::PrintToString(rows);
  EXPECT_EQ(bar[barRows + 1], "") << ::testing::PrintToString(rows);
  EXPECT_EQ(bar[barRows + 2], "Beliebige Taste zum Fortsetzen dr\u00fccken");
  EXPECT_EQ(bar[barRows + 3], "status=61");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalGrown,
                         ::testing::Values(GrownCase{"From60x20", 60, 20},
                                           GrownCase{"From40x10", 40, 10}),
                         [](const auto& row) { return std::string(row.param.what); });

class TerminalHandedOver : public Terminal, public ::testing::WithParamInterface<int> {};

// A window shrunk below the screen hands the bar over to plain text; the cursor stays hidden
// for the rest of the run, and is shown again at its end, or at a signal that ends it.
TEST_P(TerminalHandedOver, KeepsTheCursorHiddenUntilTheRunEnds) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  const std::string raw = (dir_.path() / "raw").string();
  tmux.Tmux("pipe-pane -o " + Quoted("cat > " + Quoted(raw)));
  const std::filesystem::path gate = dir_.path() / "gate";
  std::ofstream(gate).put('\n');
  tmux.Type("cd " + Quoted(dir_.path().string()) + "; printf '\\033[2J\\033[5;1H'; " +
            "TEPIMOLA_TEST_WRITE_GATE=gate " + kSlowed + "sh -c 'echo $$ > pid; exec \"$0\"' " +
            kLongRun + "; echo \"status=$?\"");
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  tmux.Tmux("resize-window -x 40 -y 10");
  // The hand-over gives the scroll region back; then the run is held at its next write.
  ASSERT_TRUE(tmux.WaitFor([&](const Rows&) {
    return ReadFile(raw).find("\x1B[r") != std::string::npos;
  })) << "no hand-over to plain text";
  std::filesystem::remove(gate);
  EXPECT_EQ(tmux.Display(kTerminalState), "0 0 9");
  const pid_t pid = std::stoi(ReadFile(dir_.path() / "pid"));
  ASSERT_EQ(kill(pid, 0), 0) << "the run ended too soon";
  if (GetParam() != 0) {
    ASSERT_EQ(kill(pid, GetParam()), 0);
  } else {
    std::ofstream(gate).put('\n');
  }
  ASSERT_TRUE(tmux.WaitFor(StatusShown, std::chrono::minutes(5)));
  EXPECT_TRUE(
      HasRow(tmux.Screen(), "status=" + std::to_string(GetParam() == 0 ? 0 : 128 + GetParam())));
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 9");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, TerminalHandedOver, ::testing::Values(0, SIGTERM),
                         [](const auto& row) { return row.param == 0 ? "TheEnd" : "Terminate"; });

struct SizeCase {
  const char* what;
  int rows;              // of the window
  std::string settings;  // run in the pane before the program
};

void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.what; }

class TerminalSize : public Terminal, public ::testing::WithParamInterface<SizeCase> {};

// Sizes no screen can have, or that no terminal reports, end in plain text with the terminal
// handed back as it was.
TEST_P(TerminalSize, GivesPlainTextAndHandsTheTerminalBack) {
  const SizeCase& c = GetParam();
  TmuxSession tmux(80, c.rows, "C.UTF-8");
  const std::string raw = (dir_.path() / "raw").string();
  tmux.Tmux("pipe-pane -o " + Quoted("cat > " + Quoted(raw)));
  tmux.Type("cd " + Quoted(dir_.path().string()) + "; " + c.settings + kProgram +
            "; echo \"status=$?\"; stty sane" + kSettingsCheck);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return HasRow(rows, "settings-checked"); }))
      << ::testing::PrintToString(tmux.Screen());
  const std::string output = Piped(raw, "settings-checked");
  tmux.Tmux("pipe-pane");
  EXPECT_NE(output.find("status=0"), std::string::npos) << output;
  EXPECT_NE(output.find(Repeat(kFull, 50) + " :) Ok!"), std::string::npos);
  EXPECT_EQ(output.find("\x1B[6n"), std::string::npos) << "the position was asked";
  // `stty sane` gives the size back; the scroll region was never set, so it spans the window.
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 " + std::to_string(c.rows - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Unreal, TerminalSize,
    ::testing::Values(
        SizeCase{"TwoRows", 2, ""},
        SizeCase{"LargestInt", 25, "stty rows 0 cols 0; LINES=2147483647 COLUMNS=2147483647 "},
        SizeCase{"AHundredThousand", 25, "stty rows 0 cols 0; LINES=100000 COLUMNS=100000 "},
        // Serial consoles and some containers tell no size: terminfo's 24 lines are a guess
        // that this window belies.
        SizeCase{"NoneOnATallWindow", 50, "stty rows 0 cols 0; "}),
    [](const auto& row) { return std::string(row.param.what); });

// Every signal whose default action ends the process, caught or not by the program before.
INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalEnding,
    ::testing::Values(EndingCase{"Terminate", SIGTERM}, EndingCase{"HangUp", SIGHUP},
                      EndingCase{"Quit", SIGQUIT}, EndingCase{"User1", SIGUSR1},
                      EndingCase{"User2", SIGUSR2}, EndingCase{"Alarm", SIGALRM},
                      EndingCase{"VirtualAlarm", SIGVTALRM}, EndingCase{"Profile", SIGPROF},
                      EndingCase{"CpuLimit", SIGXCPU}, EndingCase{"BadSystemCall", SIGSYS},
                      EndingCase{"Trap", SIGTRAP}, EndingCase{"Abort", SIGABRT},
                      EndingCase{"BusError", SIGBUS}, EndingCase{"FloatingPoint", SIGFPE},
                      EndingCase{"IllegalInstruction", SIGILL},
                      EndingCase{"SegmentationFault", SIGSEGV}, EndingCase{"Poll", SIGPOLL},
                      EndingCase{"PowerFailure", SIGPWR}, EndingCase{"RealTimeFirst", SIGRTMIN},
                      EndingCase{"RealTimeLast", SIGRTMAX}),
    [](const auto& row) { return std::string(row.param.what); });

TEST_F(Terminal, ABackgroundJobDrawsNothingAndChangesNoSetting) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunAt(dir_, 5, 1, kProgram + " & wait $!") + kSettingsCheck);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return HasRow(rows, "settings-checked"); }))
      << "settings left changed: " << ::testing::PrintToString(tmux.Screen());
  const Rows rows = tmux.Screen();
  EXPECT_TRUE(HasRow(rows, "status=0"));
  EXPECT_FALSE(Shows(rows, kEmpty)) << "drawn from the background";
  EXPECT_FALSE(Shows(rows, " :) Ok!")) << "drawn from the background";
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "TEPIMOLA.ZIP"));
}

// Whether the process has ended (and been reaped), looked at until the deadline.
bool EndsWithin(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (kill(pid, 0) != 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(Terminal, ARunContinuedInTheBackgroundDrawsNothingAndInTheForegroundGoesOnBelowTheShell) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(LongRunWithPid(dir_, true));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  const pid_t pid = std::stoi(ReadFile(dir_.path() / "pid"));
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "Stopped"); }));
  ASSERT_TRUE(tmux.WaitForShellPrompt());
  tmux.Type("bg");
  // The shell's line for the job it continued, "[1]+ COMMAND &", wraps where the temporary
  // directory's name makes it long: its start is what is looked for.
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
      return row.rfind("[1]+ ", 0) == 0 && row.find("Stopped") == std::string::npos;
    });
  })) << ::testing::PrintToString(tmux.Screen());
  ASSERT_TRUE(tmux.WaitForShellPrompt());
  // The shell has the terminal while the run goes on: its cursor, its scroll region, its screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Rows before = tmux.Screen();
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(tmux.Screen(), before) << "drawn from the background";
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  ASSERT_EQ(kill(pid, 0), 0) << "the run ended before it could be brought back";
  tmux.Type("fg");
  ASSERT_TRUE(
      tmux.WaitFor([](const Rows& rows) { return HasRow(rows, kOkBar); }, std::chrono::minutes(5)))
      << ::testing::PrintToString(tmux.Screen());
  ASSERT_TRUE(EndsWithin(pid, std::chrono::seconds(60)));
  ASSERT_TRUE(tmux.WaitForShellPrompt());
  const Rows rows = tmux.Screen();
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  // The bar went on below what the shell wrote, and the shell's next prompt below the bar.
  const auto fg = std::find(rows.begin(), rows.end(), tmux.Prompt() + " fg");
  const auto bar = std::find(rows.begin(), rows.end(), kOkBar);
  ASSERT_NE(fg, rows.end()) << ::testing::PrintToString(rows);
  ASSERT_NE(bar, rows.end());
  EXPECT_GT(bar - fg, 1) << ::testing::PrintToString(rows);
  ASSERT_LT(bar + 1, rows.end());
  EXPECT_EQ(*(bar + 1), tmux.Prompt()) << ::testing::PrintToString(rows);
  tmux.Type(kSettingsCheck.substr(2));
  EXPECT_TRUE(tmux.WaitFor([](const Rows& after) { return HasRow(after, "settings-checked"); }))
      << "settings left changed: " << ::testing::PrintToString(tmux.Screen());
}

TEST_F(Terminal, ASignalWhileOutputIsStoppedEndsTheRunAtOnce) {
  TmuxSession tmux(80, 25, "C.UTF-8");
  tmux.Type(RunScript(dir_, kSlowed + "sh -c 'echo $$ > pid; exec \"$0\"' " + kLongRun +
                                "\necho \"status=$?\"" + kSettingsCheck + "\n"));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  const pid_t pid = std::stoi(ReadFile(dir_.path() / "pid"));
  tmux.Keys("C-s");
  // Long enough for the run's next redraw to meet the stopped output.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(EndsWithin(pid, std::chrono::seconds(10))) << "the run waits for the output";
  // The output stays stopped for the shell, as the user left it, until Ctrl-Q.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(StatusShown(tmux.Screen())) << "the output was left running";
  tmux.Keys("C-q");
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "settings-checked"); },
                           std::chrono::minutes(5)));
  const Rows rows = tmux.Screen();
  EXPECT_TRUE(HasRowStarting(rows, "status=" + std::to_string(128 + SIGTERM)))
      << ::testing::PrintToString(rows);
  EXPECT_TRUE(HasRow(rows, "settings-checked"))
      << "settings left changed: " << ::testing::PrintToString(rows);
  // The cursor shown and the scroll region the whole pane: the bottom row scrolls again.
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  tmux.Type("clear; seq 1 30");
  ASSERT_TRUE(tmux.WaitForShellPrompt()) << ::testing::PrintToString(tmux.Screen());
  const Rows after = tmux.Screen();
  EXPECT_EQ(after[23], "30") << ::testing::PrintToString(after);
  EXPECT_EQ(after[24], tmux.Prompt()) << ::testing::PrintToString(after);
}

struct WindowCase {
  const char* what;
  int width;                // of the window at the start
  std::vector<int> widths;  // the window's widths during the run, a second apart
};

void PrintTo(const WindowCase& row, std::ostream* out) { *out << row.what; }

class TerminalWindow : public Terminal, public ::testing::WithParamInterface<WindowCase> {};

// The long run in windows of any width, and in one that narrows and widens while it runs: the
// bytes sent stay those of a few bars, and the screen shows the bar and the verdict.
TEST_P(TerminalWindow, GetsAFewBarsWorthOfBytesAndShowsTheBar) {
  const WindowCase& c = GetParam();
  TmuxSession tmux(c.width, 25, "C.UTF-8");
  const std::string raw = (dir_.path() / "raw").string();
  tmux.Tmux("pipe-pane -o " + Quoted("cat > " + Quoted(raw)));
  tmux.Type(LongRunWithPid(dir_, !c.widths.empty()));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, kEmpty); }));
  for (const int width : c.widths) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tmux.Tmux("resize-window -x " + std::to_string(width) + " -y 25");
  }
  ASSERT_TRUE(EndsWithin(std::stoi(ReadFile(dir_.path() / "pid")), std::chrono::minutes(5)));
  ASSERT_TRUE(tmux.WaitFor(StatusShown)) << ::testing::PrintToString(tmux.Screen());
  const std::string output = Piped(raw, "status=");
  tmux.Tmux("pipe-pane");
  const std::size_t begin = output.find(kEmpty);
  const std::size_t end = output.find("status=", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LE(end - begin, 4000u) << "bytes sent for the bar";
  EXPECT_EQ(tmux.Display(kTerminalState), "1 0 24");
  // The bar's cells and the verdict, read across the rows they wrapped over.
  const Rows rows = tmux.Screen();
  const auto status = std::find(rows.begin(), rows.end(), "status=0");
  ASSERT_NE(status, rows.end()) << ::testing::PrintToString(rows);
  const int width = c.widths.empty() ? c.width : c.widths.back();
  const long barRows = (50 + 7 + width - 1) / width + (50 % width == 0 ? 1 : 0);
  std::string shown;
  for (auto row = status - std::min(barRows, status - rows.begin()); row != status; ++row) {
    shown += *row;
  }
  EXPECT_EQ(shown, kOkBar) << ::testing::PrintToString(rows);
  // Wide enough for the shell's words on one row.
  tmux.Tmux("resize-window -x 80 -y 25");
  tmux.Type(kSettingsCheck.substr(2));
  EXPECT_TRUE(tmux.WaitFor([](const Rows& after) { return HasRow(after, "settings-checked"); }))
      << "settings left changed: " << ::testing::PrintToString(tmux.Screen());
}

INSTANTIATE_TEST_SUITE_P(
    Widths, TerminalWindow,
    ::testing::Values(WindowCase{"Columns10", 10, {}}, WindowCase{"Columns40", 40, {}},
                      WindowCase{"Columns48", 48, {}}, WindowCase{"Columns57", 57, {}},
                      WindowCase{"NarrowedTo40AndWidened", 80, {40, 80}},
                      WindowCase{"NarrowedToOneColumnAndWidened", 80, {1, 80}}),
    [](const auto& row) { return std::string(row.param.what); });

// The C locale shows an umlaut as its letter alone, in the one cell the screen counts for it:
// the report and the prompt wrap where the screen says.
TEST_F(Terminal, CLocaleShowsEachCharacterInOneCell) {
  TmuxSession tmux(39, 25, "C");
  tmux.Type(RunAt(dir_, 5, 1, kOutOfRange));
  ASSERT_TRUE(tmux.WaitFor([](const Rows& rows) { return Shows(rows, "Beliebige Taste"); }));
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(StatusShown));
  const Rows rows = tmux.Screen();
  const std::string report = "Unzulassiger Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:00C4";
  EXPECT_EQ(rows[4], std::string(39, '.')) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[5], std::string(11, '.'));
  EXPECT_EQ(rows[6], report.substr(0, 39));
  EXPECT_EQ(rows[7], report.substr(39));
  EXPECT_EQ(rows[8], "");
  EXPECT_EQ(rows[9], "Beliebige Taste zum Fortsetzen drucken");
  EXPECT_EQ(rows[10], "status=5");
}

}  // namespace
}  // namespace tepimola
