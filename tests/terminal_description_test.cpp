// What the terminal's description sends: padding only where the terminal needs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "services/system/posix/terminal/terminal_description.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using services::TerminalDescription;

// Padding is worked out from the terminal's line speed: the description is loaded for a
// pseudo-terminal at 38400 baud, as a terminal emulator's is, not for a pipe of no speed.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      std::abort();
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    struct termios settings {};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0 || cfsetospeed(&settings, B38400) != 0 ||
        tcsetattr(slave_, TCSANOW, &settings) != 0) {
      std::abort();
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    close(slave_);
    close(master_);
  }
  int fd() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

std::optional<TerminalDescription> LoadTerminalDescription(const char* term) {
  const PseudoTerminal terminal;
  services::PosixSystemCalls system;
  return services::LoadTerminalDescription(system, term, terminal.fd());
}

TEST(TerminalDescription, ATerminalWithFlowControlGetsNoPadCharacters) {
  // vt100 asks for delays in cup and sgr0, but has xon.
  const std::optional<TerminalDescription> d = LoadTerminalDescription("vt100");
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->unpadded);
  EXPECT_EQ(d->Send(d->cursorAddress, 1, 2), "\x1B[2;3H");
  EXPECT_EQ(d->Send(d->defaultRendition), "\x1B[m\x0F");
}

TEST(TerminalDescription, ATerminalWithoutAPadCharacterGetsNoDelays) {
  const std::optional<TerminalDescription> d = LoadTerminalDescription("xterm");
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->unpadded);
  EXPECT_EQ(d->Send("\x1B[?5h$<100/>\x1B[?5l"), "\x1B[?5h\x1B[?5l");
  EXPECT_EQ(d->Send("a$<not a delay>b"), "a$<not a delay>b");
}

// Marked pastes only where the entry has all four strings: the mode on and off and both marks.
TEST(TerminalDescription, PasteMarksComeWholeOrNotAtAll) {
  const std::optional<TerminalDescription> xterm = LoadTerminalDescription("xterm");
  ASSERT_TRUE(xterm.has_value());
  EXPECT_EQ(xterm->pasteOn, "\x1B[?2004h");
  EXPECT_EQ(xterm->pasteOff, "\x1B[?2004l");
  EXPECT_EQ(xterm->pasteStart, "\x1B[200~");
  EXPECT_EQ(xterm->pasteEnd, "\x1B[201~");
  const std::optional<TerminalDescription> vt100 = LoadTerminalDescription("vt100");
  ASSERT_TRUE(vt100.has_value());
  EXPECT_EQ(vt100->pasteOn + vt100->pasteOff + vt100->pasteStart + vt100->pasteEnd, "");
  if (std::system("tic -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tic is not installed: no way to compile a terminal description";
  }
  testing::TempDir dir;
  std::ofstream(dir.path() / "half.src") << "half|marks but no way to ask for them,\n"
                                            "\tcup=\\E[%i%p1%d;%p2%dH, BE=\\E[?2004h,\n"
                                            "\tPS=\\E[200~, PE=\\E[201~,\n";
  const std::string database = (dir.path() / "terminfo").string();
  ASSERT_EQ(
      std::system(("tic -x -o '" + database + "' " + (dir.path() / "half.src").string()).c_str()),
      0);
  ASSERT_EQ(setenv("TERMINFO", database.c_str(), 1), 0);
  const std::optional<TerminalDescription> half = LoadTerminalDescription("half");
  unsetenv("TERMINFO");
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->pasteOn + half->pasteOff + half->pasteStart + half->pasteEnd, "");
}

TEST(TerminalDescription, ATerminalThatNeedsPaddingGetsIt) {
  if (std::system("tic -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tic is not installed: no way to compile a terminal description";
  }
  testing::TempDir dir;
  std::ofstream(dir.path() / "padded.src")
      << "padded|a terminal that needs its delays,\n"
         "\tcols#80, lines#24,\n"
         "\tcup=\\E[%i%p1%d;%p2%dH$<5>, csr=\\E[%i%p1%d;%p2%dr, sgr0=\\E[m$<2>,\n";
  const std::string database = (dir.path() / "terminfo").string();
  ASSERT_EQ(std::system(("tic -o '" + database + "' padded.src").c_str()), 0);
  ASSERT_EQ(setenv("TERMINFO", database.c_str(), 1), 0);
  const std::optional<TerminalDescription> d = LoadTerminalDescription("padded");
  unsetenv("TERMINFO");
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->unpadded);
  const std::string cup = d->Send(d->cursorAddress, 1, 2);
  EXPECT_EQ(cup.substr(0, 6), "\x1B[2;3H");
  EXPECT_GT(cup.size(), 6u) << "the delay was left out";
  EXPECT_EQ(cup.find_first_not_of('\0', 6), std::string::npos);
}

}  // namespace
}  // namespace tepimola
