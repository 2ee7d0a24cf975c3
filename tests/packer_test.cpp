// The packer as a user runs it: what it writes, and every refusal, each with its message and
// status and with OUTPUT and the directory left as they were.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
  const auto version = RunPacker(dir.path(), {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("tepimola-pack ")) << version.output;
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
  // Sparse: only its size counts.
  WriteFile(dir.path() / "two_gib.bin", "");
  fs::resize_file(dir.path() / "two_gib.bin", std::uintmax_t{1} << 31);
  const auto before = Contents(dir.path());
  const auto run = RunPacker(dir.path(), c.arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  EXPECT_TRUE(run.errors.starts_with("tepimola-pack: ")) << run.errors;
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
                "the program would refuse the output name \"A:B.ZIP\" (error 64)"},
        Refusal{"an empty name", {"--name=", "in.bin", "out"}, 1, "(error 52): it is empty"},
        Refusal{"a device name of Windows",
                {"--name=nul.zip", "in.bin", "out"},
                1,
                "\"nul.zip\" (error 64): it names a device of Windows"},
        Refusal{"a device name of Windows below a directory",
                {"--name=SUB/COM1", "in.bin", "out"},
                1,
                "\"SUB/COM1\" (error 64): it names a device of Windows"},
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
        Refusal{"a component of 256 characters",
                {"--name=" + std::string(256, 'a'), "in.bin", "out"},
                1,
                "(error 64): a component is longer than 255 characters"},
        Refusal{"a name ending in a dot",
                {"--name=foo.", "in.bin", "out"},
                1,
                "\"foo.\" (error 64): a component ends in a dot or a space, which Windows drops"},
        Refusal{"a directory ending in a space",
                {"--name=sub /OUT.BIN", "in.bin", "out"},
                1,
                "(error 64): a component ends in a dot or a space"},
        Refusal{"a base name the rules refuse",
                {".hidden", "out"},
                1,
                "\".hidden\" (error 64): it holds a character below 32, one of *?\"+,:;<=>[]|, "
                "a component starting with a dot, or a \"..\" above the root; give another "
                "with --name"},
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
        Refusal{"OUTPUT in a missing directory",
                {"in.bin", "none/out"},
                1,
                "none/out: cannot create a file beside it: No such file or directory"},
        Refusal{"a text without a length to divide by",
                {"--text", "text.txt", "--length", "0", "--checksum", "0", "out"},
                1,
                "text.txt: a non-empty payload text needs --length 1 or more"},
        Refusal{"no operands", {}, 2, "FILE and OUTPUT are needed"},
        Refusal{"three operands", {"in.bin", "out", "more"}, 2, "too many operands"},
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
  WriteFile(dir.path() / "in.bin", std::string(32 << 20, 'x'));
  WriteFile(dir.path() / "out", "an older program");
  const std::string script =
      "(while :; do printf y >> in.bin; done) & appender=$!; \"$0\" in.bin out; status=$?; "
      "kill $appender; wait; exit $status";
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
