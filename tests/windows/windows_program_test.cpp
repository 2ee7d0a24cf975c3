// The Windows program under Wine against the POSIX program built from the same sources: the
// same file, byte for byte, the same redirected stream, the same status, case by case.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunUnderWine;
using testing::TempDir;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);

struct SameRunCase {
  const char* what;
  const char* posixProgram;
  const char* windowsProgram;
  const char* outputName;
  // Shell commands run in the directory before the program; `exec "$0"` starts it, so a
  // redirection there is the program's own.
  const char* shell = "exec \"$0\" \"$@\"";
  const char* no87 = nullptr;  // NO87's value, when set
};

void PrintTo(const SameRunCase& row, std::ostream* out) { *out << row.what; }

struct Outcome {
  int status;
  std::string stream;
  bool fileExists;
  std::string file;
};

Outcome RunCase(const SameRunCase& c, bool windows) {
  TempDir dir;
  RunOptions options;
  options.wrapper = {"sh", "-c", c.shell};
  if (c.no87 != nullptr) {
    options.environment = {{"NO87", c.no87}};
  }
  const auto run = windows ? RunUnderWine(dir.path(), c.windowsProgram, options)
                           : RunIn(dir.path(), c.posixProgram, {}, options);
  const fs::path file = dir.path() / c.outputName;
  return {run.status, run.output, fs::is_regular_file(file),
          fs::is_regular_file(file) ? ReadFile(file) : ""};
}

class SameAsPosix : public ::testing::TestWithParam<SameRunCase> {};

TEST_P(SameAsPosix, FileStreamAndStatus) {
  REQUIRE_WINE();
  const Outcome posix = RunCase(GetParam(), false);
  const Outcome windows = RunCase(GetParam(), true);
  EXPECT_EQ(windows.status, posix.status);
  EXPECT_EQ(windows.stream, posix.stream);
  EXPECT_EQ(windows.fileExists, posix.fileExists);
  EXPECT_EQ(windows.file, posix.file);
}

constexpr const char* kLongerFile = "head -c 50000 /dev/zero > TEPIMOLA.ZIP && exec \"$0\" \"$@\"";

INSTANTIATE_TEST_SUITE_P(
    Windows, SameAsPosix,
    ::testing::Values(
        SameRunCase{"the shipped archive", TEPIMOLA_PROGRAM, TEPIMOLA_WINDOWS_PROGRAM,
                    "TEPIMOLA.ZIP"},
        SameRunCase{"an existing longer file replaced", TEPIMOLA_PROGRAM, TEPIMOLA_WINDOWS_PROGRAM,
                    "TEPIMOLA.ZIP", kLongerFile},
        SameRunCase{"one changed character is bad", TEPIMOLA_VARIANT_CHANGED,
                    TEPIMOLA_WINDOWS_VARIANT_CHANGED, "TEPIMOLA.ZIP"},
        SameRunCase{"a length other than its constant is bad", TEPIMOLA_VARIANT_LONGER,
                    TEPIMOLA_WINDOWS_VARIANT_LONGER, "TEPIMOLA.ZIP"},
        SameRunCase{"a byte out of range is error 5", TEPIMOLA_VARIANT_OUT_OF_RANGE,
                    TEPIMOLA_WINDOWS_VARIANT_OUT_OF_RANGE, "TEPIMOLA.ZIP"},
        SameRunCase{"any file under its own name", TEPIMOLA_VARIANT_FILE,
                    TEPIMOLA_WINDOWS_VARIANT_FILE, "FEHLER.TXT"},
        SameRunCase{"an empty file", TEPIMOLA_VARIANT_EMPTY, TEPIMOLA_WINDOWS_VARIANT_EMPTY,
                    "EMPTY.BIN"},
        SameRunCase{"NO87 echoed first", TEPIMOLA_PROGRAM, TEPIMOLA_WINDOWS_PROGRAM, "TEPIMOLA.ZIP",
                    "exec \"$0\" \"$@\"", "  kein Koprozessor"},
        SameRunCase{"a blank NO87 not echoed", TEPIMOLA_PROGRAM, TEPIMOLA_WINDOWS_PROGRAM,
                    "TEPIMOLA.ZIP", "exec \"$0\" \"$@\"", " \t "},
        SameRunCase{"a directory at the name is error 75", TEPIMOLA_PROGRAM,
                    TEPIMOLA_WINDOWS_PROGRAM, "TEPIMOLA.ZIP",
                    "mkdir TEPIMOLA.ZIP && exec \"$0\" \"$@\""},
        SameRunCase{"a second name for the file is error 75", TEPIMOLA_PROGRAM,
                    TEPIMOLA_WINDOWS_PROGRAM, "TEPIMOLA.ZIP",
                    "echo old > OTHER && ln OTHER TEPIMOLA.ZIP && exec \"$0\" \"$@\""},
        SameRunCase{"a closed standard output loses the console only", TEPIMOLA_PROGRAM,
                    TEPIMOLA_WINDOWS_PROGRAM, "TEPIMOLA.ZIP", "exec \"$0\" \"$@\" >&-"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Held to the archive itself, not only to the POSIX program.
TEST(WindowsProgram, WritesTheArchiveAndTheStreamOfTheBar) {
  REQUIRE_WINE();
  TempDir dir;
  const auto run = RunUnderWine(dir.path(), TEPIMOLA_WINDOWS_PROGRAM);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
  EXPECT_EQ(run.output, testing::ExpectedStream(testing::ShippedLineLengths(), 9836, " :) Ok!"));
}

// Names are compared without case on Windows: a file of the name in other letters is the file.
TEST(WindowsProgram, AFileOfTheNameInSmallLettersIsReplaced) {
  REQUIRE_WINE();
  TempDir dir;
  std::ofstream(dir.path() / "tepimola.zip") << std::string(50000, 'x');
  const auto run = RunUnderWine(dir.path(), TEPIMOLA_WINDOWS_PROGRAM);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "tepimola.zip"), kShippedZip);
  EXPECT_FALSE(fs::exists(dir.path() / "TEPIMOLA.ZIP"));
}

// NO87 is read in UTF-16, as Windows keeps it, and echoed into a redirected stream as the
// bytes the POSIX program writes for the same value in a UTF-8 environment.
TEST(WindowsProgram, No87WithUmlautsIsEchoedAsTheSameBytesAsOnPosix) {
  REQUIRE_WINE();
  RunOptions options;
  options.environment = {{"NO87",
                          "Gr\xC3\xBC\xC3\x9F"
                          "e"},
                         {"LC_ALL", "C.UTF-8"}};
  TempDir posixDir;
  const auto posix = RunIn(posixDir.path(), TEPIMOLA_PROGRAM, {}, options);
  TempDir windowsDir;
  const auto windows = RunUnderWine(windowsDir.path(), TEPIMOLA_WINDOWS_PROGRAM, options);
  const std::string echo = "\x47\x72\xC3\xBC\xC3\x9F\x65\r\n";
  EXPECT_EQ(posix.output.substr(0, echo.size()), echo);
  EXPECT_EQ(windows.output, posix.output);
  EXPECT_EQ(windows.status, 0);
}

// Windows counts a name's length in UTF-16 units: a deep directory whose name is long in
// UTF-8's bytes but not in characters is no long name. The Windows name of the directory is
// "Z:" and its path here.
struct DeepDirectoryCase {
  const char* what;
  const char* character;  // UTF-8, one UTF-16 unit
  std::size_t units;      // of the directory's Windows name
  int status;             // 64: the name with "\\TEPIMOLA.ZIP" is one unit too long
};

void PrintTo(const DeepDirectoryCase& row, std::ostream* out) { *out << row.what; }

class DeepDirectory : public ::testing::TestWithParam<DeepDirectoryCase> {};

TEST_P(DeepDirectory, CountsUtf16Units) {
  REQUIRE_WINE();
  const DeepDirectoryCase& c = GetParam();
  TempDir dir;
  fs::path deep = dir.path();
  // Components of 40 characters, the last filled up with "D"s to the exact length.
  std::size_t units = 2 + dir.path().string().size();
  while (units + 41 + 2 <= c.units) {
    std::string component;
    for (int i = 0; i < 40; ++i) {
      component += c.character;
    }
    deep /= component;
    units += 41;
  }
  deep /= std::string(c.units - units - 1, 'D');
  fs::create_directories(deep);
  ASSERT_GT(testing::WindowsPath(deep).size(), c.units) << "its bytes are more than its units";
  const auto run = RunUnderWine(deep, TEPIMOLA_WINDOWS_PROGRAM);
  EXPECT_EQ(run.status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(ReadFile(deep / "TEPIMOLA.ZIP"), kShippedZip);
  } else {
    EXPECT_EQ(run.output, testing::Report("Unzul\x84ssiger Dateiname", 0x1C07, 0x0048));
    EXPECT_FALSE(fs::exists(deep / "TEPIMOLA.ZIP"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DeepDirectory,
    ::testing::Values(
        DeepDirectoryCase{"Japanese, 184 characters", "\xE6\x97\xA5", 184, 0},
        DeepDirectoryCase{"umlauts, 205 characters", "\xC3\xA4", 205, 0},
        DeepDirectoryCase{"umlauts, the name 259 units long", "\xC3\xA4", 259 - 13, 0},
        DeepDirectoryCase{"umlauts, the name 260 units long", "\xC3\xA4", 260 - 13, 64}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Standard output into the file itself, as a Windows shell redirects it: the console's bytes
// would land among the file's, so it is refused before the first byte, as on POSIX systems.
// (A Unix shell's redirection gives Wine no handle of the file to compare; cmd's does.)
TEST(WindowsProgram, StandardOutputIntoTheFileItselfIsErrorFiftyFive) {
  REQUIRE_WINE();
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << "old\n";
  const std::string program = testing::WindowsPath(TEPIMOLA_WINDOWS_PROGRAM);
  RunOptions options;
  options.wrapper = {TEPIMOLA_WINE, "cmd", "/c"};
  options.environment = testing::WineEnvironment();
  const auto run = RunIn(dir.path(), program + " >> TEPIMOLA.ZIP", {}, options);
  EXPECT_EQ(run.status, 55);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), "old\n" + testing::Report("Datei bereits ge\x94"
                                                                             "ffnet",
                                                                             0x1C07, 0x00F0));
}

// Opened without sharing, the file is the first run's while it writes: a second run at the
// same time meets a sharing violation, ends with 70 at the site of the POSIX program's lock
// and changes nothing; the first writes its file whole.
TEST(WindowsProgram, ASecondRunWhileTheFirstWritesIsRefusedAndLeavesTheFileAlone) {
  REQUIRE_WINE();
  TempDir dir;
  const fs::path file = dir.path() / "TEPIMOLA.ZIP";
  testing::ProgramRun first;
  std::thread firstRun([&] { first = RunUnderWine(dir.path(), TEPIMOLA_WINDOWS_VARIANT_LONG); });
  // Until it has written a few blocks (a bound, should it never get there).
  for (int wait = 0; wait < 30000 && (!fs::exists(file) || fs::file_size(file) < 3 * 4096);
       ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool started = fs::exists(file) && fs::file_size(file) >= 3 * 4096;
  // From a directory of its own, so that its output is caught apart from the first run's.
  TempDir other;
  RunOptions inTheSameDirectory;
  inTheSameDirectory.descend = {dir.path().string()};
  const auto second = started
                          ? RunUnderWine(other.path(), TEPIMOLA_WINDOWS_PROGRAM, inTheSameDirectory)
                          : testing::ProgramRun{};
  firstRun.join();
  ASSERT_TRUE(started) << "the long run never got going";
  ASSERT_NE(first.output.find(" :) Ok!"), std::string::npos) << "the first run ended early";
  EXPECT_EQ(second.status, 70);
  EXPECT_EQ(second.output, testing::Report("Zugriff nicht gestattet", 0x1C07, 0x00F9));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(ReadFile(file), std::string(TEPIMOLA_VARIANT_LONG_LENGTH, '\0'));
}

}  // namespace
}  // namespace tepimola
