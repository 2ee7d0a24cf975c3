// The built program among real neighbours: closed standard streams, standard output going into
// the output file, a tight umask, other runs at the same time, a hard link at the name, a
// parent directory it may not search, and too little memory to start. Each case builds the
// condition for real and checks the status, the output and what the file holds.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ExpectedStream;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::ShippedLineLengths;
using testing::TempDir;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);
const std::string kOk = ExpectedStream(ShippedLineLengths(), 9836, " :) Ok!");
const std::string kOld = "an older file, longer than nothing";
const std::string kLong(200, 'o');

std::string ReportAt(const std::string& message, const std::string& address) {
  return "\r\n" + message + " in Modul TEPIMOLA an Adresse " + address + "\r\n";
}
const std::string kAlreadyOpen = ReportAt(
    "Datei bereits ge\x94"
    "ffnet",
    "1C07:00F0");
const std::string kLinked = ReportAt("Pfad-/Datei-Zugriffsfehler", "1C07:00E7");
const std::string kLocked = ReportAt("Zugriff nicht gestattet", "1C07:00F9");

// The program started by a shell that first runs `setup` (a redirection after "$0" is the
// program's own).
RunOptions InShell(const std::string& command) {
  RunOptions options;
  options.wrapper = {"sh", "-c", command};
  return options;
}

struct StreamCase {
  const char* what;
  const char* command;
  bool outputKept;  // standard output still reaches the test
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class ClosedStream : public ::testing::TestWithParam<StreamCase> {};

// A descriptor the program opens must never be one of the standard streams: the console's bytes
// would go into the file.
TEST_P(ClosedStream, TheFileIsExactAndTheStatusTrue) {
  const StreamCase& c = GetParam();
  TempDir dir;
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, InShell(c.command));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
  EXPECT_EQ(run.output, c.outputKept ? kOk : "");
}

INSTANTIATE_TEST_SUITE_P(Start, ClosedStream,
                         ::testing::Values(StreamCase{"standard output", "exec \"$0\" >&-", false},
                                           StreamCase{"standard input", "exec \"$0\" <&-", true},
                                           StreamCase{"standard error", "exec \"$0\" 2>&-", true},
                                           StreamCase{"all three", "exec \"$0\" <&- >&- 2>&-",
                                                      false}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

struct IntoTheFileCase {
  const char* what;
  const char* command;
  std::string before;  // what the file holds before the shell's redirection
  std::string after;   // what it holds after the run
};

void PrintTo(const IntoTheFileCase& c, std::ostream* os) { *os << c.what; }

class OutputIntoTheFile : public ::testing::TestWithParam<IntoTheFileCase> {};

// The console's bytes would be mixed into the archive's: refused before its first byte, and
// only the report, which follows standard output, goes where the user sent it.
TEST_P(OutputIntoTheFile, IsRefusedBeforeTheFirstByte) {
  const IntoTheFileCase& c = GetParam();
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << c.before;
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, InShell(c.command));
  EXPECT_EQ(run.status, 55);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Redirection, OutputIntoTheFile,
    ::testing::Values(
        IntoTheFileCase{"truncating", "exec \"$0\" > TEPIMOLA.ZIP", kOld, kAlreadyOpen},
        IntoTheFileCase{"appending", "exec \"$0\" >> TEPIMOLA.ZIP", kOld, kOld + kAlreadyOpen},
        IntoTheFileCase{"read and write, over the file's start", "exec \"$0\" 1<> TEPIMOLA.ZIP",
                        kLong, kAlreadyOpen + kLong.substr(kAlreadyOpen.size())},
        IntoTheFileCase{"through a symbolic link",
                        "ln -s TEPIMOLA.ZIP OTHER && exec \"$0\" >> OTHER", kOld,
                        kOld + kAlreadyOpen}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

class TightUmask : public ::testing::TestWithParam<const char*> {};

// A file the run created is the run's to write, whatever mode the umask leaves it; as an
// unprivileged user, since root may write any file.
TEST_P(TightUmask, TheCreatedFileIsWrittenAndKeepsItsMode) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: it takes another user's rights";
  }
  const std::string mask = GetParam();
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0777));
  RunOptions options;
  options.wrapper = {"setpriv",
                     "--reuid=65534",
                     "--regid=65534",
                     "--clear-groups",
                     "--",
                     "sh",
                     "-c",
                     "umask " + mask + " && exec \"$0\""};
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOk);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
  struct stat status {};
  ASSERT_EQ(stat((dir.path() / "TEPIMOLA.ZIP").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~std::strtoul(mask.c_str(), nullptr, 8));
}

INSTANTIATE_TEST_SUITE_P(Masks, TightUmask, ::testing::Values("222", "777", "077"),
                         [](const auto& row) { return std::string("umask_") + row.param; });

// Started with no file there, all at once: the create race, the lock and the cut all meet.
TEST(RunsAtOnce, TwentyEndInOkOrLockedAndTheFileIsExact) {
  TempDir dir;
  const std::string script =
      "for i in $(seq 20); do \"$0\" > out.$i & runs=\"$runs $!\"; done; "
      "for run in $runs; do wait $run || echo $? >> failed; done";
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, InShell(script));
  ASSERT_EQ(run.status, 0);
  if (fs::exists(dir.path() / "failed")) {
    std::istringstream failed(ReadFile(dir.path() / "failed"));
    for (std::string status; std::getline(failed, status);) {
      EXPECT_EQ(status, "70") << "a run ended otherwise than Ok or locked";
    }
  }
  for (int i = 1; i <= 20; ++i) {
    const std::string output = ReadFile(dir.path() / ("out." + std::to_string(i)));
    EXPECT_TRUE(output == kOk || output == kLocked) << "run " << i;
  }
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

// While one run writes (held still in the middle of its file), twenty started at once all find
// the file locked and leave it alone: written without the lock, their cuts and bytes would land
// in the middle of the long run's file, which goes on when continued.
TEST(RunsAtOnce, TwentyStartedWhileOneWritesAreLockedOutAndItsFileIsWhole) {
  TempDir alone;
  ASSERT_EQ(RunIn(alone.path(), TEPIMOLA_VARIANT_LONG).status, 0);
  const std::string longFile = ReadFile(alone.path() / "TEPIMOLA.ZIP");
  TempDir dir;
  const std::string script =
      "\"$1\" > /dev/null & long=$!; while [ ! -s TEPIMOLA.ZIP ]; do :; done; kill -STOP $long; "
      "for i in $(seq 20); do \"$0\" > out.$i & runs=\"$runs $!\"; done; "
      "for run in $runs; do wait $run; echo $? >> statuses; done; "
      "kill -CONT $long; wait $long; echo $? > long";
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {TEPIMOLA_VARIANT_LONG}, InShell(script));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "long"), "0\n");
  std::string locked;
  for (int i = 1; i <= 20; ++i) {
    locked += "70\n";
  }
  EXPECT_EQ(ReadFile(dir.path() / "statuses"), locked);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(ReadFile(dir.path() / ("out." + std::to_string(i))), kLocked) << "run " << i;
  }
  const std::string file = ReadFile(dir.path() / "TEPIMOLA.ZIP");
  EXPECT_TRUE(file == longFile) << "the long run's file was changed (" << file.size() << " bytes)";
}

// A run stopped while it holds the file keeps it: a second run leaves the file alone, and once
// the first is gone the next run writes it whole.
TEST(RunsAtOnce, ARunStoppedWhileWritingKeepsTheFileFromASecondOne) {
  TempDir dir;
  const fs::path file = dir.path() / "TEPIMOLA.ZIP";
  const pid_t first = fork();
  if (first == 0) {
    if (chdir(dir.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout)) {
      _exit(127);
    }
    execl(TEPIMOLA_VARIANT_LONG, TEPIMOLA_VARIANT_LONG, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Stopped once it has written a few blocks (a bound, should it never get there).
  for (int wait = 0; wait < 20000 && (!fs::exists(file) || fs::file_size(file) < 3 * 4096);
       ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(fs::file_size(file), 3u * 4096) << "the long run never got going";
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  const std::string held = ReadFile(file);
  // A run that waited for the lock would wait for as long as the first is stopped.
  RunOptions bounded;
  bounded.timeoutSeconds = 5;
  const auto second = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, bounded);
  EXPECT_EQ(second.status, 70) << "the second run did not end at once";
  EXPECT_EQ(second.output, kLocked);
  EXPECT_EQ(ReadFile(file), held) << "the second run changed the file";
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_EQ(waitpid(first, nullptr, 0), first);
  const auto third = RunIn(dir.path(), TEPIMOLA_PROGRAM);
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(ReadFile(file), kShippedZip);
}

// Writing through a second name would change a file elsewhere, as a symbolic link would.
TEST(Links, AHardLinkAtTheNameIsRefusedAndBothFilesStay) {
  TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "yours") << kOld;
  fs::create_hard_link(dir.path() / "elsewhere" / "yours", dir.path() / "TEPIMOLA.ZIP");
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM);
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.output, kLinked);
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere" / "yours"), kOld);
  EXPECT_EQ(fs::hard_link_count(dir.path() / "TEPIMOLA.ZIP"), 2u);
}

// Only the current directory needs to be searchable: the file is opened relative to it.
TEST(CurrentDirectory, AParentItMayNotSearchDoesNotMatter) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: it takes another user's rights";
  }
  TempDir dir;
  const fs::path parent = dir.path() / "closed";
  const fs::path own = parent / "own";
  fs::create_directories(own);
  ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
  fs::permissions(parent, fs::perms(0700));
  RunOptions options;
  options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  const auto run = RunIn(own, TEPIMOLA_PROGRAM, {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOk);
  EXPECT_EQ(ReadFile(own / "TEPIMOLA.ZIP"), kShippedZip);
}

// A stack as small as cp runs on: every run the loader gets through writes the exact file and
// says Ok; one the system cannot start at all shows nothing and creates nothing. Where the
// loader stops varies with the layout the system picks, so each limit is tried many times.
TEST(SmallStack, EveryRunWritesTheExactFileOrTheSystemCouldNotStartIt) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs more stack than the limits tried here";
#endif
  for (const rlim_t kibibytes : {rlim_t{16}, rlim_t{32}}) {
    int started = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      SCOPED_TRACE("stack limited to " + std::to_string(kibibytes) + " KiB, run " +
                   std::to_string(attempt));
      TempDir dir;
      RunOptions options;
      options.limits = {{RLIMIT_STACK, kibibytes * 1024}};
      // Echoed before the program's own code needs anything: the loader got as far as it.
      options.environment = {{"NO87", "x"}};
      const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options);
      if (!run.output.starts_with("x\r\n")) {
        ASSERT_EQ(run.output, "");
        ASSERT_FALSE(fs::exists(dir.path() / "TEPIMOLA.ZIP"));
        continue;
      }
      ++started;
      ASSERT_EQ(run.status, 0);
      ASSERT_EQ(run.output, "x\r\n" + kOk);
      ASSERT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
    }
    EXPECT_GT(started, 0) << "no run under " << kibibytes << " KiB of stack got started";
  }
}

struct LimitCase {
  const char* what;
  int resource;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class MemoryLimit : public ::testing::TestWithParam<LimitCase> {};

// From the least the loader survives up to plenty, in steps of a page: every run writes the
// file and says Ok, or gives the memory report and 7; none ends by a signal.
TEST_P(MemoryLimit, EveryLimitTheLoaderSurvivesEndsInARunOrInErrorSeven) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime reserves terabytes of address space at start";
#endif
  const LimitCase& c = GetParam();
  const std::string noMemory = "\r\nSpeicherkapazit\x84t reicht nicht aus";
  int loaded = 0;
  int reported = 0;
  int ok = 0;
  for (rlim_t limit = 64 * 1024; limit <= 12 * 1024 * 1024 && ok < 64; limit += 4096) {
    SCOPED_TRACE(std::string(c.what) + " limited to " + std::to_string(limit) + " bytes");
    TempDir dir;
    RunOptions options;
    options.limits = {{c.resource, limit}};
    // Echoed before the program's own code needs any memory: it shows that the loader got as
    // far as the program, whatever came after.
    options.environment = {{"NO87", "x"}};
    const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options);
    if (!run.output.starts_with("x\r\n")) {
      ASSERT_EQ(run.output, "");
      continue;  // the system could not even start the program
    }
    ++loaded;
    ASSERT_NE(run.status, -1) << "ended by a signal";
    if (run.status == 7) {
      ++reported;
      EXPECT_NE(run.output.find(noMemory), std::string::npos) << run.output.substr(0, 200);
      EXPECT_EQ(run.output.find(" :) Ok!"), std::string::npos);
      continue;
    }
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.output, "x\r\n" + kOk);
    ASSERT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
    ++ok;
  }
  EXPECT_GT(loaded, 0) << "no limit let the loader start the program";
  EXPECT_EQ(ok, 64) << "no run of plenty ended in Ok";
  RecordProperty("limits that gave the memory report", reported);
}

INSTANTIATE_TEST_SUITE_P(Start, MemoryLimit,
                         ::testing::Values(LimitCase{"address space", RLIMIT_AS},
                                           LimitCase{"data segment", RLIMIT_DATA}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
