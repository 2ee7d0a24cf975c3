/*
 * Pins down the exact bytes a RedirectedStream sends and the moment it sends them. The table cases
 * run their calls against a file through StreamOf and compare its whole content, which fixes the
 * rules for when a line end goes before a text. The pipe test reads between the calls instead,
 * since a finished file cannot show which bytes were held back. Both use the raw glyph table, so
 * the bar's bytes are expected unchanged.
 */
#include "services/console/redirected_stream.h"
#include "services/system/posix/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/case_name.h"
#include "support/temp_dir.h"

namespace tepimola::services {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The bytes a redirected console sends for what `use` does with it.
std::string StreamOf(const std::function<void(RedirectedStream&)>& use, int width = 80) {
  // Must come before the open below: "out" is a relative name and is read back from this
  // directory, so the temporary directory has to be the current one by then.
  TempDir dir;
  PosixSystemCalls system;
  const int fd = ::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  {
    // The inner block ends the console's life while the descriptor is still open and before the
    // file is read, so nothing it does at its end is missed.
    RedirectedStream console(system, fd, GlyphTable::Raw(), width);
    use(console);
  }
  ::close(fd);
  return ReadFile(dir.path() / "out");
}

// The character comes first here, the reverse of the std::string constructor it calls.
std::string Run(char c, std::size_t n) { return std::string(n, c); }

std::string Join(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    joined.append(part);
  }
  return joined;
}

struct StreamCase {
  const char* what;
  std::function<void(RedirectedStream&)> use;
  std::string expected;
  // Only the two cases about the limit of 255 characters set another width, because on 80 columns
  // that limit could not be told from the ordinary end of the line.
  int width = 80;
};

void PrintTo(const StreamCase& row, std::ostream* out) { *out << row.what; }

class StreamRules : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamRules, SendExactlyTheseBytes) {
  EXPECT_EQ(StreamOf(GetParam().use, GetParam().width), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Redirected, StreamRules,
    ::testing::Values(StreamCase{"fifty from column 31 fit exactly",
                                 [](RedirectedStream& c) {
                                   // 30 + 50 = 80 just fills the line; the next case starts with
                                   // 31, and 81 no longer fits.
                                   c.Print(Run('a', 30));
                                   c.Print(Run('b', 50));
                                 },
                                 Join({Run('a', 30), Run('b', 50)})},
                      StreamCase{"fifty from column 32 start a new line",
                                 [](RedirectedStream& c) {
                                   c.Print(Run('a', 31));
                                   c.Print(Run('b', 50));
                                 },
                                 Join({Run('a', 31), "\r\n", Run('b', 50)})},
                      StreamCase{"a full line and a line end advance one line",
                                 [](RedirectedStream& c) {
                                   // Filling the last column does not itself end the line, so the
                                   // line end of PrintLine is the only one and no empty line
                                   // appears before the b.
                                   c.PrintLine(Run('a', 80));
                                   c.Print("b");
                                 },
                                 Join({Run('a', 80), "\r\nb"})},
                      StreamCase{"nothing fits behind a full line",
                                 [](RedirectedStream& c) {
                                   // The line end is put off until more text comes: it is sent in
                                   // front of the b, not behind the 80th character. The case after
                                   // this one shows that an empty text does not bring it out.
                                   c.Print(Run('a', 80));
                                   c.Print("b");
                                 },
                                 Join({Run('a', 80), "\r\nb"})},
                      StreamCase{"an empty print never ends a line",
                                 [](RedirectedStream& c) {
                                   c.Print(Run('a', 80));
                                   c.Print("");
                                 },
                                 Run('a', 80)},
                      StreamCase{"column 1 has no effect on the stream",
                                 [](RedirectedStream& c) {
                                   // The stream cannot go back, so its own count stays at 50 after
                                   // the move, and 50 + 31 = 81 forces a line end.
                                   c.Print(Run('a', 50));
                                   c.MoveToColumn1();
                                   c.Print(Run('b', 31));
                                 },
                                 Join({Run('a', 50), "\r\n", Run('b', 31)})},
                      StreamCase{"a long text at column 1 is not preceded by a line end",
                                 [](RedirectedStream& c) { c.Print(Run('a', 300)); },
                                 Run('a', 300)},
                      StreamCase{"256 characters count as longer even on a wide line",
                                 [](RedirectedStream& c) {
                                   // Only 257 of 400 columns would be used, yet a line end is
                                   // sent: a text of more than 255 characters counts as not
                                   // fitting, whatever the width.
                                   c.Print("x");
                                   c.Print(Run('a', 256));
                                 },
                                 Join({"x\r\n", Run('a', 256)}), 400},
                      StreamCase{"255 characters fit on a wide line",
                                 [](RedirectedStream& c) {
                                   c.Print("x");
                                   c.Print(Run('a', 255));
                                 },
                                 Join({"x", Run('a', 255)}), 400},
                      StreamCase{"a tab moves to the next column 8k+1",
                                 [](RedirectedStream& c) {
                                   // The tab goes from column 3 to column 9, and 72 more
                                   // characters fill columns 9 to 80, so the d needs a new line.
                                   // Counted as one column, the tab would leave room for it.
                                   c.Print("ab\t");
                                   c.Print(Run('c', 72));
                                   c.Print("d");
                                 },
                                 Join({"ab\t", Run('c', 72), "\r\nd"})},
                      StreamCase{"form feed sets column 1",
                                 [](RedirectedStream& c) {
                                   // The form feed sets the count back from 70, so all 80
                                   // characters that follow fit without a line end.
                                   c.Print(Join({Run('a', 70), "\f"}));
                                   c.Print(Run('b', 80));
                                 },
                                 Join({Run('a', 70), "\f", Run('b', 80)})},
                      StreamCase{"the bar and its verdict",
                                 [](RedirectedStream& c) {
                                   c.Print(Run('\xB1', 50));
                                   // Traced: 50 + 0 + 10 = 60, then 30 more would make 90, so a
                                   // line end comes first. 30 + 31 = 61, and 50 more would make
                                   // 111, so another one follows. The verdict's 7 characters then
                                   // end at column 57.
                                   for (const std::size_t n : {0U, 10U, 30U, 31U, 50U}) {
                                     c.MoveToColumn1();
                                     c.Print(Run('\xDB', n));
                                   }
                                   c.PrintLine(" :) Ok!");
                                 },
                                 Join({Run('\xB1', 50), Run('\xDB', 10), "\r\n", Run('\xDB', 30),
                                       Run('\xDB', 31), "\r\n", Run('\xDB', 50), " :) Ok!\r\n"})},
                      StreamCase{"repeated redraws, then a report, keep their order",
                                 [](RedirectedStream& c) {
                                   c.Print(Run('\xB1', 50));
                                   c.MoveToColumn1();
                                   c.Print(Run('\xDB', 12));
                                   // The count goes 50, 62, 74, and the second repeat would reach
                                   // 86, so it gets a line end. Repeats thus follow the same rule
                                   // as new text, even if they are sent later.
                                   for (int i = 0; i < 2; ++i) {
                                     c.MoveToColumn1();
                                     c.PrintAgain(Run('\xDB', 12));
                                   }
                                   // The report must come out behind the repeats printed before
                                   // it, held or not, and without an added line end.
                                   c.WriteStream("\r\nreport\r\n");
                                 },
                                 Join({Run('\xB1', 50), Run('\xDB', 24), "\r\n", Run('\xDB', 12),
                                       "\r\nreport\r\n"})}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// What a reader of a pipe has been sent so far.
std::string Available(int fd) {
  std::string got;
  char buffer[4096];
  // Needs a non-blocking descriptor: while the write end is open, a read from an empty pipe would
  // otherwise wait forever. Here it returns -1, which ends the loop.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(RedirectedStream, APipeReaderSeesEveryNewStepAtOnceAndRepeatsLater) {
  int pipeEnds[2];
  // The flag applies to both ends. The few bytes written here fit easily into a pipe, so the
  // writing side never finds it full.
  ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
  PosixSystemCalls system;
  {
    RedirectedStream console(system, pipeEnds[1], GlyphTable::Raw());
    // Inside a test body the plain name Run would find the member function of GoogleTest's Test
    // class first, hence the namespace in front.
    console.Print(services::Run('\xB1', 50));
    EXPECT_EQ(Available(pipeEnds[0]), services::Run('\xB1', 50));
    console.Print(services::Run('\xDB', 1));
    EXPECT_EQ(Available(pipeEnds[0]), services::Run('\xDB', 1));
    console.PrintAgain(services::Run('\xDB', 1));  // the same redraw again: held
    console.PrintAgain(services::Run('\xDB', 1));
    EXPECT_EQ(Available(pipeEnds[0]), "");
    console.Print(services::Run('\xDB', 2));  // a new step: sent with what was held
    // The two held repeats of one cell and the new step of two make four. All prints of this test
    // together come to 57 columns, so no line end appears in what is expected.
    EXPECT_EQ(Available(pipeEnds[0]), services::Run('\xDB', 4));
    console.PrintAgain(services::Run('\xDB', 2));
    // Called while the read end is still open and before the console is destroyed, so the check
    // below shows that Restore itself sends the held repeat.
    console.Restore();  // the end of a run sends the rest
    EXPECT_EQ(Available(pipeEnds[0]), services::Run('\xDB', 2));
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace tepimola::services
