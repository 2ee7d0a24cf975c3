// The Windows program under Wine on a real file system that refuses: a full and a read-only
// tmpfs in a mount namespace of its own. Files are opened by the Wine server, not by the
// program's process, so each run ends whatever server the prefix had, starts its own inside
// the namespace with the program and ends it before leaving; a server from outside would
// write beside the tmpfs instead of into it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::TempDir;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);
const std::string kOld = "the old file\n";

bool CanMount() {
  static const bool can = geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0;
  return can;
}

#define REQUIRE_MOUNT() \
  if (!CanMount()) GTEST_SKIP() << "needs root and a private mount namespace (unshare -m)"

struct FaultRun {
  int status;
  std::string stream;
  bool kept;         // the run left a file at the name
  std::string file;  // and this is what it held
};

// Runs the Windows program (windows) or the POSIX one in a tmpfs mounted over a fresh
// directory with `mountOptions`, after `prepare` (shell commands in the fresh mount).
FaultRun RunOnTmpfs(const char* program, bool windows, const std::string& mountOptions,
                    const std::string& prepare) {
  TempDir dir;
  const fs::path disk = dir.path() / "disk";
  const fs::path keep = dir.path() / "kept";
  fs::create_directory(disk);
  const std::string prefix = (testing::kWineDir / "namespace-prefix").string();
  const std::string tmp = (testing::kWineDir / "tmp").string();
  const std::string server =
      std::string("WINEPREFIX='") + prefix + "' TMPDIR='" + tmp + "' " + TEPIMOLA_WINESERVER;
  const std::string run = windows ? server + " -w; WINEPREFIX='" + prefix + "' TMPDIR='" + tmp +
                                        "' WINEDEBUG=-all DISPLAY= " + TEPIMOLA_WINE +
                                        " \"$3\"; status=$?; " + server + " -k; "
                                  : "\"$3\"; status=$?; ";
  const std::string script =
      "mount -t tmpfs -o " + mountOptions + " none \"$1\" && cd \"$1\" && " + prepare + " " + run +
      "if [ -e TEPIMOLA.ZIP ]; then cat TEPIMOLA.ZIP > \"$2\"; fi; " + "exit $status";
  RunOptions options;
  options.wrapper = {"unshare", "-m", "sh", "-c", script, "sh", disk.string(), keep.string()};
  options.timeoutSeconds = 90;
  const auto result = RunIn(disk, program, {}, options);
  return {result.status, result.output, fs::exists(keep), ReadFile(keep)};
}

struct FaultCase {
  const char* what;
  const char* mountOptions;
  const char* prepare;
  int status;  // the POSIX program's
  // Where Wine cannot tell the condition apart, the Windows program's report; else it is the
  // POSIX one's, byte for byte.
  const char* windowsReport = nullptr;
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.what; }

// Wine gives a read-only mount as access denied (ERROR_ACCESS_DENIED), not as a write-protected
// disk (ERROR_WRITE_PROTECT, error 70 like EROFS), and reports no read-only volume either: the
// run ends with the access error at the same site, the file untouched as on POSIX.
constexpr const char* kDeniedAtOpen =
    "\r\nPfad-/Datei-Zugriffsfehler in Modul TEPIMOLA an Adresse 1C07:0096\r\n";
constexpr const char* kDeniedAtCreate =
    "\r\nPfad-/Datei-Zugriffsfehler in Modul TEPIMOLA an Adresse 1C07:0081\r\n";

class RealFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RealFault, TheSameReportAndFileAsOnPosix) {
  REQUIRE_WINE();
  REQUIRE_MOUNT();
  const FaultCase& c = GetParam();
  const FaultRun posix = RunOnTmpfs(TEPIMOLA_PROGRAM, false, c.mountOptions, c.prepare);
  ASSERT_EQ(posix.status, c.status);
  const FaultRun windows = RunOnTmpfs(TEPIMOLA_WINDOWS_PROGRAM, true, c.mountOptions, c.prepare);
  if (c.windowsReport == nullptr) {
    EXPECT_EQ(windows.status, posix.status);
    EXPECT_EQ(windows.stream, posix.stream);
  } else {
    EXPECT_EQ(windows.status, 75);
    EXPECT_EQ(windows.stream, c.windowsReport);
  }
  EXPECT_EQ(windows.kept, posix.kept);
  EXPECT_EQ(windows.file, posix.file);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RealFault,
    ::testing::Values(
        // 61 at the second write: the first block stays, the refused one is dropped.
        FaultCase{"a disk full at the second write", "size=4k", "", 61},
        // 61 at the last write, which the end of the run does: reported once.
        FaultCase{"a disk full at the final write", "size=8k", "", 61},
        FaultCase{"a read-only disk with the file on it", "size=64k",
                  "printf 'the old file\\n' > TEPIMOLA.ZIP && mount -o remount,ro \"$1\" &&", 70,
                  kDeniedAtOpen},
        FaultCase{"a read-only disk", "ro", "", 70, kDeniedAtCreate}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A packer writing to a tmpfs that fills: the Windows packer as the Linux one, `arguments`
// after it, in the mount. What it said, and the names and OUTPUT's bytes it left.
struct PackerFaultRun {
  int status;
  std::string errors;
  std::string names;  // the mount's, one a line
  std::string output;
};

PackerFaultRun PackOnFullDisk(bool windows, const std::vector<std::string>& arguments) {
  TempDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  const std::string prefix = (testing::kWineDir / "namespace-prefix").string();
  const std::string tmp = (testing::kWineDir / "tmp").string();
  const std::string server =
      std::string("WINEPREFIX='") + prefix + "' TMPDIR='" + tmp + "' " + TEPIMOLA_WINESERVER;
  const std::string run = windows ? server + " -w; WINEPREFIX='" + prefix + "' TMPDIR='" + tmp +
                                        "' WINEDEBUG=-all DISPLAY= " + TEPIMOLA_WINE +
                                        " \"$@\"; status=$?; " + server + " -k; "
                                  : "\"$@\"; status=$?; ";
  const std::string script =
      "disk=$1; kept=$2; shift 2; mount -t tmpfs -o size=64k none \"$disk\" && cd \"$disk\" && "
      "printf 'an older program' > OUT.EXE && " +
      run + "ls -a > \"$kept/names\"; cat OUT.EXE > \"$kept/output\"; exit $status";
  RunOptions options;
  options.catchErrors = true;
  options.wrapper = {"unshare", "-m", "sh", "-c", script, "sh", disk.string(), dir.path().string()};
  options.timeoutSeconds = 90;
  const auto result =
      RunIn(disk, windows ? TEPIMOLA_WINDOWS_PACKER : TEPIMOLA_PACKER, arguments, options);
  std::string errors = result.errors;
  std::erase(errors, '\r');
  return {result.status, errors, ReadFile(dir.path() / "names"), ReadFile(dir.path() / "output")};
}

// The new program does not fit: OUTPUT is replaced only by a complete one, so the older one
// stays, the temporary file goes, and the refusal is the Linux packer's line and status.
TEST(WindowsPackerFault, AFullDiskLeavesTheOlderOutputAsTheLinuxPacker) {
  REQUIRE_WINE();
  REQUIRE_MOUNT();
  TempDir input;
  testing::WriteFile(input.path() / "in.zip", kShippedZip);
  const PackerFaultRun byLinux =
      PackOnFullDisk(false, {"--target", "windows", (input.path() / "in.zip").string(), "OUT.EXE"});
  ASSERT_EQ(byLinux.status, 1) << byLinux.errors;
  const PackerFaultRun byWindows =
      PackOnFullDisk(true, {testing::WindowsPath(input.path() / "in.zip"), "OUT.EXE"});
  EXPECT_EQ(byWindows.status, 1);
  EXPECT_EQ(byWindows.errors, byLinux.errors);
  EXPECT_EQ(byWindows.names, ".\n..\nOUT.EXE\n");
  EXPECT_EQ(byWindows.output, "an older program");
  EXPECT_EQ(byLinux.names, byWindows.names);
}

}  // namespace
}  // namespace tepimola
