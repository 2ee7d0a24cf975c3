// tepimola-pack.exe, the packer built for Windows, run under Wine: for every target it carries
// it writes the bytes the Linux packer writes for the same inputs and options, and what it
// writes runs where it runs; it takes Windows paths (a drive letter and backslashes, Unicode
// names, more than 260 characters); it refuses in one line what the Linux packer refuses and
// leaves nothing behind, Ctrl-C included.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/icon_fixture.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using testing::ProgramRun;
using testing::Quoted;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;
using testing::WindowsPath;
using testing::WriteFile;

// The Windows packer in `directory` under Wine, its standard error caught, its line ends as
// Windows' text streams write them ("\r\n") made "\n" again.
ProgramRun RunWindowsPacker(const fs::path& directory, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.catchErrors = true;
  options.environment = testing::WineEnvironment();
  options.timeoutSeconds = 120;
  std::vector<std::string> words = {TEPIMOLA_WINDOWS_PACKER};
  words.insert(words.end(), arguments.begin(), arguments.end());
  ProgramRun run = RunIn(directory, TEPIMOLA_WINE, words, options);
  std::erase(run.errors, '\r');
  return run;
}

// The targets the Linux packer carries; the Windows packer carries the same.
std::vector<std::string> CarriedTargets() {
  std::vector<std::string> targets;
  std::stringstream list(TEPIMOLA_CARRIED_TARGETS);
  for (std::string target; std::getline(list, target, ',');) {
    targets.push_back(target);
  }
  return targets;
}

// A file of random bytes, the same in every run, over a megabyte so that it is encoded in
// several chunks on several threads.
std::string RandomBytes() {
  std::mt19937 random(20260104);
  std::string bytes(2500000, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random());
  }
  return bytes;
}

// The names in a directory, in order.
std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HasQemu() { return std::system("qemu-aarch64 --version >/dev/null 2>&1") == 0; }

std::string OutputName(const std::string& target) {
  return target == "windows" || target == "dos" ? "OUT.EXE" : "out";
}

// Runs a packed program of `target` where it runs, in a directory of its own; nothing when
// nothing here runs it (DOS: its bytes are the Linux packer's, whose DOS programs the DOS tests
// run under DOSBox).
std::optional<ProgramRun> RunPacked(const fs::path& program, const std::string& target) {
  const fs::path run = program.parent_path() / "run";
  fs::create_directory(run);
  if (target == "windows") {
    return testing::RunUnderWine(run, program.string());
  }
  if (target == "linux-x86-64") {
    return RunIn(run, program.string());
  }
  if (target == "linux-arm64" && HasQemu()) {
    RunOptions options;
    options.wrapper = {"qemu-aarch64"};
    return RunIn(run, program.string(), {}, options);
  }
  return std::nullopt;
}

struct PackCase {
  const char* what;
  bool shipped;   // the shipped archive, else the random file
  bool identity;  // with the publisher's identity, for Windows
};

void PrintTo(const PackCase& row, std::ostream* out) { *out << row.what; }

class WindowsPacker : public ::testing::TestWithParam<PackCase> {
 protected:
  void SetUp() override { REQUIRE_WINE(); }
};

TEST(WindowsPacker, CarriesEveryTargetOfTheLinuxPackerTheWindowsOneFirst) {
  REQUIRE_WINE();
  TempDir dir;
  const ProgramRun help = RunWindowsPacker(dir.path(), {"--help"});
  ASSERT_EQ(help.status, 0) << help.errors;
  const std::size_t windows = help.output.find("  windows: ");
  ASSERT_NE(windows, std::string::npos) << help.output;
  for (const std::string& target : CarriedTargets()) {
    const std::size_t at = help.output.find("  " + target + ": ");
    EXPECT_NE(at, std::string::npos) << target << "\n" << help.output;
    EXPECT_LE(windows, at) << "the default target is this system's own";
  }
}

TEST_P(WindowsPacker, WritesTheLinuxPackersBytesForEveryTarget) {
  const PackCase& c = GetParam();
  TempDir dir;
  const std::string input = c.shipped ? ReadFile(TEPIMOLA_SHIPPED_ZIP) : RandomBytes();
  WriteFile(dir.path() / "in.bin", input);
  WriteFile(dir.path() / "report.ico", testing::IconFile());
  for (const std::string& target : CarriedTargets()) {
    if (c.identity && target != "windows") {
      continue;
    }
    SCOPED_TRACE(target);
    const fs::path linux = dir.path() / ("linux-" + target);
    const fs::path windows = dir.path() / ("windows-" + target);
    fs::create_directories(linux);
    fs::create_directories(windows);
    std::vector<std::string> options = {"--target", target, "--name", "CARRIED.BIN"};
    if (c.identity) {
      options.insert(
          options.end(),
          {"--product", "M\xC3\xBCller & S\xC3\xB6hne", "--company", "Example Ltd", "--description",
           "\xE5\xA0\xB1\xE5\x91\x8A", "--copyright", "\xC2\xA9 2026 Example Ltd", "--file-version",
           "2.1.0.0", "--product-version", "2026.1.0.0", "--original-name", "SETUP.EXE"});
    }
    // The same options; each packer given the paths of its own system.
    std::vector<std::string> forLinux = options;
    forLinux.insert(forLinux.end(), {(dir.path() / "in.bin").string(), OutputName(target)});
    std::vector<std::string> forWindows = options;
    forWindows.insert(forWindows.end(), {WindowsPath(dir.path() / "in.bin"), OutputName(target)});
    if (c.identity) {
      forLinux.insert(forLinux.begin(), {"--icon", (dir.path() / "report.ico").string()});
      forWindows.insert(forWindows.begin(), {"--icon", WindowsPath(dir.path() / "report.ico")});
    }
    const ProgramRun byLinux = RunPacker(linux, forLinux);
    ASSERT_EQ(byLinux.status, 0) << byLinux.errors;
    const ProgramRun byWindows = RunWindowsPacker(windows, forWindows);
    ASSERT_EQ(byWindows.status, 0) << byWindows.errors;
    EXPECT_EQ(byWindows.errors, "");
    const std::string program = ReadFile(windows / OutputName(target));
    ASSERT_TRUE(program == ReadFile(linux / OutputName(target))) << "not the Linux packer's bytes";
    EXPECT_EQ(Names(windows), std::vector<std::string>{OutputName(target)})
        << "nothing else left beside it";
    // Windows has no mode to make a program runnable: a Linux program written there is given
    // its mode where it runs, as after a download.
    fs::permissions(windows / OutputName(target), fs::perms::owner_exec, fs::perm_options::add);
    const std::optional<ProgramRun> run = RunPacked(windows / OutputName(target), target);
    if (run) {
      EXPECT_EQ(run->status, 0);
      EXPECT_TRUE(ReadFile(windows / "run" / "CARRIED.BIN") == input) << "not the file";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Packer, WindowsPacker,
                         ::testing::Values(PackCase{"the shipped archive", true, false},
                                           PackCase{"a random file", false, false},
                                           PackCase{"with the publisher's identity", true, true}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

// "-": the program goes to standard output (a file here) as the Linux packer's goes, every byte
// as it is, without a checksum.
TEST(WindowsPacker, WritesToStandardOutputAsTheLinuxPacker) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", RandomBytes());
  const std::vector<std::string> arguments = {"--target", "windows", "in.bin", "-"};
  const ProgramRun byWindows = RunWindowsPacker(dir.path(), arguments);
  ASSERT_EQ(byWindows.status, 0) << byWindows.errors;
  const ProgramRun byLinux = RunPacker(dir.path(), arguments);
  ASSERT_EQ(byLinux.status, 0) << byLinux.errors;
  EXPECT_TRUE(byWindows.output == byLinux.output) << "not the Linux packer's bytes";
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"in.bin"});
}

// Windows paths for FILE, OUTPUT and --extract's DIRECTORY: what is written is what the Linux
// packer writes for the same names, and what --extract writes is the file.
struct PathCase {
  const char* what;
  const char* directory;  // under the test's directory, made for it
  const char* input;      // FILE's name in it
  const char* output;     // OUTPUT's name in it
};

void PrintTo(const PathCase& row, std::ostream* out) { *out << row.what; }

class WindowsPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPaths, AreTakenAsWindowsTakesThem) {
  REQUIRE_WINE();
  const PathCase& c = GetParam();
  TempDir dir;
  const fs::path where = dir.path() / c.directory;
  fs::create_directories(where);
  WriteFile(where / c.input, ReadFile(TEPIMOLA_SHIPPED_ZIP));
  const std::string output = WindowsPath(where / c.output);
  const ProgramRun packed = RunWindowsPacker(dir.path(), {WindowsPath(where / c.input), output});
  ASSERT_EQ(packed.status, 0) << packed.errors;
  fs::create_directories(dir.path() / "linux");
  ASSERT_EQ(
      RunPacker(dir.path() / "linux", {"--target", "windows", (where / c.input).string(), c.output})
          .status,
      0);
  const std::string program = ReadFile(where / c.output);
  EXPECT_TRUE(program == ReadFile(dir.path() / "linux" / c.output)) << "not the Linux packer's";
  EXPECT_EQ(Names(where).size(), 2U) << "FILE and OUTPUT, nothing else";

  const ProgramRun checked = RunWindowsPacker(dir.path(), {"--check", output});
  EXPECT_EQ(checked.status, 0) << checked.output << checked.errors;
  EXPECT_NE(checked.output.find(std::string(": windows, carries \"") + c.input + "\""),
            std::string::npos)
      << checked.output;
  fs::create_directories(where / "extracted");
  const ProgramRun extracted =
      RunWindowsPacker(dir.path(), {"--extract", output, WindowsPath(where / "extracted")});
  EXPECT_EQ(extracted.status, 0) << extracted.errors;
  EXPECT_TRUE(ReadFile(where / "extracted" / c.input) == ReadFile(TEPIMOLA_SHIPPED_ZIP));
}

INSTANTIATE_TEST_SUITE_P(
    Packer, WindowsPaths,
    ::testing::Values(PathCase{"a drive letter and backslashes", "some/dir", "in.zip", "OUT.EXE"},
                      PathCase{"Unicode names", "\xC3\x84pfel \xE6\x97\xA5\xE6\x9C\xAC",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e \xE6\x97\xA5\xE6\x9C\xAC.zip",
                               "\xC3\x9Cn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC.EXE"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Five directories of 60 characters: FILE and OUTPUT beyond MAX_PATH, reached through the
// long-path prefix.
TEST(WindowsPaths, LongerThan260CharactersAreWrittenAndRead) {
  REQUIRE_WINE();
  TempDir dir;
  std::string deep;
  for (int i = 0; i < 5; ++i) {
    deep += std::string(60, 'd') + "/";
  }
  const fs::path where = dir.path() / deep;
  fs::create_directories(where);
  WriteFile(where / "in.zip", ReadFile(TEPIMOLA_SHIPPED_ZIP));
  const std::string input = WindowsPath(where / "in.zip");
  const std::string output = WindowsPath(where / "OUT.EXE");
  ASSERT_GT(output.size(), 300U);
  const ProgramRun packed = RunWindowsPacker(dir.path(), {input, output});
  ASSERT_EQ(packed.status, 0) << packed.errors;
  fs::create_directories(dir.path() / "linux");
  ASSERT_EQ(RunPacker(dir.path() / "linux",
                      {"--target", "windows", (where / "in.zip").string(), "OUT.EXE"})
                .status,
            0);
  EXPECT_TRUE(ReadFile(where / "OUT.EXE") == ReadFile(dir.path() / "linux" / "OUT.EXE"));
  EXPECT_EQ(Names(where).size(), 2U) << "FILE and OUTPUT, nothing else";
  const ProgramRun checked = RunWindowsPacker(dir.path(), {"--check", output});
  EXPECT_EQ(checked.status, 0) << checked.output << checked.errors;
}

// What the Linux packer refuses, the Windows packer refuses in one line with the same status,
// leaving the directory as it was: no OUTPUT, no temporary file.
struct RefusalCase {
  const char* what;
  std::vector<std::string> arguments;
  int status;
  const char* line;  // what the first line holds
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.what; }

class WindowsRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WindowsRefusals, AreOneLineAndLeaveNothing) {
  REQUIRE_WINE();
  const RefusalCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  fs::create_directory(dir.path() / "sub");
  const auto before = Contents(dir.path());
  const ProgramRun byWindows = RunWindowsPacker(dir.path(), c.arguments);
  EXPECT_EQ(byWindows.status, c.status) << byWindows.errors;
  EXPECT_TRUE(byWindows.errors.starts_with("tepimola-pack: ")) << byWindows.errors;
  EXPECT_NE(byWindows.errors.find(c.line), std::string::npos) << byWindows.errors;
  if (c.status == 1) {
    EXPECT_EQ(byWindows.errors.find('\n'), byWindows.errors.size() - 1) << byWindows.errors;
  }
  EXPECT_EQ(Contents(dir.path()), before);
  const ProgramRun byLinux = RunPacker(dir.path(), c.arguments);
  EXPECT_EQ(byLinux.status, c.status) << byLinux.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Packer, WindowsRefusals,
    ::testing::Values(
        RefusalCase{"a missing file",
                    {"missing.bin", "OUT.EXE"},
                    1,
                    "missing.bin: cannot open: No such file or directory"},
        RefusalCase{
            "a directory at OUTPUT", {"in.bin", "sub"}, 1, "sub: cannot replace: Is a directory"},
        RefusalCase{
            "a directory as FILE", {"sub", "OUT.EXE"}, 1, "sub: cannot read: Is a directory"},
        RefusalCase{"an unknown target",
                    {"--target", "nope", "in.bin", "OUT.EXE"},
                    1,
                    "this packer carries no target \"nope\""},
        RefusalCase{
            "a name the rules refuse", {"--name", "CON.TXT", "in.bin", "OUT.EXE"}, 1, "CON"},
        RefusalCase{"no FILE", {"in.bin"}, 2, "FILE and OUTPUT are needed"},
        RefusalCase{"an identity for another target",
                    {"--target", "linux-x86-64", "--product", "x", "in.bin", "out"},
                    2,
                    "go with --target windows alone"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Refusals of Windows' own: a device at OUTPUT, OUTPUT's directory missing.
TEST(WindowsRefusals, ADeviceOrAMissingDirectoryAtOutputIsOneLine) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  const auto before = Contents(dir.path());
  for (const std::string output : {"NUL", "com1.txt", "nodir\\OUT.EXE"}) {
    const ProgramRun run = RunWindowsPacker(dir.path(), {"in.bin", output});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_NE(run.errors.find(output == "nodir\\OUT.EXE" ? "cannot create a file beside it"
                                                         : "is a character device"),
              std::string::npos)
        << run.errors;
  }
  EXPECT_EQ(Contents(dir.path()), before);
}

// Ctrl-C while the packer waits for more of FILE (a FIFO that a shell holds open): the
// temporary file beside OUTPUT is removed, the older OUTPUT stays as it was, and the run ends
// as an interrupted Windows program ends, not with 0.
TEST(WindowsPacker, CtrlCRemovesTheTemporaryFileAndLeavesOutput) {
  REQUIRE_WINE();
  if (!testing::TmuxSession::Available()) {
    GTEST_SKIP() << "tmux is not installed: no terminal to type Ctrl-C on";
  }
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  WriteFile(dir.path() / "OUT.EXE", "an older program");
  testing::TmuxSession session(80, 12, "C.UTF-8", dir.path());
  std::string exports;
  for (const auto& [name, value] : testing::WineEnvironment()) {
    exports += "export " + name + "=" + Quoted(value) + "; ";
  }
  session.Type(exports + "exec 3<>fifo; clear; " + Quoted(TEPIMOLA_WINE) + " " +
               Quoted(TEPIMOLA_WINDOWS_PACKER) + " fifo OUT.EXE; echo status=$?");
  const auto temporary = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with(".tepimola-pack-")) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(session.WaitFor([&](const std::vector<std::string>&) { return temporary(); }))
      << "no temporary file while it waits";
  session.Keys("C-c");
  ASSERT_TRUE(session.WaitForText("status="));
  EXPECT_FALSE(session.Shows("status=0"));
  EXPECT_FALSE(temporary());
  EXPECT_EQ(ReadFile(dir.path() / "OUT.EXE"), "an older program");
}

}  // namespace
}  // namespace tepimola
