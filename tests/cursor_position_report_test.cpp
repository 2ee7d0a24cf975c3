#include "services/system/posix/terminal/cursor_position_report.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/case_name.h"

namespace tepimola::services {
namespace {

// `complete` follows the attributes answer alone, so it can be true without a position and false
// with one.
struct AnswerCase {
  const char* what;
  std::string received;
  std::optional<CursorPosition> position;
  bool complete;
  std::string typed = "";
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.what; }

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreFoundWhereverTheyStand) {
  const TerminalAnswers answers = FindTerminalAnswers(GetParam().received);
  // Fatal, because the block below dereferences the expected position once the found one exists.
  ASSERT_EQ(answers.position.has_value(), GetParam().position.has_value());
  if (answers.position) {
    EXPECT_EQ(answers.position->row, GetParam().position->row);
    EXPECT_EQ(answers.position->column, GetParam().position->column);
  }
  EXPECT_EQ(answers.complete, GetParam().complete);
  EXPECT_EQ(answers.typed, GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, Answers,
    ::testing::Values(
        AnswerCase{"both answers", "\x1B[12;40R\x1B[?62;22c", CursorPosition{12, 40}, true},
        AnswerCase{"typed ahead keys before them", "ls -l\r\x1B[A\x1B[3;1R\x1B[?1;2c",
                   CursorPosition{3, 1}, true, "ls -l\r\x1B[A"},
        AnswerCase{"keys typed between and after them", "a\x1B[3;1Rb\x1B[?1;2c\x1B[Bc",
                   CursorPosition{3, 1}, true, "ab\x1B[Bc"},
        AnswerCase{"the position split before its end", "\x1B[12;4", std::nullopt, false},
        AnswerCase{"the position in, the attributes split", "\x1B[12;40R\x1B[?6",
                   CursorPosition{12, 40}, false},
        // Shaped like answers, their numbers no position: the terminal's, never typed keys.
        AnswerCase{"answer-shaped garbage is dropped",
                   "\x1B[;5R\x1B[7R\x1B[1;R\x1B[x;2R\x1B[0;1R\x1B[99999;99999R\x1B[5;1;1R"
                   "\x1B[zz;qqR\x1B[?zc",
                   std::nullopt, false, "\x1B[?zc"},
        // However long, and with signs: still shaped like an answer.
        AnswerCase{"long answer-shaped bytes are dropped",
                   "\x1B[" + std::string(40, '1') + ";1R\x1B[-3;-4Rk\x1B[?" +
                       std::string(5000, '6') + ";22c\x1B[" + std::string(5000, '1') + ";1R",
                   std::nullopt, true, "k"},
        AnswerCase{"a position after garbage is still found", "\x1B[0;1R\x1B[3;4R\x1B[>1;2c",
                   CursorPosition{3, 4}, true},
        AnswerCase{"keys with modifiers stay keys", "\x1B[1;5A\x1B[15~\x1B[Z", std::nullopt, false,
                   "\x1B[1;5A\x1B[15~\x1B[Z"},
        AnswerCase{"the largest position", "\x1B[9999;9999R", CursorPosition{9999, 9999}, false},
        AnswerCase{"only the attributes: no position will come", "\x1B[?1;2c", std::nullopt, true},
        AnswerCase{"a position after the attributes is not this answer", "\x1B[?1;2c\x1B[5;5R",
                   std::nullopt, true},
        AnswerCase{"nothing", "", std::nullopt, false},
        AnswerCase{"an answer begun at the end is neither", "ab\x1B[5;", std::nullopt, false, "ab"},
        AnswerCase{"a lone escape at the end", "abc\x1B", std::nullopt, false, "abc"},
        AnswerCase{"an escape key typed before them", "\x1B\x1B[1;1R\x1B[?1c", CursorPosition{1, 1},
                   true, "\x1B"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// The reader against a real descriptor whose other end plays the terminal.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
  void TearDown() override {
    close(ends_[0]);
    close(ends_[1]);
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void TerminalSends(std::string_view bytes) {
    ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  PosixSystemCalls system_;
  // Starts at -1 so that, if socketpair fails, TearDown closes no descriptor belonging to
  // something else.
  int ends_[2] = {-1, -1};
};

TEST_F(Reader, ReadsThroughTypeAheadToTheAttributes) {
  TerminalSends("typed\x1B[7;");
  TerminalSends("33R\x1B[?62c");
  const TerminalAnswers answers =
      ReadTerminalAnswers(system_, ends_[0], system_.MonotonicMilliseconds() + 10000,
                          system_.MonotonicMilliseconds() + 10000);
  ASSERT_TRUE(answers.position.has_value());
  EXPECT_EQ(answers.position->row, 7);
  EXPECT_EQ(answers.position->column, 33);
  EXPECT_TRUE(answers.complete);
  EXPECT_EQ(answers.typed, "typed");
}

// The terminal's end stays open, so no end of file arrives and only the clock can end the wait.
TEST_F(Reader, GivesUpAtTheDeadlineWhenNoAnswerComes) {
  TerminalSends("ls");
  const TerminalAnswers answers =
      ReadTerminalAnswers(system_, ends_[0], system_.MonotonicMilliseconds() + 100,
                          system_.MonotonicMilliseconds() + 100);
  EXPECT_FALSE(answers.position.has_value());
  EXPECT_FALSE(answers.complete);
  EXPECT_EQ(answers.typed, "ls");
}

TEST_F(Reader, KeepsAPositionWhoseAttributesAnswerNeverComes) {
  TerminalSends("\x1B[2;5R");
  const TerminalAnswers answers =
      ReadTerminalAnswers(system_, ends_[0], system_.MonotonicMilliseconds() + 100,
                          system_.MonotonicMilliseconds() + 100);
  ASSERT_TRUE(answers.position.has_value());
  EXPECT_EQ(answers.position->row, 2);
}

// An answer begun by the deadline and ended after it: read to its end, none of it typed, and
// no position taken from it.
TEST_F(Reader, AnAnswerCutAtTheDeadlineIsReadToItsEnd) {
  TerminalSends("k\x1B[5;");
  // The rest arrives about 200 ms after the deadline of now + 100, yet well inside the bound of
  // now + 5000.
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TerminalSends("1R\x1B[?62;22c");
  });
  const long now = system_.MonotonicMilliseconds();
  const TerminalAnswers answers = ReadTerminalAnswers(system_, ends_[0], now + 100, now + 5000);
  // Joined before the checks: the thread uses the fixture's descriptors, and destroying a joinable
  // std::thread terminates the program.
  late.join();
  EXPECT_FALSE(answers.position.has_value());
  EXPECT_TRUE(answers.complete);
  EXPECT_EQ(answers.typed, "k");
  // Returning well under the 5000 ms bound shows that the end of the attributes answer stopped the
  // read, not the bound.
  EXPECT_LT(system_.MonotonicMilliseconds() - now, 4000) << "waited past the answers' end";
}

// A terminal that sends without end: the wait reads no more than its bound, the rest is left.
TEST_F(Reader, ReadsNoMoreThanItsBound) {
  const std::string endless = "\x1B[" + std::string(kMostAnswerBytes + 1000, '1');
  TerminalSends(endless);
  const long now = system_.MonotonicMilliseconds();
  const TerminalAnswers answers = ReadTerminalAnswers(system_, ends_[0], now + 50, now + 200);
  EXPECT_TRUE(answers.cutOff);
  EXPECT_EQ(answers.typed, "");
  char rest[4096];
  EXPECT_EQ(recv(ends_[0], rest, sizeof rest, MSG_DONTWAIT),
            static_cast<ssize_t>(endless.size() - kMostAnswerBytes));
}

// The begun answer holds the reader past the deadline at 50 ms until the bound at 200 ms; its
// bytes are reported by cutOff and not handed on as typed keys.
TEST_F(Reader, AnAnswerNeverEndedIsGivenUpAtTheBound) {
  TerminalSends("\x1B[?6");
  const long now = system_.MonotonicMilliseconds();
  const TerminalAnswers answers = ReadTerminalAnswers(system_, ends_[0], now + 50, now + 200);
  EXPECT_FALSE(answers.complete);
  EXPECT_TRUE(answers.cutOff);
  EXPECT_EQ(answers.typed, "");
}

}  // namespace
}  // namespace tepimola::services
