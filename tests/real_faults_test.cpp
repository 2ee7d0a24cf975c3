// The built program against a real file system that refuses: full and read-only mounts in a
// mount namespace of their own, a user without rights, resource limits, and names that are not
// plain files. Each case checks the report's bytes, the exit status and what the file holds.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
using testing::Report;
using testing::RunIn;
using testing::RunOptions;
using testing::ShippedLineLengths;
using testing::StreamBeforeByte;
using testing::TempDir;

// The reference every result is compared with: a successful run must leave exactly these bytes,
// and a failed write must leave a leading part of them, such as the first 4096 or 5000.
const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);
// The output of a run that draws the whole bar before anything fails, so only a failure after the
// last byte can be expected behind it.
const std::string kFullBar = ExpectedStream(ShippedLineLengths(), 9836);
// One test also passes this text through the shell as a single-quoted printf format, so it must
// stay free of quotes, percent signs and backslashes.
const std::string kOld = "an older file, longer than nothing";

// Messages are compared byte for byte. The disk-full message goes with exit status 61 in each test
// that expects it.
const std::string kDiskFull = "Diskette/Festplatte voll";
const std::string kDenied = "Zugriff nicht gestattet";
// Three different refusals share this message and status 75: no right to the directory or file, a
// name that is not a plain file, and the sticky-directory rule. Only the address in the report
// tells them apart.
const std::string kAccessError = "Pfad-/Datei-Zugriffsfehler";
const std::string kTooManyFiles = "Zu viele Dateien";
// The escapes are single bytes of the DOS code pages 437 and 850 (84 is ä, 81 is ü), not UTF-8. A
// hex escape in C++ takes in every hex digit that follows, which works here because t, g and s are
// none; before a letter from a to f the literal would have to be split.
const std::string kNoDevice = "Ger\x84t nicht verf\x81gbar";
const std::string kBadName = "Unzul\x84ssiger Dateiname";

// The addresses of the call sites a user would quote.
const std::string kAtWrite = "1C07:012A";
// Expected for an existing file that may not be written, and also when no handle is free although
// the directory is empty: the program tries to open the name before it tries to create it.
const std::string kAtOpen = "1C07:0096";
const std::string kAtName = "1C07:0048";
const std::string kAtCreate = "1C07:0081";
const std::string kAtNotPlain = "1C07:00B9";
const std::string kAtDirectory = "1C07:005A";
const std::string kAtSticky = "1C07:00AB";

// The report begins with a line end of its own because it can follow an unfinished bar. The
// refusals at the name, the open or the create expect this text alone, which also proves that no
// part of the bar is drawn before the file is open.
std::string ReportAt(const std::string& message, const std::string& address) {
  return "\r\n" + message + " in Modul TEPIMOLA an Adresse " + address + "\r\n";
}

bool IsRoot() { return geteuid() == 0; }

// Root in a container may still be refused a mount namespace.
bool CanMount() {
  // The probe starts a process, so its answer is kept for the whole test run, and the check for
  // root comes first to spare other users the attempt.
  static const bool can = IsRoot() && std::system("unshare -m true >/dev/null 2>&1") == 0;
  return can;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would carry on.
#define REQUIRE_ROOT() \
  if (!IsRoot()) GTEST_SKIP() << "needs root: it takes another user's rights or a device node"
#define REQUIRE_MOUNT() \
  if (!CanMount()) GTEST_SKIP() << "needs root and a private mount namespace (unshare -m)"

// Runs the program in a tmpfs mounted over `directory` with `mountOptions`, after `prepare`
// (shell commands run in the fresh mount). The file the program leaves is copied to `keep`,
// since the mount goes away with its namespace.
testing::ProgramRun RunOnTmpfs(const fs::path& directory, const std::string& mountOptions,
                               const std::string& prepare, const fs::path& keep) {
  fs::create_directory(directory);
  // In the script $1 is the directory, $2 the file to keep and $3 the program. The cd comes after
  // the mount because the shell would otherwise still stand in the directory underneath it.
  // `prepare` is either empty or ends in && so that the program runs only if the preparation
  // worked. The status is saved at once, since the test for the file would overwrite it. Without a
  // TEPIMOLA.ZIP no copy is made, and a missing `keep` shows that nothing was created.
  const std::string script = "mount -t tmpfs -o " + mountOptions + " none \"$1\" && cd \"$1\" && " +
                             prepare + " \"$3\"; status=$?; " +
                             "if [ -e TEPIMOLA.ZIP ]; then cat TEPIMOLA.ZIP > \"$2\"; fi; " +
                             "exit $status";
  RunOptions options;
  options.wrapper = {"unshare", "-m", "sh", "-c", script, "sh", directory.string(), keep.string()};
  return RunIn(directory, TEPIMOLA_PROGRAM, {}, options);
}

TEST(FullDisk, FillingAtTheSecondWriteKeepsTheFirstBlock) {
  REQUIRE_MOUNT();
  TempDir dir;
  // One block of 4096 bytes fits and the next does not. The bar still goes on to just before byte
  // 8193, because the second block is only written out when the byte after it arrives.
  const auto run = RunOnTmpfs(dir.path() / "disk", "size=4k", "", dir.path() / "kept");
  EXPECT_EQ(run.status, 61);
  EXPECT_EQ(run.output, StreamBeforeByte(8193) + ReportAt(kDiskFull, kAtWrite));
  EXPECT_EQ(ReadFile(dir.path() / "kept"), kShippedZip.substr(0, 4096));
}

TEST(FullDisk, FillingAtTheFinalWriteInCloseIsReportedOnce) {
  REQUIRE_MOUNT();
  TempDir dir;
  // Two blocks fit, so what fails is the remainder behind byte 8192, written when the file is
  // closed. By then the bar is complete, and the report must follow it exactly once.
  const auto run = RunOnTmpfs(dir.path() / "disk", "size=8k", "", dir.path() / "kept");
  EXPECT_EQ(run.status, 61);
  EXPECT_EQ(run.output, kFullBar + ReportAt(kDiskFull, kAtWrite));
  EXPECT_EQ(ReadFile(dir.path() / "kept"), kShippedZip.substr(0, 8192));
}

TEST(ReadOnlyMount, AnExistingFileIsWriteProtectedAndUntouched) {
  REQUIRE_MOUNT();
  TempDir dir;
  // The old file has to be written while the mount still accepts writes; only then is it remounted
  // read-only.
  const auto run = RunOnTmpfs(
      dir.path() / "disk", "size=64k",
      "printf '" + kOld + "' > TEPIMOLA.ZIP && mount -o remount,ro \"$1\" &&", dir.path() / "kept");
  EXPECT_EQ(run.status, 70);
  EXPECT_EQ(run.output, ReportAt(kDenied, kAtOpen));
  EXPECT_EQ(ReadFile(dir.path() / "kept"), kOld);
}

TEST(ReadOnlyMount, ANewFileCannotBeCreated) {
  REQUIRE_MOUNT();
  TempDir dir;
  // Mounted read-only from the start, so there is no file to open and the failure moves on to the
  // create: same message and status as for an existing file, another address.
  const auto run = RunOnTmpfs(dir.path() / "disk", "ro", "", dir.path() / "kept");
  EXPECT_EQ(run.status, 70);
  EXPECT_EQ(run.output, ReportAt(kDenied, kAtCreate));
  EXPECT_FALSE(fs::exists(dir.path() / "kept"));
}

// The unprivileged user `nobody`.
constexpr uid_t kNobody = 65534;
// The numbers in the strings must match kNobody, which the tests use for chown. Clearing the
// supplementary groups matters because groups kept from root could still grant access.
RunOptions AsNobody() {
  RunOptions options;
  options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  return options;
}

TEST(UnprivilegedUser, ADirectoryItMayNotWriteIsAnAccessError) {
  REQUIRE_ROOT();
  TempDir dir;
  // The other user must be able to pass through the temporary directory; otherwise the run would
  // fail on the way to the directory under test and not in it.
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory(dir.path() / "theirs");
  const auto run = RunIn(dir.path() / "theirs", TEPIMOLA_PROGRAM, {}, AsNobody());
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.output, ReportAt(kAccessError, kAtCreate));
  EXPECT_FALSE(fs::exists(dir.path() / "theirs" / "TEPIMOLA.ZIP"));
}

TEST(UnprivilegedUser, AnExistingReadOnlyFileIsAnAccessErrorAndUntouched) {
  REQUIRE_ROOT();
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path own = dir.path() / "own";
  fs::create_directory(own);
  // The directory belongs to the user, who could therefore delete the file and make a new one. The
  // test demands that the program does not get round the file's read-only mode in that way.
  ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
  std::ofstream(own / "TEPIMOLA.ZIP") << kOld;
  fs::permissions(own / "TEPIMOLA.ZIP", fs::perms(0444));
  const auto run = RunIn(own, TEPIMOLA_PROGRAM, {}, AsNobody());
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.output, ReportAt(kAccessError, kAtOpen));
  EXPECT_EQ(ReadFile(own / "TEPIMOLA.ZIP"), kOld);
}

// A shared directory as the kernel protects it (fs.protected_regular at its strictest, whatever
// it is set to): in a sticky directory others may write to, a file owned by neither the user
// nor the directory's owner is refused and left alone; any other is replaced.
struct StickyCase {
  // Serves both as the text shown for a failing case and as the source of the test's name.
  const char* what;
  mode_t directoryMode;
  uid_t directoryOwner;
  uid_t fileOwner;
  bool asNobody;  // else as root
  bool refused;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StickyCase; without it a failure would print the struct as raw bytes.
void PrintTo(const StickyCase& c, std::ostream* os) { *os << c.what; }

class StickyDirectory : public ::testing::TestWithParam<StickyCase> {};

TEST_P(StickyDirectory, AnotherUsersFileIsLeftAlone) {
  REQUIRE_ROOT();
  const StickyCase& c = GetParam();
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chown(shared.c_str(), c.directoryOwner, c.directoryOwner), 0);
  // Set with chmod after creation, because the mode of a newly made directory is cut down by the
  // umask.
  ASSERT_EQ(chmod(shared.c_str(), c.directoryMode), 0);
  const fs::path file = shared / "TEPIMOLA.ZIP";
  std::ofstream(file) << kOld;
  ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
  // Everyone may write the file as far as its mode goes, so a refusal can come only from the rule
  // about sticky directories.
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  const auto run = RunIn(shared, TEPIMOLA_PROGRAM, {}, c.asNobody ? AsNobody() : RunOptions{});
  if (c.refused) {
    EXPECT_EQ(run.status, 75);
    EXPECT_EQ(run.output, ReportAt(kAccessError, kAtSticky));
    EXPECT_EQ(ReadFile(file), kOld);
  } else {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(file), kShippedZip);
  }
}

constexpr uid_t kRoot = 0;
// Only has to differ from root and nobody; chown takes plain numbers, so no account with this one
// needs to exist.
constexpr uid_t kSomeoneElse = 65533;

INSTANTIATE_TEST_SUITE_P(
    Sticky, StickyDirectory,
    ::testing::Values(
        StickyCase{"a file planted by another user is refused to root", 01777, kRoot, kNobody,
                   false, true},
        StickyCase{"a file planted by a third user is refused to a user", 01777, kRoot,
                   kSomeoneElse, true, true},
        StickyCase{"a group-writable sticky directory too", 01770, kRoot, kNobody, false, true},
        StickyCase{"ones own file is replaced", 01777, kRoot, kRoot, false, false},
        StickyCase{"a users own file is replaced", 01777, kRoot, kNobody, true, false},
        StickyCase{"the directory owners file is replaced", 01777, kNobody, kNobody, false, false},
        StickyCase{"a directory that is not sticky replaces it", 0777, kRoot, kNobody, false,
                   false},
        StickyCase{"a sticky directory only its owner may write", 01755, kNobody, kSomeoneElse,
                   true, false}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(ResourceLimit, NoFreeHandleIsTooManyFiles) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs free handles of its own (a pipe to probe memory)";
#endif
  TempDir dir;
  RunOptions options;
  // Standard input, output and error and nothing more: from the start for a static program,
  // from when the libraries are loaded for another (the loader needs a handle for each).
  if (TEPIMOLA_PROGRAM_IS_STATIC) {
    // The limit is one more than the highest descriptor allowed: with 3, the descriptors 0 to 2
    // still work and the next open fails.
    options.limits = {{RLIMIT_NOFILE, 3}};
  } else {
    options.environment = {{"LD_PRELOAD", TEPIMOLA_HANDLE_LIMIT_LIBRARY},
                           {"TEPIMOLA_TEST_HANDLE_LIMIT", "3"}};
  }
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options);
  EXPECT_EQ(run.status, 67);
  EXPECT_EQ(run.output, ReportAt(kTooManyFiles, kAtOpen));
  EXPECT_FALSE(fs::exists(dir.path() / "TEPIMOLA.ZIP"));
}

TEST(ResourceLimit, AFileSizeLimitIsAFullDiskWithTheBytesBeforeIt) {
  TempDir dir;
  RunOptions options;
  // The limit falls inside the second block: 4096 bytes are written in full, then 904 more up to
  // 5000, and the rest is refused. The part that was accepted must stay in the file.
  options.limits = {{RLIMIT_FSIZE, 5000}};
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options);
  // By default SIGXFSZ ends a process that writes past the limit, so a normal exit with 61 shows
  // that the program got the failure as an error of the write.
  EXPECT_EQ(run.status, 61) << "not killed by SIGXFSZ";
  EXPECT_EQ(run.output, StreamBeforeByte(8193) + ReportAt(kDiskFull, kAtWrite));
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip.substr(0, 5000));
}

TEST(CurrentDirectory, ARemovedOneIsNotAvailable) {
  TempDir dir;
  // A directory below the temporary one is used, so that the one removed during the run is not the
  // one TempDir manages.
  fs::create_directory(dir.path() / "gone");
  RunOptions options;
  options.removeDirectory = true;
  const auto run = RunIn(dir.path() / "gone", TEPIMOLA_PROGRAM, {}, options);
  EXPECT_EQ(run.status, 68);
  EXPECT_EQ(run.output, ReportAt(kNoDevice, kAtDirectory));
}

TEST(CurrentDirectory, OneLongerThanTheSystemAllowsMakesTheNameInvalid) {
  TempDir dir;
  const std::string level(250, 'd');
  fs::path deep = dir.path();
  // Each level is made and entered by its relative name, since 18 times 251 is 4518 characters and
  // no single path that long would be accepted.
  for (int i = 0; i < 18; ++i) {  // 18 levels of 251 characters: past the 4096 of a path
    ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
  }
  // Back to the top before the run; the program's process then goes down the same 18 levels
  // through `descend`, again one short name at a time.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  RunOptions options;
  options.descend.assign(18, level);
  const auto run = RunIn(dir.path(), TEPIMOLA_PROGRAM, {}, options);
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.output, ReportAt(kBadName, kAtName));
  // Too deep for a removal by path names.
  EXPECT_EQ(std::system(("rm -rf '" + (dir.path() / level).string() + "'").c_str()), 0);
}

TEST(CurrentDirectory, AnyCharactersInItsOwnNameAreFine) {
  TempDir dir;
  const fs::path odd = dir.path() / "c++" / ".cache" / "a;b=c [x]";
  fs::create_directories(odd);
  const auto run = RunIn(odd, TEPIMOLA_PROGRAM);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(odd / "TEPIMOLA.ZIP"), kShippedZip);
}

// A name that is not a plain file is refused at once and left as it is.
class NotAPlainFile : public ::testing::Test {
 protected:
  fs::path Name() const { return dir_.path() / "TEPIMOLA.ZIP"; }
  void RunAndExpectRefusal() {
    RunOptions options;
    // Opening a FIFO for writing blocks until a reader comes, so without a time limit a program
    // that opened the name blindly would stall the whole test run.
    options.timeoutSeconds = 10;
    const auto run = RunIn(dir_.path(), TEPIMOLA_PROGRAM, {}, options);
    EXPECT_EQ(run.status, 75) << "a status of -1 is a run that hung and was killed";
    EXPECT_EQ(run.output, ReportAt(kAccessError, kAtNotPlain));
  }
  TempDir dir_;
};

TEST_F(NotAPlainFile, ADirectory) {
  fs::create_directory(Name());
  RunAndExpectRefusal();
  EXPECT_TRUE(fs::is_directory(Name()));
  EXPECT_TRUE(fs::is_empty(Name()));
}

TEST_F(NotAPlainFile, AFifoWithoutAReaderDoesNotHangTheRun) {
  ASSERT_EQ(mkfifo(Name().c_str(), 0644), 0);
  RunAndExpectRefusal();
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Name())));
}

// With a reader present an open for writing would succeed at once, so here only the check of the
// file's type keeps the bytes out. The reader opens without blocking because no writer exists yet;
// a later read gives 0 or -1 if nothing was sent.
TEST_F(NotAPlainFile, AFifoWithAReaderGetsNothing) {
  ASSERT_EQ(mkfifo(Name().c_str(), 0644), 0);
  const int reader = open(Name().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunAndExpectRefusal();
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
  close(reader);
}

TEST_F(NotAPlainFile, ALinkToAnotherFileLeavesThatFileAlone) {
  const fs::path target = dir_.path() / "precious.txt";
  std::ofstream(target) << kOld;
  fs::create_symlink(target, Name());
  RunAndExpectRefusal();
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_TRUE(fs::is_symlink(Name()));
}

TEST_F(NotAPlainFile, ALinkToNothingCreatesNothing) {
  // The link points to a name that does not exist. An ordinary create would follow it and make
  // planted.zip, so that file's absence is the real check.
  fs::create_symlink(dir_.path() / "planted.zip", Name());
  RunAndExpectRefusal();
  EXPECT_FALSE(fs::exists(dir_.path() / "planted.zip"));
}

TEST_F(NotAPlainFile, ADevice) {
  REQUIRE_ROOT();
  // The null device accepts every write, so a program that did not look at the type would appear
  // to succeed.
  ASSERT_EQ(mknod(Name().c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // the null device
  RunAndExpectRefusal();
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status(Name())));
}

// The old file is far longer than the archive, so any part of it left behind would show. The 16
// bytes appended before the failure must still reach the file, and the other 49984 must go.
TEST(ExistingFile, AFailureBeforeTheFirstWriteStillCutsTheFileToWhatWasAppended) {
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(50000, 'x');
  const auto run = RunIn(dir.path(), TEPIMOLA_VARIANT_OUT_OF_RANGE);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip.substr(0, 16));
}

}  // namespace
}  // namespace tepimola
