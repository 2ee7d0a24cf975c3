// The packer as a user runs it: what it writes, and every refusal, each with its message and
// status and with OUTPUT and the directory left as they were.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;
using testing::WriteFile;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);

// A socket at `path`, bound and left there.
void BindSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

bool CanMount() {
  static const bool can = geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0;
  return can;
}

TEST(Packer, WritesAnExecutableProgramUnderTheUmaskAndNothingElse) {
  TempDir dir;
  WriteFile(dir.path() / "in.zip", kShippedZip);
  RunOptions options;
  options.wrapper = {"sh", "-c", "umask 027 && exec \"$0\" \"$@\""};
  const auto run = RunPacker(dir.path(), {"in.zip", "out"}, options);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(fs::status(dir.path() / "out").permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(Contents(dir.path()).size(), 2U) << "a temporary file was left";
  // The file's own name is the default.
  fs::create_directory(dir.path() / "run");
  EXPECT_EQ(RunIn(dir.path() / "run", (dir.path() / "out").string()).status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "run" / "in.zip"), kShippedZip);
}

TEST(Packer, ReplacesAnExistingOutput) {
  TempDir dir;
  WriteFile(dir.path() / "out", "an older program");
  ASSERT_EQ(RunPacker(dir.path(), {"--name=NEW.ZIP", TEPIMOLA_SHIPPED_ZIP, "out"}).status, 0);
  fs::create_directory(dir.path() / "run");
  EXPECT_EQ(RunIn(dir.path() / "run", (dir.path() / "out").string()).status, 0);
  EXPECT_EQ(ReadFile(dir.path() / "run" / "NEW.ZIP"), kShippedZip);
}

TEST(Packer, HelpAndVersion) {
  TempDir dir;
  const auto help = RunPacker(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with(
      "usage: tepimola-pack [--name NAME] [--target SYSTEM] FILE OUTPUT\n"));
  EXPECT_NE(help.output.find("--checksum C"), std::string::npos);
  // The form for a Windows program's identity, in the help and in the usage after a refusal.
  const std::string identityForm =
      "\n       tepimola-pack --target windows [identity options] FILE OUTPUT\n";
  EXPECT_NE(help.output.find(identityForm), std::string::npos) << help.output;
  const auto refused = RunPacker(dir.path(), {});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find(identityForm), std::string::npos) << refused.errors;
  const auto version = RunPacker(dir.path(), {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("tepimola-pack ")) << version.output;
}

// Standard output full or closed: the help, the version and --check's lines say so in one line
// on standard error, status 1, never a silent failure.
TEST(Packer, AStandardOutputThatRefusesItsLinesIsOneLine) {
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "prog"}).status, 0);
  for (const auto& [redirection, why] :
       {std::pair{">/dev/full", "No space left on device"}, std::pair{">&-", "it is closed"}}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--check", "prog"}}) {
      RunOptions options;
      options.wrapper = {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + redirection};
      const auto run = RunPacker(dir.path(), arguments, options);
      EXPECT_EQ(run.status, 1) << arguments[0] << redirection;
      EXPECT_EQ(run.errors,
                std::string("tepimola-pack: standard output: cannot write: ") + why + "\n")
          << arguments[0] << redirection;
    }
  }
}

struct Refusal {
  const char* what;
  std::vector<std::string> arguments;
  int status;
  std::string message;  // a part of what standard error says
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }

class PackerRefuses : public ::testing::TestWithParam<Refusal> {};

// Each runs beside a file, a directory, links to the file and an older OUTPUT.
TEST_P(PackerRefuses, WithAClearMessageAndChangesNothing) {
  const Refusal& c = GetParam();
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  WriteFile(dir.path() / ".hidden", "some bytes");
  WriteFile(dir.path() / "text.txt", "%%%%%\n");
  WriteFile(dir.path() / "out", "an older program");
  fs::create_directory(dir.path() / "sub");
  fs::create_hard_link(dir.path() / "in.bin", dir.path() / "hard.bin");
  fs::create_symlink("in.bin", dir.path() / "link.bin");
  // What OUTPUT may not be: a FIFO, a socket, links to each kind.
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
  BindSocket(dir.path() / "socket");
  fs::create_symlink("fifo", dir.path() / "fifo.link");
  fs::create_symlink("out", dir.path() / "out.link");
  fs::create_symlink("nowhere", dir.path() / "nowhere.link");
  fs::create_symlink("sub", dir.path() / "sub.link");
  // Sparse: only its size counts.
  WriteFile(dir.path() / "two_gib.bin", "");
  fs::resize_file(dir.path() / "two_gib.bin", std::uintmax_t{1} << 31);
  const auto before = Contents(dir.path());
  const auto run = RunPacker(dir.path(), c.arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  EXPECT_TRUE(run.errors.starts_with("tepimola-pack: ")) << run.errors;
  if (c.status == 1) {
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << "one line";
  }
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(Contents(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackerRefuses,
    ::testing::Values(
        Refusal{"a missing file",
                {"missing.bin", "out"},
                1,
                "missing.bin: cannot open: No such file or directory"},
        Refusal{"a directory", {"sub", "out"}, 1, "sub: cannot read: Is a directory"},
        Refusal{"a file that cannot be read",
                {"/proc/self/mem", "out"},
                1,
                "/proc/self/mem: cannot read: Input/output error"},
        Refusal{"a file of 2 GiB",
                {"two_gib.bin", "out"},
                1,
                "two_gib.bin: 2147483648 bytes; a payload holds at most 2147483647 bytes "
                "(2 GiB - 1)"},
        Refusal{"a name the rules refuse",
                {"--name", "A:B.ZIP", "in.bin", "out"},
                1,
                "the program would refuse the output name \"A:B.ZIP\" (error 64): it holds "
                "':', one of *?\"+,:;<=>[]|, which no name may hold"},
        Refusal{"a line feed in the name, shown as an escape",
                {"--name=a\nb", "in.bin", "out"},
                1,
                "\"a\\nb\" (error 64): it holds the control character \\n, which no name may hold"},
        Refusal{"an escape sequence in the name, shown as an escape",
                {"--name=\x1b[2J.bin", "in.bin", "out"},
                1,
                "\"\\x1b[2J.bin\" (error 64): it holds the control character \\x1b"},
        Refusal{"an empty name", {"--name=", "in.bin", "out"}, 1, "(error 52): it is empty"},
        Refusal{"a device name of Windows",
                {"--name=nul.zip", "in.bin", "out"},
                1,
                "\"nul.zip\" is kept from programs for every system, Linux too: it names a device "
                "of Windows"},
        Refusal{"a name with a directory part",
                {"--name=sub/x.bin", "in.bin", "out"},
                1,
                "\"sub/x.bin\" (error 64): it has a directory part (\"sub/\"); the program "
                "writes a file into the directory it is started in, no deeper"},
        Refusal{"a name with a directory part of Windows",
                {"--name=sub\\x.bin", "in.bin", "out"},
                1,
                "(error 64): it has a directory part (\"sub\\\\\")"},
        Refusal{"a name through a parent directory",
                {"--name=../x.bin", "in.bin", "out"},
                1,
                "(error 64): it has a directory part"},
        Refusal{"a name from the root",
                {"--name=/etc/passwd", "in.bin", "out"},
                1,
                "\"/etc/passwd\" (error 64): it starts at the root; the program writes into "
                "the directory it is started in"},
        Refusal{"a name from the root with a backslash",
                {"--name=\\OUT.BIN", "in.bin", "out"},
                1,
                "(error 64): it starts at the root"},
        Refusal{"a name with a separator at its end",
                {"--name=dir/", "in.bin", "out"},
                1,
                "\"dir/\" (error 64): it names a directory, not a file"},
        Refusal{"a name that ends in a dot component",
                {"--name=sub/.", "in.bin", "out"},
                1,
                "(error 64): it names a directory, not a file"},
        Refusal{"a name that ends in a parent",
                {"--name=sub/..", "in.bin", "out"},
                1,
                "(error 64): it names a directory, not a file"},
        Refusal{"a name of 256 bytes",
                {"--name=" + std::string(256, 'a'), "in.bin", "out"},
                1,
                "(error 64): it is 256 bytes long, more than the 255 a Linux file system holds "
                "in a name"},
        Refusal{"a name ending in a dot",
                {"--name=foo.", "in.bin", "out"},
                1,
                "\"foo.\" is kept from programs for every system, Linux too: it ends in a dot or a "
                "space, "
                "which Windows drops"},
        Refusal{"a name ending in a space",
                {"--name=foo ", "in.bin", "out"},
                1,
                "\"foo \" is kept from programs for every system, Linux too: it ends in a dot or a "
                "space"},
        Refusal{"a base name the rules refuse",
                {".hidden", "out"},
                1,
                "\".hidden\" (error 64): it starts with a dot; give another with --name"},
        Refusal{"a file named with an escape sequence, shown as an escape",
                {"--name=X.BIN", "\x1b]0;x\x07", "out"},
                1,
                "tepimola-pack: \\x1b]0;x\\x07: cannot open: No such file or directory"},
        Refusal{"a file named in invalid UTF-8, shown as an escape",
                {"caf\xe9\xc2\x9b.bin", "out"},
                1,
                "tepimola-pack: caf\\xe9\\u009b.bin: cannot open"},
        Refusal{"OUTPUT the file itself", {"in.bin", "in.bin"}, 1, "in.bin: is in.bin itself"},
        Refusal{"OUTPUT a hard link to the file",
                {"in.bin", "hard.bin"},
                1,
                "hard.bin: is in.bin itself"},
        Refusal{"OUTPUT a symbolic link to the file",
                {"in.bin", "link.bin"},
                1,
                "link.bin: is in.bin itself"},
        Refusal{"OUTPUT a directory", {"in.bin", "sub"}, 1, "sub: cannot replace: Is a directory"},
        Refusal{"OUTPUT a FIFO",
                {"in.bin", "fifo"},
                1,
                "fifo: is a FIFO; only a regular file is replaced, and it stays as it is"},
        Refusal{"OUTPUT a socket", {"in.bin", "socket"}, 1, "socket: is a socket; only a regular"},
        Refusal{
            "OUTPUT a link to a FIFO", {"in.bin", "fifo.link"}, 1, "fifo.link: is a symbolic link"},
        Refusal{"OUTPUT a link to a regular file",
                {"in.bin", "out.link"},
                1,
                "out.link: is a symbolic link; only a regular file is replaced"},
        Refusal{"OUTPUT a dangling link", {"in.bin", "nowhere.link"}, 1, "is a symbolic link"},
        Refusal{"OUTPUT a link to a directory",
                {"in.bin", "sub.link"},
                1,
                "sub.link: is a symbolic link"},
        Refusal{"OUTPUT in a missing directory",
                {"in.bin", "none/out"},
                1,
                "none/out: cannot create a file beside it: No such file or directory"},
        Refusal{"a text without a length to divide by",
                {"--text", "text.txt", "--length", "0", "--checksum", "0", "out"},
                1,
                "text.txt: a non-empty payload text needs --length 1 or more"},
        Refusal{"a target this packer lacks",
                {"--target=vax", "in.bin", "out"},
                1,
                "this packer carries no target \"vax\"; it carries "},
        Refusal{"an empty target, refused as any other it lacks",
                {"--target=", "in.bin", "out"},
                1,
                "this packer carries no target \"\"; it carries "},
        Refusal{"no operands", {}, 2, "FILE and OUTPUT are needed"},
        Refusal{"three operands", {"in.bin", "out", "more"}, 2, "too many operands"},
        // "" would be no name to the system, and opened relative to a directory that directory.
        Refusal{"an empty FILE", {"", "out"}, 2, "tepimola-pack: an empty FILE names nothing\n"},
        Refusal{"an empty OUTPUT", {"in.bin", ""}, 2, "an empty OUTPUT names nothing\n"},
        Refusal{"an empty TEXT",
                {"--text", "", "--length", "4", "--checksum", "0", "out"},
                2,
                "an empty TEXT names nothing\n"},
        Refusal{"an empty OUTPUT for a text",
                {"--text", "text.txt", "--length", "4", "--checksum", "0", ""},
                2,
                "an empty OUTPUT names nothing\n"},
        Refusal{"an empty PROGRAM to check",
                {"--check", "in.bin", ""},
                2,
                "an empty PROGRAM names nothing\n"},
        Refusal{"an empty PROGRAM to extract",
                {"--extract", "", "sub"},
                2,
                "an empty PROGRAM names nothing\n"},
        Refusal{"an empty DIRECTORY",
                {"--extract", "in.bin", ""},
                2,
                "tepimola-pack: an empty DIRECTORY names nothing (. is the current directory)\n"
                "usage: "},
        Refusal{"an unknown option", {"--fast", "in.bin", "out"}, 2, "unrecognized option"},
        Refusal{"a length for a file",
                {"--length", "4", "in.bin", "out"},
                2,
                "--length and --checksum go with --text"},
        Refusal{"a text without its constants",
                {"--text", "text.txt", "out"},
                2,
                "--text needs its two constants"},
        Refusal{"a text and a file",
                {"--text", "text.txt", "--length", "4", "--checksum", "0", "in.bin", "out"},
                2,
                "with --text, OUTPUT is the only operand"},
        Refusal{"a checksum above 255",
                {"--text", "text.txt", "--length", "4", "--checksum", "256", "out"},
                2,
                "--checksum takes a number from 0 to 255, not \"256\""},
        Refusal{"a length of 2 GiB",
                {"--text", "text.txt", "--length", "2147483648", "--checksum", "0", "out"},
                2,
                "--length takes a byte count from 0 to 2147483647"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A device at OUTPUT is no file to replace: as root, a null device of the test's own.
TEST(Packer, ADeviceAtOutputIsRefusedAndLeftAsItIs) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a device node";
  }
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  ASSERT_EQ(mknod((dir.path() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const auto run = RunPacker(dir.path(), {"in.bin", "null"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "tepimola-pack: null: is a character device; only a regular file is replaced, and it "
            "stays as it is (- writes to standard output)\n");
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status(dir.path() / "null")));
}

// "-" sends the program to standard output, for a pipe or a file, the same bytes as OUTPUT gets.
TEST(Packer, DashWritesTheProgramToStandardOutput) {
  TempDir dir;
  WriteFile(dir.path() / "in.zip", kShippedZip);
  ASSERT_EQ(RunPacker(dir.path(), {"in.zip", "out"}).status, 0);
  RunOptions options;
  options.wrapper = {"sh", "-c", "\"$0\" \"$@\" | cat > piped"};
  const auto run = RunPacker(dir.path(), {"in.zip", "-"}, options);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadFile(dir.path() / "piped"), ReadFile(dir.path() / "out"));
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
}

TEST(Packer, DashIsRefusedWhenStandardOutputIsATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "script (util-linux) is not installed: no terminal to write to";
  }
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  RunOptions options;
  options.wrapper = {"sh", "-c", "exec script -qec \"$0 in.bin -\" /dev/null"};
  const auto run = RunPacker(dir.path(), {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("tepimola-pack: -: standard output is a terminal; a program is "
                            "written there only for a pipe or a file"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(Contents(dir.path()).size(), 1U);
}

// With standard output closed, the input would take its number: the refusal says it is closed.
TEST(Packer, DashIsRefusedWhenStandardOutputIsClosed) {
  TempDir dir;
  WriteFile(dir.path() / "in.bin", "some bytes");
  RunOptions options;
  options.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >&-"};
  const auto run = RunPacker(dir.path(), {"in.bin", "-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "tepimola-pack: -: standard output is closed; a program is written there only for a "
            "pipe or a file\n");
  EXPECT_EQ(ReadFile(dir.path() / "in.bin"), "some bytes");
  EXPECT_EQ(Contents(dir.path()).size(), 1U);
}

// Limits a user may set: the packer packs (with fewer threads when it must) or refuses in one
// line, and leaves no temporary file; an older OUTPUT stays as it was when refused.
struct Limit {
  const char* what;
  std::vector<std::string> wrapper;
  int status;
  std::string message;  // for a refusal
};

void PrintTo(const Limit& c, std::ostream* os) { *os << c.what; }

class PackerUnderLimits : public ::testing::TestWithParam<Limit> {};

// `wrapper` with every descriptor but the standard streams closed first, so that a limit on
// descriptors counts the packer's own alone, whatever the test runner left open.
std::vector<std::string> WithOnlyTheStandardStreams(std::vector<std::string> wrapper) {
  wrapper.insert(wrapper.begin(),
                 {"bash", "-c",
                  "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; "
                  "done; exec \"$@\"",
                  "bash"});
  return wrapper;
}

TEST_P(PackerUnderLimits, PacksOrRefusesInOneLine) {
  const Limit& c = GetParam();
  if (geteuid() != 0 &&
      std::find(c.wrapper.begin(), c.wrapper.end(), "setpriv") != c.wrapper.end()) {
    GTEST_SKIP() << "needs root to take another user's rights";
  }
#ifdef __SANITIZE_ADDRESS__
  if (c.status == 0 || c.message.find("Too many open files") != std::string::npos) {
    GTEST_SKIP() << "the sanitizer's runtime needs address space, threads and handles of its own";
  }
#endif
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  // A few of the encoders' chunks, so that fewer threads, or the calling one alone, take turns.
  std::string file;
  for (std::uint32_t i = 0; file.size() < (3U << 20) + 7; ++i) {
    file += static_cast<char>((i * 2654435761U) >> 24);
  }
  WriteFile(dir.path() / "in.zip", file);
  WriteFile(dir.path() / "out", "an older program");
  fs::permissions(dir.path() / "out", fs::perms(0666));
  RunOptions options;
  options.wrapper = c.wrapper;
  const auto run = RunPacker(dir.path(), {"in.zip", "out"}, options);
  EXPECT_EQ(run.status, c.status) << run.errors;
  EXPECT_EQ(Contents(dir.path()).size(), 2U) << "a temporary file was left";
  if (c.status == 0) {
    EXPECT_EQ(run.errors, "");
    fs::create_directory(dir.path() / "run");
    EXPECT_EQ(RunIn(dir.path() / "run", (dir.path() / "out").string()).status, 0);
    EXPECT_TRUE(ReadFile(dir.path() / "run" / "in.zip") == file);
  } else {
    EXPECT_EQ(run.errors, "tepimola-pack: " + c.message + "\n");
    EXPECT_EQ(ReadFile(dir.path() / "out"), "an older program");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackerUnderLimits,
    ::testing::Values(Limit{"no thread for a user of one process",
                            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             "prlimit", "--nproc=1", "--"},
                            0,
                            ""},
                      Limit{"an address space with room for one thread alone",
                            {"prlimit", "--as=" + std::to_string(24 << 20), "--"},
                            0,
                            ""},
                      Limit{"an address space with room for fewer threads",
                            {"prlimit", "--as=" + std::to_string(40 << 20), "--"},
                            0,
                            ""},
                      Limit{"a file-size limit below the program",
                            {"prlimit", "--fsize=65536", "--"},
                            1,
                            "out: cannot write: File too large"},
                      Limit{"no descriptor for the directory",
                            WithOnlyTheStandardStreams({"prlimit", "--nofile=4", "--"}), 1,
                            "out: cannot create a file beside it: Too many open files"},
                      Limit{"no descriptor for the new program",
                            WithOnlyTheStandardStreams({"prlimit", "--nofile=5", "--"}), 1,
                            "out: cannot create a file beside it: Too many open files"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A signal while the packer waits for the rest of its file: nothing is left of the new program,
// SIGKILL included, and an older OUTPUT stays as it was.
class PackerKilled : public ::testing::TestWithParam<int> {};

TEST_P(PackerKilled, LeavesNoTemporaryFile) {
  const int signal = GetParam();
  TempDir dir;
  WriteFile(dir.path() / "out", "an older program");
  ASSERT_EQ(mkfifo((dir.path() / "in.fifo").c_str(), 0644), 0);
  // A shell starts a job in the background with SIGINT ignored, which the packer keeps: env
  // gives it back its default first. Once the packer holds its six descriptors (the streams, the
  // file, the directory, the new program) it has written the program's start and waits for the rest
  // of the file.
  const std::string script =
      "env --default-signal=INT \"$0\" in.fifo out & packer=$!; exec 3>in.fifo; printf 'some "
      "bytes' >&3; "
      "until [ \"$(ls /proc/$packer/fd | wc -l)\" -ge 6 ]; do sleep 0.01; done; "
      "kill -" +
      std::to_string(signal) + " $packer; wait $packer";
  RunOptions options;
  options.wrapper = {"sh", "-c", script};
  const auto run = RunPacker(dir.path(), {}, options);
  EXPECT_EQ(run.status, 128 + signal) << run.errors;
  EXPECT_EQ(Contents(dir.path()).size(), 2U) << "a temporary file was left";
  EXPECT_EQ(ReadFile(dir.path() / "out"), "an older program");
}

INSTANTIATE_TEST_SUITE_P(Packer, PackerKilled, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& row) { return std::string(sigabbrev_np(row.param)); });

// A change that keeps the size and the modification time still changes the status-change time:
// here a change of mode, made while the packer waits for its reader to take the program's start.
TEST(Packer, AChangeSeenOnlyInTheStatusChangeTimeIsRefused) {
  TempDir dir;
  WriteFile(dir.path() / "in.bin", std::string(1 << 20, 'x'));
  const std::string script =
      "\"$0\" in.bin - | { dd bs=1 count=1 status=none >/dev/null && chmod 600 in.bin && "
      "cat >/dev/null; }; exit $(( $? ))";
  RunOptions options;
  options.wrapper = {"bash", "-c", "set -o pipefail; " + script};
  const auto run = RunPacker(dir.path(), {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "tepimola-pack: in.bin: changed while it was read (1048576 bytes at the start, "
            "1048576 read); what went to standard output is no program\n");
}

// A ready text that decodes to more than the program counts (2^31 - 1 bytes), from a pipe whose
// size nobody knows before: refused as soon as it passes the count. About 2.7 GB go through the
// pipes, nothing to the disk.
TEST(Packer, ATextThatDecodesPastTheCounterIsRefused) {
  TempDir dir;
  RunOptions options;
  options.wrapper = {
      "bash", "-c",
      "set -o pipefail; yes %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%% | "
      "\"$0\" \"$@\" > /dev/null"};
  options.timeoutSeconds = 300;
  const auto run = RunPacker(
      dir.path(), {"--text", "/dev/stdin", "--length", "1", "--checksum", "0", "-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "tepimola-pack: /dev/stdin: decodes to more than 2147483647 bytes (2 GiB - 1), more "
            "than the program counts\n");
}

// A real full disk: a small tmpfs in a mount namespace of its own, holding an older OUTPUT.
TEST(Packer, AFullDiskLeavesTheOlderOutputAndNoTemporaryFile) {
  if (!CanMount()) {
    GTEST_SKIP() << "needs root and a private mount namespace (unshare -m)";
  }
  TempDir dir;
  fs::create_directory(dir.path() / "disk");
  WriteFile(dir.path() / "in.bin", std::string(3 << 20, 'x'));
  const std::string script =
      "mount -t tmpfs -o size=1m none disk && printf old > disk/out && \"$0\" in.bin disk/out; "
      "status=$?; ls -A disk > listing; cat disk/out > kept; exit $status";
  RunOptions options;
  options.wrapper = {"unshare", "-m", "sh", "-c", script};
  const auto run = RunPacker(dir.path(), {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "tepimola-pack: disk/out: cannot write: No space left on device\n");
  EXPECT_EQ(ReadFile(dir.path() / "listing"), "out\n");
  EXPECT_EQ(ReadFile(dir.path() / "kept"), "old");
}

// A file that grows while it is read: what would be packed is no state the file was ever in.
TEST(Packer, AFileThatChangesWhileReadIsRefused) {
  TempDir dir;
  constexpr std::size_t kSize = std::size_t{64} << 20;
  WriteFile(dir.path() / "in.bin", std::string(kSize, 'x'));
  WriteFile(dir.path() / "out", "an older program");
  // The packer starts only once the appender has begun, so a busy machine that starts the
  // appender late cannot let the packer read the whole file before its first change.
  const std::string script =
      "(while :; do printf y >> in.bin; done) & appender=$!; "
      "while [ \"$(wc -c < in.bin)\" -le " +
      std::to_string(kSize) +
      " ]; do :; done; "
      "\"$0\" in.bin out; status=$?; kill $appender; wait; exit $status";
  RunOptions options;
  options.wrapper = {"sh", "-c", script};
  const auto run = RunPacker(dir.path(), {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("in.bin: changed while it was read ("), std::string::npos)
      << run.errors;
  EXPECT_EQ(ReadFile(dir.path() / "out"), "an older program");
  EXPECT_EQ(Contents(dir.path()).size(), 2U) << "a temporary file was left";
}

}  // namespace
}  // namespace tepimola
