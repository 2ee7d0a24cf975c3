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

// OUTPUT with a dot at its end: Windows stores the name without it, and so the program's
// original name has none either, as the Linux packer writes it for the same name.
TEST(WindowsPacker, AnOutputNameIsTheOneWindowsStores) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  const ProgramRun byWindows = RunWindowsPacker(dir.path(), {"in.bin", "SETUPD.EXE."});
  ASSERT_EQ(byWindows.status, 0) << byWindows.errors;
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"SETUPD.EXE", "in.bin"}));
  fs::create_directories(dir.path() / "linux");
  ASSERT_EQ(RunPacker(dir.path() / "linux",
                      {"--target", "windows", (dir.path() / "in.bin").string(), "SETUPD.EXE."})
                .status,
            0);
  const std::string program = ReadFile(dir.path() / "SETUPD.EXE");
  EXPECT_TRUE(program == ReadFile(dir.path() / "linux" / "SETUPD.EXE."))
      << "not the Linux packer's";
  const std::string dotted("S\0E\0T\0U\0P\0D\0.\0E\0X\0E\0.\0", 22);
  EXPECT_EQ(program.find(dotted), std::string::npos) << "the original name keeps the dot";
  EXPECT_NE(program.find(dotted.substr(0, 20)), std::string::npos);
}

// Windows paths for FILE, OUTPUT and --extract's DIRECTORY: what is written is what the Linux
// packer writes for the same names, and what --extract writes is the file.
enum class PathForm {
  kDrive,         // Z:\dir\name
  kDriveSlashes,  // Z:/dir/name
  kLongDrive,     // \\?\Z:\dir\name
  kShare,         // \\server\share\name
  kLongShare,     // \\?\UNC\server\share\name
};

struct PathCase {
  const char* what;
  PathForm form;
  const char* directory;  // under the test's directory, made for it
  const char* input;      // FILE's name in it
  const char* output;     // OUTPUT's name in it
};

void PrintTo(const PathCase& row, std::ostream* out) { *out << row.what; }

// A server's share that Wine reaches through its prefix (dosdevices/unc/SERVER/SHARE, a link to
// a directory of this machine), for the life of the test.
class WineShare {
 public:
  explicit WineShare(const fs::path& directory)
      : link_(testing::kWineDir / "prefix" / "dosdevices" / "unc" / "tepimola" /
              ("s" + std::to_string(std::hash<std::string>()(directory.string())))),
        directory_(directory) {
    fs::create_directories(link_.parent_path());
    fs::create_directory_symlink(directory, link_);
  }
  WineShare(const WineShare&) = delete;
  WineShare& operator=(const WineShare&) = delete;
  ~WineShare() { fs::remove(link_); }

  // `path`, under the shared directory, as a name on the share.
  std::string Name(const fs::path& path) const {
    std::string name = "\\\\tepimola\\" + link_.filename().string() + "\\" +
                       fs::relative(path, directory_).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

 private:
  fs::path link_;
  fs::path directory_;
};

std::string NameIn(PathForm form, const WineShare& share, const fs::path& path) {
  switch (form) {
    case PathForm::kDrive:
      return WindowsPath(path);
    case PathForm::kDriveSlashes: {
      std::string name = WindowsPath(path);
      std::replace(name.begin(), name.end(), '\\', '/');
      return name;
    }
    case PathForm::kLongDrive:
      return "\\\\?\\" + WindowsPath(path);
    case PathForm::kShare:
      return share.Name(path);
    case PathForm::kLongShare:
      return "\\\\?\\UNC\\" + share.Name(path).substr(2);
  }
  return {};
}

class WindowsPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPaths, AreTakenAsWindowsTakesThem) {
  REQUIRE_WINE();
  const PathCase& c = GetParam();
  TempDir dir;
  const WineShare share(dir.path());
  const fs::path where = dir.path() / c.directory;
  fs::create_directories(where);
  WriteFile(where / c.input, ReadFile(TEPIMOLA_SHIPPED_ZIP));
  const std::string output = NameIn(c.form, share, where / c.output);
  const ProgramRun packed =
      RunWindowsPacker(dir.path(), {NameIn(c.form, share, where / c.input), output});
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
  const ProgramRun extracted = RunWindowsPacker(
      dir.path(), {"--extract", output, NameIn(c.form, share, where / "extracted")});
  EXPECT_EQ(extracted.status, 0) << extracted.errors;
  EXPECT_TRUE(ReadFile(where / "extracted" / c.input) == ReadFile(TEPIMOLA_SHIPPED_ZIP));
}

INSTANTIATE_TEST_SUITE_P(
    Packer, WindowsPaths,
    ::testing::Values(
        PathCase{"a drive letter and backslashes", PathForm::kDrive, "some/dir", "in.zip",
                 "OUT.EXE"},
        PathCase{"a drive letter and slashes", PathForm::kDriveSlashes, "some/dir", "in.zip",
                 "OUT.EXE"},
        PathCase{"the long-path prefix", PathForm::kLongDrive, "some/dir", "in.zip", "OUT.EXE"},
        PathCase{"a server's share", PathForm::kShare, "some/dir", "in.zip", "OUT.EXE"},
        PathCase{"a share with the long-path prefix", PathForm::kLongShare, "some/dir", "in.zip",
                 "OUT.EXE"},
        PathCase{"Unicode names", PathForm::kDrive, "\xC3\x84pfel \xE6\x97\xA5\xE6\x9C\xAC",
                 "Gr\xC3\xBC\xC3\x9F"
                 "e \xE6\x97\xA5\xE6\x9C\xAC.zip",
                 "\xC3\x9Cn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC.EXE"},
        PathCase{"Unicode names on a share", PathForm::kLongShare, "\xC3\x84pfel",
                 "\xE6\x97\xA5\xE6\x9C\xAC.zip", "\xC3\x9Cn\xC3\xAF.EXE"}),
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

// What the Linux packer refuses, the Windows packer refuses with the Linux packer's words and
// status, in one line (with the usage after it for a wrong command line), leaving the directory
// as it was: no OUTPUT, no temporary file.
struct RefusalCase {
  const char* what;
  std::vector<std::string> arguments;
  int status;
  const char* line;  // what the first line holds
  // The line is the Linux packer's, byte for byte; not where it lists the targets, each packer
  // its own first.
  bool linuxLine = true;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.what; }

class WindowsRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WindowsRefusals, AreTheLinuxPackersLineAndLeaveNothing) {
  REQUIRE_WINE();
  const RefusalCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  WriteFile(dir.path() / "empty.ico", "");
  WriteFile(dir.path() / "cut.ico", testing::IconFile().substr(0, 30));
  fs::create_directory(dir.path() / "sub");
  ASSERT_EQ(RunPacker(dir.path(), {"--target", "windows", "in.bin", "packed.exe"}).status, 0);
  const auto before = Contents(dir.path());
  ProgramRun byWindows = RunWindowsPacker(dir.path(), c.arguments);
  std::erase(byWindows.output, '\r');
  // --check's verdict goes to standard output, every other refusal to standard error.
  const std::string& said = c.arguments[0] == "--check" ? byWindows.output : byWindows.errors;
  EXPECT_EQ(byWindows.status, c.status) << said;
  EXPECT_NE(said.find(c.line), std::string::npos) << said;
  if (c.status == 1) {
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
  EXPECT_EQ(Contents(dir.path()), before);
  const ProgramRun byLinux = RunPacker(dir.path(), c.arguments);
  EXPECT_EQ(byLinux.status, c.status) << byLinux.errors;
  if (c.linuxLine) {
    EXPECT_EQ(byWindows.errors, byLinux.errors);
    EXPECT_EQ(byWindows.output, byLinux.output);
  }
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
        RefusalCase{"a path through a file at OUTPUT",
                    {"in.bin", "in.bin/O.EXE"},
                    1,
                    "in.bin/O.EXE: cannot replace: Not a directory"},
        RefusalCase{"an extract into a file",
                    {"--extract", "packed.exe", "in.bin/"},
                    1,
                    "in.bin/in.bin: cannot replace: Not a directory"},
        RefusalCase{"a line feed in OUTPUT's name as OriginalFilename",
                    {"--target", "windows", "in.bin", "A\nB.EXE"},
                    2,
                    "give --original-name"},
        RefusalCase{"a DEL in OUTPUT's name as OriginalFilename",
                    {"--target", "windows", "in.bin",
                     "A\x7f"
                     "B.EXE"},
                    2,
                    "give --original-name"},
        RefusalCase{"a C1 control in the name as the product",
                    {"--target", "windows", "--name",
                     "a\xC2\x85"
                     "b",
                     "in.bin", "OUT.EXE"},
                    2,
                    "give --product and --description"},
        RefusalCase{"an unknown target",
                    {"--target", "nope", "in.bin", "OUT.EXE"},
                    1,
                    "this packer carries no target \"nope\"",
                    false},
        RefusalCase{"a name the rules refuse",
                    {"--target", "windows", "--name", "CON.TXT", "in.bin", "OUT.EXE"},
                    1,
                    "CON"},
        RefusalCase{"no FILE", {"in.bin"}, 2, "FILE and OUTPUT are needed"},
        RefusalCase{"an empty DIRECTORY",
                    {"--extract", "in.bin", ""},
                    2,
                    "an empty DIRECTORY names nothing"},
        RefusalCase{"an empty OUTPUT", {"in.bin", ""}, 2, "an empty OUTPUT names nothing"},
        RefusalCase{"an identity for another target",
                    {"--target", "linux-x86-64", "--product", "x", "in.bin", "out"},
                    2,
                    "go with --target windows alone"},
        RefusalCase{"a version not of four numbers",
                    {"--target", "windows", "--file-version", "1.2.65536.0", "in.bin", "OUT.EXE"},
                    2,
                    "--file-version takes four numbers"},
        RefusalCase{"an empty icon file",
                    {"--target", "windows", "--icon", "empty.ico", "in.bin", "OUT.EXE"},
                    1,
                    "empty.ico: is empty"},
        RefusalCase{"a cut icon file",
                    {"--target", "windows", "--icon", "cut.ico", "in.bin", "OUT.EXE"},
                    1,
                    "cut.ico"},
        RefusalCase{"a missing icon file",
                    {"--target", "windows", "--icon", "missing.ico", "in.bin", "OUT.EXE"},
                    1,
                    "missing.ico: cannot open: No such file or directory"},
        RefusalCase{"a check of a file that is no program",
                    {"--check", "in.bin"},
                    1,
                    "in.bin: not a packed program"},
        RefusalCase{"an extract of a file that is no program",
                    {"--extract", "in.bin", "sub"},
                    1,
                    "in.bin: not a packed program"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A link at OUTPUT is never written through. Wine shows a Unix link to a directory as a reparse
// point, refused as Windows refuses a link or junction, the Linux packer's status with its own
// word for it; a link to a file it shows as the file it points to, so there the rename replaces
// the link, never the file it points to (on Windows a reparse point, refused as above).
TEST(WindowsRefusals, ALinkAtOutputIsNeverWrittenThrough) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink("sub", dir.path() / "to-dir.exe");
  const auto before = Contents(dir.path());
  const ProgramRun toDirectory = RunWindowsPacker(dir.path(), {"in.bin", "to-dir.exe"});
  EXPECT_EQ(toDirectory.status, 1);
  EXPECT_EQ(toDirectory.errors,
            "tepimola-pack: to-dir.exe: is a link (a reparse point); only a regular file is "
            "replaced, and it stays as it is (- writes to standard output)\n");
  EXPECT_EQ(Contents(dir.path()), before);
  EXPECT_EQ(RunPacker(dir.path(), {"--target", "windows", "in.bin", "to-dir.exe"}).status, 1);

  WriteFile(dir.path() / "older.exe", "an older program");
  fs::create_symlink("older.exe", dir.path() / "to-file.exe");
  const ProgramRun toFile = RunWindowsPacker(dir.path(), {"in.bin", "to-file.exe"});
  EXPECT_EQ(ReadFile(dir.path() / "older.exe"), "an older program");
  if (toFile.status == 0) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "to-file.exe")));
  } else {
    EXPECT_EQ(toFile.status, 1) << toFile.errors;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "to-file.exe"));
  }
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"in.bin", "older.exe", "sub", "to-dir.exe", "to-file.exe"}));
}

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

// A shell script run in `directory` with Wine's environment, its standard error caught (line
// ends made "\n"): $1 is Wine, $2 the Windows packer, $3 the program that holds a file open
// (hold_file.cpp).
ProgramRun RunScript(const fs::path& directory, const std::string& script) {
  RunOptions options;
  options.catchErrors = true;
  options.environment = testing::WineEnvironment();
  options.timeoutSeconds = 180;
  ProgramRun run = RunIn(
      directory, "/bin/sh",
      {"-c", script, "sh", TEPIMOLA_WINE, TEPIMOLA_WINDOWS_PACKER, TEPIMOLA_WINDOWS_HOLD_FILE},
      options);
  std::erase(run.errors, '\r');
  return run;
}

// Starts the holder of OUT.EXE in the background with `arguments`, and waits until it holds it.
std::string Holding(const std::string& arguments) {
  return "mkfifo release && { \"$1\" \"$3\" OUT.EXE " + arguments +
         " <release >held.txt & } && exec 3>release && "
         "until grep -qs held held.txt; do kill -0 $! || exit 9; sleep 0.05; done; ";
}

// What the Linux packer writes for in.bin in `directory` as OUT.EXE.
std::string LinuxProgram(const fs::path& directory) {
  fs::create_directories(directory / "linux");
  EXPECT_EQ(RunPacker(directory / "linux",
                      {"--target", "windows", (directory / "in.bin").string(), "OUT.EXE"})
                .status,
            0);
  const std::string program = ReadFile(directory / "linux" / "OUT.EXE");
  fs::remove_all(directory / "linux");
  return program;
}

// OUTPUT held open by another process, with FILE_SHARE_DELETE or without it, as a virus scanner
// or Explorer holds a fresh program: a hold that ends while the packer tries again (once it has
// closed its temporary file, just before its first rename) is waited out, and one that lasts is
// refused in one line as in use, the older OUTPUT as it was and no temporary file left.
struct HoldCase {
  const char* what;
  const char* share;  // hold_file's letters
};

void PrintTo(const HoldCase& row, std::ostream* out) { *out << row.what; }

class HeldOutput : public ::testing::TestWithParam<HoldCase> {
 protected:
  void SetUp() override {
    REQUIRE_WINE();
    WriteFile(dir_.path() / "in.bin", RandomBytes());
    WriteFile(dir_.path() / "OUT.EXE", "an older program");
  }
  TempDir dir_;
};

TEST_P(HeldOutput, IsReplacedOnceLetGo) {
  const std::string expected = LinuxProgram(dir_.path());
  const ProgramRun run = RunScript(
      dir_.path(), Holding(std::string(GetParam().share) + " --until-closed .tepimola-pack-") +
                       "\"$1\" \"$2\" in.bin OUT.EXE; status=$?; wait; rm release held.txt; "
                       "exit $status");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(ReadFile(dir_.path() / "OUT.EXE") == expected) << "not the whole new program";
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"OUT.EXE", "in.bin"}));
}

TEST_P(HeldOutput, HeldThroughoutIsInUseAndLeftAsItWas) {
  const ProgramRun run =
      RunScript(dir_.path(), Holding(GetParam().share) +
                                 "\"$1\" \"$2\" in.bin OUT.EXE; status=$?; exec 3>&-; wait; "
                                 "rm release held.txt; exit $status");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "tepimola-pack: OUT.EXE: cannot replace: In use by another process\n");
  EXPECT_EQ(ReadFile(dir_.path() / "OUT.EXE"), "an older program");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"OUT.EXE", "in.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Packer, HeldOutput,
                         ::testing::Values(HoldCase{"shared for deleting too", "rwd"},
                                           HoldCase{"shared for reading alone", "r"}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

// Four packers at once to one OUTPUT, round after round: each one's rename meets the others'
// looks at OUTPUT, and every one of them replaces it whole.
TEST(WindowsPacker, FourAtOnceToOneOutputAllReplaceIt) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", RandomBytes());
  const std::string expected = LinuxProgram(dir.path());
  const ProgramRun run = RunScript(dir.path(),
                                   "for round in 1 2 3; do pids=; "
                                   "for i in 1 2 3 4; do \"$1\" \"$2\" in.bin OUT.EXE & "
                                   "pids=\"$pids $!\"; done; "
                                   "for pid in $pids; do wait $pid || exit 1; done; done");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(ReadFile(dir.path() / "OUT.EXE") == expected) << "not the whole new program";
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"OUT.EXE", "in.bin"}));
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
