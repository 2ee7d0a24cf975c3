// The Windows program on Wine's console, drawn on a real terminal in tmux, held to the POSIX
// program on the same terminal: the same rows once the run is over, for the bar and its
// verdict and for a failure report with its key prompt.
//
// Wine's console draws on the terminal only the rows that hold something, one below the other
// from where it started: a row the program leaves blank takes no row there. And it may still be
// drawing after the program has ended, onto the shell's next prompt. So the rows that hold
// something are compared, in order, up to the status the shell printed after the run.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

using testing::Quoted;
using testing::TempDir;
using testing::TmuxSession;

#define REQUIRE_TMUX()           \
  if (!TmuxSession::Available()) \
  GTEST_SKIP() << "tmux is not installed: no terminal emulator to run the program in"

const std::string kPrompt =
    "Beliebige Taste zum Fortsetzen dr\xC3\xBC"
    "cken";

// The rows that hold something, up to and including the status line.
std::vector<std::string> RowsUpToTheStatus(const std::vector<std::string>& screen) {
  std::vector<std::string> rows;
  for (const std::string& row : screen) {
    if (!row.empty()) {
      rows.push_back(row);
    }
    if (row.starts_with("status=")) {
      break;
    }
  }
  return rows;
}

// Whether the shell's status line is on the screen as a row of its own: the typed command holds
// "status=" too, and shows until the shell's clear has run.
bool StatusShown(TmuxSession& session) {
  for (const std::string& row : session.Screen()) {
    if (row.starts_with("status=")) {
      return true;
    }
  }
  return false;
}

// A key that comes before the type-ahead is discarded does not count: pressed again until the
// run ends and the shell's status shows.
void PressKeysUntilTheStatus(TmuxSession& session, const std::string& key = "x") {
  for (int press = 0; press < 30 && !StatusShown(session); ++press) {
    session.Keys(key);
    session.WaitFor([&](const std::vector<std::string>&) { return StatusShown(session); },
                    std::chrono::seconds(2));
  }
}

// The shell's commands that give the programs started after them the tests' Wine prefix.
std::string WineExports() {
  std::string exports;
  for (const auto& [name, value] : testing::WineEnvironment()) {
    exports += "export " + name + "=" + Quoted(value) + "; ";
  }
  return exports;
}

// The screen's rows once `command` has run from a cleared screen after one row of its own (or
// from its top row), and any key the run waits for has been pressed.
std::vector<std::string> ScreenAfter(int width, int height, const std::string& command,
                                     bool waitsForKey, bool fromTheTop = false) {
  TempDir dir;
  TmuxSession session(width, height, "C.UTF-8", dir.path());
  const std::string environment = WineExports();
  session.Type(environment + (fromTheTop ? "clear; " : "clear; echo start; ") + command +
               "; echo status=$?");
  if (waitsForKey) {
    EXPECT_TRUE(session.WaitForText(kPrompt));
    // What reaches the shell after the key shows only below the status.
    PressKeysUntilTheStatus(session);
  }
  EXPECT_TRUE(
      session.WaitFor([&](const std::vector<std::string>&) { return StatusShown(session); }));
  return RowsUpToTheStatus(session.Screen());
}

struct ScreenCase {
  const char* what;
  int width;
  int height;
  const char* posixProgram;
  const char* windowsProgram;
  bool waitsForKey;
  bool fromTheTop = false;
};

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.what; }

class SameScreenAsPosix : public ::testing::TestWithParam<ScreenCase> {};

// Started from a Windows shell, as from a Unix one: Wine gives a program started straight from
// the terminal a console of its own, as a double-click does (WindowsConsole below).
std::string FromCmd(const std::string& program) {
  return Quoted(TEPIMOLA_WINE) + " cmd /c " + Quoted(testing::WindowsPath(program));
}

TEST_P(SameScreenAsPosix, RowByRow) {
  REQUIRE_TMUX();
  REQUIRE_WINE();
  const ScreenCase& c = GetParam();
  const auto posix =
      ScreenAfter(c.width, c.height, Quoted(c.posixProgram), c.waitsForKey, c.fromTheTop);
  const auto windows =
      ScreenAfter(c.width, c.height, FromCmd(c.windowsProgram), c.waitsForKey, c.fromTheTop);
  EXPECT_EQ(windows, posix);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SameScreenAsPosix,
    ::testing::Values(
        // The bar from column 1 and the verdict behind it on the row below "start".
        ScreenCase{"the bar and its verdict in 80 columns", 80, 12, TEPIMOLA_PROGRAM,
                   TEPIMOLA_WINDOWS_PROGRAM, false},
        // Fifty cells wrap in forty columns; each redraw goes back to column 1 of the row they
        // began on, and the verdict follows the last cell. From the top row: Wine's console
        // draws its first row on the terminal's top row once the program goes back up to it,
        // though it drew it below the shell's rows at first.
        ScreenCase{"the bar wrapping in 40 columns, redrawn in place", 40, 12, TEPIMOLA_PROGRAM,
                   TEPIMOLA_WINDOWS_PROGRAM, false, true},
        // The report on a fresh line after the bar, then the prompt, a key, a line end.
        ScreenCase{"a failure report and the key prompt", 80, 12, TEPIMOLA_VARIANT_OUT_OF_RANGE,
                   TEPIMOLA_WINDOWS_VARIANT_OUT_OF_RANGE, true}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A console of the program's own (a double-click on Windows; under Wine, a program started
// straight from the terminal: no other process is attached to its console) closes with it: the
// verdict stays, with the key prompt below it, until a key is pressed. From a shell (cmd, as
// above) the run ends at once.
TEST(WindowsConsole, OnAConsoleOfItsOwnTheVerdictStaysUntilAKey) {
  REQUIRE_TMUX();
  REQUIRE_WINE();
  TempDir dir;
  TmuxSession session(80, 12, "C.UTF-8", dir.path());
  const std::string environment = WineExports();
  session.Type(environment + "clear; echo start; " + Quoted(TEPIMOLA_WINE) + " " +
               Quoted(TEPIMOLA_WINDOWS_PROGRAM) + "; echo status=$?");
  ASSERT_TRUE(session.WaitForText(kPrompt));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(StatusShown(session)) << "the run ended without the key";
  PressKeysUntilTheStatus(session);
  std::string bar;
  for (int cell = 0; cell < 50; ++cell) {
    bar += "\xE2\x96\x88";
  }
  EXPECT_EQ(RowsUpToTheStatus(session.Screen()),
            (std::vector<std::string>{"start", bar + " :) Ok!", kPrompt, "status=0"}));
  EXPECT_EQ(testing::ReadFile(dir.path() / "TEPIMOLA.ZIP"),
            testing::ReadFile(TEPIMOLA_SHIPPED_ZIP));
}

// NO87 on the console as the characters it holds, whatever the console's code page: the same
// row the POSIX program shows on a UTF-8 terminal.
TEST(WindowsConsole, No87ShowsItsCharacters) {
  REQUIRE_TMUX();
  REQUIRE_WINE();
  const std::string no87 = "NO87=" +
                           Quoted(
                               "Gr\xC3\xBC\xC3\x9F"
                               "e \xE6\x97\xA5\xE6\x9C\xAC") +
                           " ";
  const auto posix = ScreenAfter(80, 12, no87 + Quoted(TEPIMOLA_PROGRAM), false);
  const auto windows = ScreenAfter(80, 12, no87 + FromCmd(TEPIMOLA_WINDOWS_PROGRAM), false);
  ASSERT_GE(posix.size(), 2U);
  EXPECT_EQ(posix[1],
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(windows, posix);
}

// A console of one row is too small for the screen model: the stream goes to it, as characters
// in whatever code page the console has, which stays as it was (1252 shows code page 437's
// bytes as other letters, 65001 as none).
class TooSmallConsole : public ::testing::TestWithParam<int> {};

TEST_P(TooSmallConsole, ShowsTheReportInItsOwnCodePage) {
  REQUIRE_TMUX();
  REQUIRE_WINE();
  TempDir dir;
  TmuxSession session(80, 1, "C.UTF-8", dir.path());
  const std::string environment = WineExports();
  const std::string program = testing::WindowsPath(TEPIMOLA_WINDOWS_VARIANT_OUT_OF_RANGE);
  session.Type(environment + "clear; " + Quoted(TEPIMOLA_WINE) + " cmd /c " +
               Quoted("chcp " + std::to_string(GetParam()) + " >nul & " + program + " & chcp") +
               "; echo status=$?");
  // The rows that scrolled away are in the pane's history.
  const auto all = [&] { return session.Tmux("capture-pane -p -S -100"); };
  ASSERT_TRUE(session.WaitFor(
      [&](const std::vector<std::string>&) { return all().find(kPrompt) != std::string::npos; }));
  for (int press = 0; press < 30 && all().find("\nstatus=") == std::string::npos; ++press) {
    session.Keys("x");
    session.WaitFor(
        [&](const std::vector<std::string>&) {
          return all().find("\nstatus=") != std::string::npos;
        },
        std::chrono::seconds(2));
  }
  const std::string rows = all();
  EXPECT_NE(rows.find("Unzul\xC3\xA4ssiger Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:00C4"),
            std::string::npos)
      << rows;
  // The bar's cells as their glyphs too, which code page 1252 has not.
  EXPECT_NE(rows.find("\xE2\x96\x92\xE2\x96\x92\xE2\x96\x92"), std::string::npos) << rows;
  EXPECT_NE(rows.find(": " + std::to_string(GetParam())), std::string::npos)
      << "the code page changed: " << rows;
}

INSTANTIATE_TEST_SUITE_P(Windows, TooSmallConsole, ::testing::Values(1252, 65001),
                         [](const auto& row) { return "code_page_" + std::to_string(row.param); });

// During the run the cursor is hidden and the break keys are off: Ctrl-C on Wine's console
// neither stops nor interrupts it, and the file and the verdict come out whole; afterwards the
// cursor is shown again.
TEST(WindowsConsole, DuringALongRunTheCursorIsHiddenAndCtrlCChangesNothing) {
  REQUIRE_TMUX();
  REQUIRE_WINE();
  TempDir dir;
  TmuxSession session(80, 12, "C.UTF-8", dir.path());
  const std::string environment = WineExports();
  session.Type(environment + "clear; " + Quoted(TEPIMOLA_WINE) + " " +
               Quoted(TEPIMOLA_WINDOWS_VARIANT_LONG) + "; echo status=$?");
  ASSERT_TRUE(session.WaitForText("\xE2\x96\x92\xE2\x96\x92\xE2\x96\x92"));
  EXPECT_EQ(session.Display("#{cursor_flag}"), "0");
  session.Keys("C-c");
  session.Keys("C-c");
  ASSERT_FALSE(session.Shows(" :) Ok!")) << "the run ended before the keys were typed";
  // Started straight from the terminal, the console is the program's own: the key after it.
  ASSERT_TRUE(
      session.WaitFor([&](const std::vector<std::string>&) { return session.Shows(kPrompt); },
                      std::chrono::minutes(3)));
  EXPECT_TRUE(session.Shows(" :) Ok!"));
  PressKeysUntilTheStatus(session);
  EXPECT_TRUE(session.Shows("status=0"));
  EXPECT_EQ(session.Display("#{cursor_flag}"), "1");
  EXPECT_EQ(testing::ReadFile(dir.path() / "TEPIMOLA.ZIP"),
            std::string(TEPIMOLA_VARIANT_LONG_LENGTH, '\0'));
}

// At the key prompt Ctrl-C is the key, as on Linux: after a double-click it is the one a user
// tries first. It ends the prompt and the run ends as after any key, with the run's status and
// the cursor shown again. Started straight from the terminal: a console of the program's own.
struct CtrlCCase {
  const char* what;
  const char* program;
  std::vector<std::string> lastRows;  // the prompt's and the status's
};

void PrintTo(const CtrlCCase& row, std::ostream* out) { *out << row.what; }

class CtrlCAtThePrompt : public ::testing::TestWithParam<CtrlCCase> {};

TEST_P(CtrlCAtThePrompt, IsTheKey) {
  REQUIRE_TMUX();
  REQUIRE_WINE();
  const CtrlCCase& c = GetParam();
  TempDir dir;
  TmuxSession session(80, 12, "C.UTF-8", dir.path());
  const std::string environment = WineExports();
  session.Type(environment + "clear; echo start; " + Quoted(TEPIMOLA_WINE) + " " +
               Quoted(c.program) + "; echo status=$?");
  ASSERT_TRUE(session.WaitForText(kPrompt));
  PressKeysUntilTheStatus(session, "C-c");
  const auto rows = RowsUpToTheStatus(session.Screen());
  ASSERT_GE(rows.size(), c.lastRows.size());
  EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<long>(c.lastRows.size()), rows.end()),
            c.lastRows);
  EXPECT_EQ(session.Display("#{cursor_flag}"), "1");
}

INSTANTIATE_TEST_SUITE_P(Windows, CtrlCAtThePrompt,
                         ::testing::Values(CtrlCCase{"after the verdict",
                                                     TEPIMOLA_WINDOWS_PROGRAM,
                                                     {kPrompt, "status=0"}},
                                           CtrlCCase{"after a failure report",
                                                     TEPIMOLA_WINDOWS_VARIANT_OUT_OF_RANGE,
                                                     {kPrompt, "status=5"}}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
