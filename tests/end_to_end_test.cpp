// The built programs, run as a user runs them: what they write, what they print, how they end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_output.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using testing::ExpectedStream;
using testing::kEmptyBar;
using testing::ReadFile;
using testing::RunIn;
using testing::ShippedLineLengths;
using testing::TempDir;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);

TEST(ShippedProgram, WritesTheArchiveAndSaysOk) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
  EXPECT_EQ(run.output, ExpectedStream(ShippedLineLengths(), 9836, " :) Ok!"));
}

TEST(ShippedProgram, WrittenArchivePassesUnzipTest) {
  TempDir dir;
  ASSERT_EQ(RunIn(dir.path(), TEPIMOLA_PROGRAM).status, 0);
  const std::string command =
      "unzip -tq '" + (dir.path() / "TEPIMOLA.ZIP").string() + "' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ShippedProgram, ReplacesALongerFileExactly) {
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(50000, 'x');
  ASSERT_EQ(RunIn(dir.path(), TEPIMOLA_PROGRAM).status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

TEST(ShippedProgram, TheFileSeesTheCutThreeWritesTheMoveToTheEndAndTheClose) {
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(50000, 'x');
  const std::string trace = (dir.path() / "trace.txt").string();
  testing::RunOptions options;
  options.wrapper = {"strace", "-o", trace, "-e", "trace=openat,ftruncate,write,lseek,close", "--"};
  // The leak checker cannot work under a tracer.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.environment = {
      {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"}};
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace may not trace here (ptrace refused)";
  }
  // From here on a failed run is the program's fault, never a reason to skip.
  ASSERT_EQ(RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options).status, 0);
  // The calls on the handle of the file, from its last open to its close.
  std::istringstream lines(ReadFile(trace));
  std::string handle;
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("openat(") && line.find("\"TEPIMOLA.ZIP\"") != std::string::npos) {
      handle = line.substr(line.rfind("= ") + 2);
      calls.clear();
    } else if (!handle.empty() && line.find("(" + handle + ", ") != std::string::npos) {
      std::string call = line.substr(0, line.find('(')) + " " + line.substr(line.rfind(", ") + 2);
      call.erase(std::unique(call.begin(), call.end(),
                             [](char a, char b) { return a == ' ' && b == ' '; }),
                 call.end());  // strace pads the result to a column
      calls.push_back(call);
    } else if (!handle.empty() && line.starts_with("close(" + handle + ")")) {
      calls.push_back("close");
      handle.clear();  // the number may be given out again
    }
  }
  const std::vector<std::string> expected = {"ftruncate 0) = 0",       "write 4096) = 4096",
                                             "write 4096) = 4096",     "write 1644) = 1644",
                                             "lseek SEEK_END) = 9836", "close"};
  EXPECT_EQ(calls, expected);
}

TEST(ShippedProgram, ArgumentsChangeNothing) {
  TempDir plain;
  TempDir withArguments;
  const auto expected = RunIn(plain.path(), TEPIMOLA_PROGRAM);
  const auto run = RunIn(withArguments.path(), TEPIMOLA_PROGRAM, {"--help", "-x", "OTHER.ZIP"});
  EXPECT_EQ(run.status, expected.status);
  EXPECT_EQ(run.output, expected.output);
  EXPECT_EQ(ReadFile(withArguments.path() / "TEPIMOLA.ZIP"), kShippedZip);
  EXPECT_FALSE(std::filesystem::exists(withArguments.path() / "OTHER.ZIP"));
}

// A reader that goes away (as `| head -c 1` does) costs the console, never the file.
TEST(ShippedProgram, AClosedPipeOnStandardOutputStillWritesTheFile) {
  TempDir dir;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const pid_t child = fork();
  if (child == 0) {
    if (dup2(ends[1], 1) < 0 || chdir(dir.path().c_str()) != 0) {
      _exit(127);
    }
    execl(TEPIMOLA_PROGRAM, TEPIMOLA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

// Standard output a pipe set non-blocking (shared with whoever set it so), shrunk to one page
// so the bar's stream (about 14 KB) fills it; the reader pauses, then does `readerThen`.
// Returns what the reader got and how the program ended.
struct SlowReaderRun {
  int status = -1;  // exit status, or -1 when ended by a signal
  std::string output;
};

enum class ReaderThen { kReadsEverything, kGoesAway };

SlowReaderRun RunIntoSlowPipe(const std::filesystem::path& dir, ReaderThen then) {
  SlowReaderRun run;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[0], F_SETPIPE_SZ, 4096) < 0 ||
      fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK) != 0) {
    ADD_FAILURE() << "pipe set-up: " << std::strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (dup2(ends[1], 1) < 0 || chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    alarm(30);  // a writer that never ends fails the test instead of stopping the suite
    execl(TEPIMOLA_PROGRAM, TEPIMOLA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  // Long enough for the writer to fill the pipe and meet it full many times over.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (then == ReaderThen::kReadsEverything) {
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;) {
      if (got < 0 && errno != EINTR) {
        ADD_FAILURE() << "read: " << std::strerror(errno);
        break;
      }
      run.output.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
  }
  close(ends[0]);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

TEST(SlowReader, AReaderThatPausesGetsEveryByteOfTheStream) {
  TempDir dir;
  const SlowReaderRun run = RunIntoSlowPipe(dir.path(), ReaderThen::kReadsEverything);
  EXPECT_EQ(run.status, 0);
  const std::string expected = ExpectedStream(ShippedLineLengths(), 9836, " :) Ok!");
  // The bytes are the same few over and over: a count says more than the two streams.
  EXPECT_TRUE(run.output == expected)
      << "read " << run.output.size() << " bytes of the " << expected.size() << " sent";
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

TEST(SlowReader, AReaderThatGoesAwayWhileTheProgramWaitsStillGetsTheFileWritten) {
  TempDir dir;
  const SlowReaderRun run = RunIntoSlowPipe(dir.path(), ReaderThen::kGoesAway);
  EXPECT_EQ(run.status, 0) << "the run ends as it would with the reader there";
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

TEST(VariantPayload, OneChangedCharacterIsBadWithTheFileWrittenInFull) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_CHANGED);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, ExpectedStream(ShippedLineLengths(), 9836, " :( Bad!"));
  std::string expected = kShippedZip;
  expected[0] = 'Q';  // the first data symbol, one value up
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), expected);
}

TEST(VariantPayload, LengthOtherThanItsConstantIsBad) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_LONGER);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, ExpectedStream(ShippedLineLengths(), 9837, " :( Bad!"));
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

TEST(VariantPayload, ByteOutOfRangeEndsTheRunWithErrorFive) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_OUT_OF_RANGE);
  EXPECT_EQ(run.status, 5);
  // Four good groups give 16 bytes; the bad byte stops the line before its redraw.
  EXPECT_EQ(
      run.output,
      kEmptyBar + "\r\nUnzul\x84ssiger Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:00C4\r\n");
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip.substr(0, 16));
}

TEST(PayloadFile, AnyFileIsWrittenUnderItsOwnName) {
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_FILE);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "FEHLER.TXT"), ReadFile(TEPIMOLA_DOC_FILE));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEPIMOLA.ZIP"));
  EXPECT_EQ(run.output.substr(run.output.size() - 9), " :) Ok!\r\n");
}

TEST(PayloadFile, AnEmptyFileGivesAnEmptyFileAndOk) {
  TempDir dir;
  std::ofstream(dir.path() / "EMPTY.BIN") << "older content";
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_EMPTY);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "EMPTY.BIN"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "EMPTY.BIN"), 0U);
  // No line, so no redraw: the empty bar and the verdict behind it.
  EXPECT_EQ(run.output, kEmptyBar + " :) Ok!\r\n");
}

TEST(VariantPayload, EveryByteOfATextLineButItsLineFeedIsPayload) {
  // Carriage returns and NULs as prefixes, codes above the alphabet as data, an empty line and
  // a last line without a line feed.
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_ODD_BYTES);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"),
            std::string("\xA3\x5B\x56\x00\x31\x5A\x00\x00", 8));
  EXPECT_EQ(run.output.substr(run.output.size() - 9), " :) Ok!\r\n");
}

}  // namespace
}  // namespace tepimola
