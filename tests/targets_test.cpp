// Programs the packer makes for each Linux target: they start with nothing on the machine but
// themselves (an empty root), open no file of a library on the way, and those for the other
// processors (arm64, 32-bit ARM, 32-bit x86), run by qemu-user or natively, do what the x86-64
// one does, byte for byte, on the screen too.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;

// The shipped archive packed as a file: its symbols on the packer's long lines; built from
// source, the shipped payload's lines of 63.
const std::string kOk = testing::ExpectedStream(testing::PackedLineLengths(9836), 9836, " :) Ok!");
const std::string kShippedOk =
    testing::ExpectedStream(testing::ShippedLineLengths(), 9836, " :) Ok!");
const std::string kDamagedFrame =
    testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, 0x0035);

std::string FullBar() {
  std::string bar;
  for (int i = 0; i < 50; ++i) {
    bar += "\u2588";
  }
  return bar;
}
const std::string kFullBar = FullBar();

bool CanMakeMountNamespace() {
  return geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0;
}

bool Carries(const std::string& target) {
  TempDir dir;
  return RunPacker(dir.path(), {"--help"}).output.find("  " + target + ": ") != std::string::npos;
}

// A root holding only `program` (as /prog), /dev/null and /proc, entered by the run in a mount
// namespace of its own; returns what the run wrote to standard output and its status.
struct RootRun {
  int status;
  std::string output;
  std::vector<std::string> entries;  // what the root holds afterwards, but the three
  std::optional<std::string> file;
};

// With `closing` (a redirection such as ">&-"), the root has no /dev/null and the program is
// started with those streams closed.
RootRun RunInEmptyRoot(const fs::path& under, const fs::path& program, const std::string& name,
                       const std::string& closing = "") {
  const fs::path root = under / "root";
  fs::create_directories(root / "dev");
  fs::create_directories(root / "proc");
  fs::copy_file(program, root / "prog");
  if (closing.empty()) {
    const std::string null = (root / "dev" / "null").string();
    testing::WriteFile(null, "");
  }
  RunOptions options;
  // The root is the script's $0; the program is started as /prog inside it.
  options.wrapper = {
      "unshare", "-m", "sh", "-c",
      std::string(closing.empty() ? "mount --bind /dev/null \"$0/dev/null\" && " : "") +
          "mount -t proc proc \"$0/proc\" && cd \"$0\" && exec chroot . /prog " + closing};
  fs::create_directory(under / "outside");
  const auto run = RunIn(under / "outside", root.string(), {}, options);
  RootRun result{run.status, run.output, {}, std::nullopt};
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string entryName = entry.path().filename().string();
    if (entryName != "dev" && entryName != "proc" && entryName != "prog") {
      result.entries.push_back(entryName);
    }
  }
  if (fs::exists(root / name)) {
    result.file = ReadFile(root / name);
  }
  return result;
}

class EmptyRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TEPIMOLA_STUB_IS_STATIC) {
      GTEST_SKIP() << "this build's stub is linked dynamically (an instrumented build)";
    }
    if (!CanMakeMountNamespace()) {
      GTEST_SKIP() << "needs root and a private mount namespace (unshare -m) to make a root";
    }
  }
  TempDir dir_;
};

TEST_F(EmptyRoot, ThePackedArchiveWritesTheExactFileAndStream) {
  ASSERT_EQ(RunPacker(dir_.path(), {"--name", "TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP, "prog"}).status,
            0);
  const RootRun run = RunInEmptyRoot(dir_.path(), dir_.path() / "prog", "TEPIMOLA.ZIP");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output == kOk);
  EXPECT_TRUE(run.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
  EXPECT_EQ(run.entries, std::vector<std::string>{"TEPIMOLA.ZIP"});
}

TEST_F(EmptyRoot, TheProgramBuiltFromSourceWritesTheExactFileAndStream) {
  if (!TEPIMOLA_PROGRAM_IS_STATIC) {
    GTEST_SKIP() << "this build links its programs dynamically (TEPIMOLA_STATIC_PROGRAMS off)";
  }
  const RootRun run = RunInEmptyRoot(dir_.path(), TEPIMOLA_PROGRAM, "TEPIMOLA.ZIP");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output == kShippedOk);
  EXPECT_TRUE(run.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
}

TEST_F(EmptyRoot, ADamagedProgramRefusesWithErrorFiveAndCreatesNothing) {
  ASSERT_EQ(RunPacker(dir_.path(), {"--name", "TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP, "prog"}).status,
            0);
  fs::resize_file(dir_.path() / "prog", fs::file_size(dir_.path() / "prog") - 1);
  const RootRun run = RunInEmptyRoot(dir_.path(), dir_.path() / "prog", "TEPIMOLA.ZIP");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, kDamagedFrame);
  EXPECT_TRUE(run.entries.empty());
}

// Where a closed standard stream cannot be opened on /dev/null (a root without it), the output
// file still never takes its descriptor: the console's bytes cannot land in it, nor can the file
// be taken for standard output itself.
struct ClosedStreams {
  const char* what;
  const char* closing;
  bool output;  // standard output is open: the stream is the packed program's own
};

void PrintTo(const ClosedStreams& c, std::ostream* os) { *os << c.what; }

class EmptyRootWithoutNull : public EmptyRoot,
                             public ::testing::WithParamInterface<ClosedStreams> {};

TEST_P(EmptyRootWithoutNull, WritesTheExactFile) {
  ASSERT_EQ(RunPacker(dir_.path(), {"--name", "TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP, "prog"}).status,
            0);
  const RootRun run =
      RunInEmptyRoot(dir_.path(), dir_.path() / "prog", "TEPIMOLA.ZIP", GetParam().closing);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output == (GetParam().output ? kOk : "")) << run.output;
  EXPECT_TRUE(run.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
  EXPECT_EQ(run.entries, std::vector<std::string>{"TEPIMOLA.ZIP"});
}

INSTANTIATE_TEST_SUITE_P(Streams, EmptyRootWithoutNull,
                         ::testing::Values(ClosedStreams{"standard output closed", ">&-", false},
                                           ClosedStreams{"standard input closed", "<&-", true},
                                           ClosedStreams{"all three closed", "<&- >&- 2>&-",
                                                         false}),
                         [](const auto& row) { return testing::CaseName(row.param.what); });

// On a machine with every library, locale and terminfo file in place, the redirected run opens
// its own file and its output alone: nothing a static program could not find in an empty root.
TEST(RedirectedRun, OpensNoFileOfALibraryTheLocaleOrTerminfo) {
  if (!TEPIMOLA_STUB_IS_STATIC) {
    GTEST_SKIP() << "this build's stub is linked dynamically (an instrumented build)";
  }
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {"--name", "TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP, "prog"}).status,
            0);
  fs::create_directory(dir.path() / "run");
  const fs::path log = dir.path() / "opened";
  RunOptions options;
  options.wrapper = {"strace", "-f",          "-qq", "-e",        "trace=open,openat,openat2",
                     "-e",     "signal=none", "-o",  log.string()};
  options.environment = {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
  const auto run = RunIn(dir.path() / "run", (dir.path() / "prog").string(), {}, options);
  if (run.status != 0 && ReadFile(log).find("PTRACE") != std::string::npos) {
    GTEST_SKIP() << "no right to trace";
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output == kOk);
  std::istringstream calls(ReadFile(log));
  std::vector<std::string> opened;
  for (std::string line; std::getline(calls, line);) {
    const std::size_t quote = line.find('"');
    if (quote != std::string::npos) {
      opened.push_back(line.substr(quote + 1, line.find('"', quote + 1) - quote - 1));
    }
  }
  // The output is opened by name twice: the exclusive create, then the file it found there.
  std::sort(opened.begin(), opened.end());
  opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"/proc/self/exe", "TEPIMOLA.ZIP"}));
}

// The programs for other processors against the x86-64 one packed from the same input, each
// run by its processor's qemu-user; a 32-bit x86 program runs natively where the kernel runs
// 32-bit programs.
struct OtherProcessor {
  const char* target;
  const char* emulator;
  bool nativeWhereItRuns;
};

const OtherProcessor kArm64{"linux-arm64", "qemu-aarch64", false};
const OtherProcessor kArm32{"linux-arm32", "qemu-arm", false};
const OtherProcessor kX86{"linux-x86", "qemu-i386", true};

void PrintTo(const OtherProcessor& p, std::ostream* out) { *out << p.target; }

bool Runs(const std::string& command) { return std::system(command.c_str()) == 0; }

// Whether this machine's kernel runs the packed shipped archive for `target` itself.
bool RunsNatively(const std::string& target) {
  TempDir dir;
  const fs::path prog = dir.path() / "prog";
  return RunPacker(dir.path(), {"--target", target, "--name", "TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP,
                                prog.string()})
                 .status == 0 &&
         Runs("cd '" + dir.path().string() + "' && ./prog >/dev/null 2>&1 </dev/null");
}

// What starts the processor's programs: nothing, or its qemu-user; nullopt (and `why`) when
// this machine has no way, or the packer no stub for it.
std::optional<std::vector<std::string>> RunnerFor(const OtherProcessor& p, std::string& why) {
  if (!Carries(p.target)) {
    why = std::string("this packer carries no ") + p.target + " stub (no cross compiler for it)";
    return std::nullopt;
  }
  if (p.nativeWhereItRuns && RunsNatively(p.target)) {
    return std::vector<std::string>{};
  }
  if (!Runs(std::string(p.emulator) + " --version >/dev/null 2>&1")) {
    why = std::string("qemu-user (") + p.emulator + ") is not installed: nothing runs the " +
          p.target + " program";
    return std::nullopt;
  }
  return std::vector<std::string>{p.emulator};
}

struct Outcome {
  int status;
  std::string output;
  std::optional<std::string> file;
};

Outcome PackAndRun(const fs::path& under, const std::string& target,
                   const std::vector<std::string>& runner, const std::vector<std::string>& input,
                   const std::string& name, const char* damage) {
  const fs::path dir = under / target;
  fs::create_directories(dir / "run");
  std::vector<std::string> arguments = {"--target", target};
  arguments.insert(arguments.end(), input.begin(), input.end());
  arguments.push_back((dir / "prog").string());
  const auto pack = RunPacker(dir, arguments);
  EXPECT_EQ(pack.status, 0) << pack.errors;
  if (damage != nullptr) {
    EXPECT_EQ(std::system((std::string(damage) + " '" + (dir / "prog").string() + "'").c_str()), 0);
  }
  RunOptions options;
  options.wrapper = runner;
  options.timeoutSeconds = 120;
  const auto run = RunIn(dir / "run", (dir / "prog").string(), {}, options);
  Outcome outcome{run.status, run.output, std::nullopt};
  if (fs::exists(dir / "run" / name)) {
    outcome.file = ReadFile(dir / "run" / name);
  }
  return outcome;
}

struct RunCase {
  const char* what;
  std::vector<std::string> input;
  const char* name;
  int status;
  const char* damage = nullptr;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

class OnOtherProcessor : public ::testing::TestWithParam<std::tuple<OtherProcessor, RunCase>> {
 protected:
  void SetUp() override {
    std::string why;
    runner_ = RunnerFor(std::get<0>(GetParam()), why);
    if (!runner_) {
      GTEST_SKIP() << why;
    }
  }
  std::optional<std::vector<std::string>> runner_;
};

TEST_P(OnOtherProcessor, RunsAsThe64BitX86Program) {
  const auto& [processor, c] = GetParam();
  TempDir dir;
  std::vector<std::string> input = c.input;
  if (input.empty()) {  // a random file of about 10 MB
    const fs::path file = dir.path() / "RANDOM.BIN";
    ASSERT_EQ(std::system(
                  (std::string(TEPIMOLA_MAKE_RANDOM_FILE) + " 10000019 '" + file.string() + "' 17")
                      .c_str()),
              0);
    input = {file.string()};
  }
  const Outcome x86 = PackAndRun(dir.path(), "linux-x86-64", {}, input, c.name, c.damage);
  const Outcome other = PackAndRun(dir.path(), processor.target, *runner_, input, c.name, c.damage);
  EXPECT_EQ(x86.status, c.status);
  EXPECT_EQ(other.status, x86.status);
  EXPECT_TRUE(other.output == x86.output);
  EXPECT_TRUE(other.file == x86.file);
  if (c.damage != nullptr) {
    EXPECT_FALSE(other.file.has_value());
  }
}

const std::vector<RunCase> kCases = {
    RunCase{
        "the shipped archive", {"--name=TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP}, "TEPIMOLA.ZIP", 0},
    RunCase{"the shipped text",
            {"--text", TEPIMOLA_TEXT_SHIPPED, "--length", "9836", "--checksum", "214"},
            "TEPIMOLA.ZIP",
            0},
    RunCase{"a changed symbol is bad",
            {"--text", TEPIMOLA_TEXT_CHANGED, "--length", "9836", "--checksum", "214"},
            "TEPIMOLA.ZIP",
            1},
    RunCase{"a wrong length is bad",
            {"--text", TEPIMOLA_TEXT_SHIPPED, "--length", "9837", "--checksum", "214"},
            "TEPIMOLA.ZIP",
            1},
    RunCase{"a byte out of range is error 5",
            {"--text", TEPIMOLA_TEXT_OUT_OF_RANGE, "--length", "16", "--checksum", "0"},
            "TEPIMOLA.ZIP",
            5},
    RunCase{"odd bytes",
            {"--text", TEPIMOLA_TEXT_ODD_BYTES, "--length", "8", "--checksum", "251"},
            "TEPIMOLA.ZIP",
            0},
    RunCase{"a random file of 10 MB", {}, "RANDOM.BIN", 0},
    RunCase{"cut short",
            {"--name=TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP},
            "TEPIMOLA.ZIP",
            5,
            "truncate -s -1"},
    RunCase{"a byte appended",
            {"--name=TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP},
            "TEPIMOLA.ZIP",
            5,
            "sh -c 'printf x >> \"$0\"'"},
    // One byte of the text changed, a hundred after its start (the trailer's first field).
    RunCase{"a damaged text",
            {"--name=TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP},
            "TEPIMOLA.ZIP",
            5,
            "sh -c 'printf \"\\001\" | dd of=\"$0\" bs=1 conv=notrunc status=none "
            "seek=$(($(od -An -t u8 -j $(($(stat -c %s \"$0\") - 64)) -N 8 \"$0\") + 100))'"}};

std::string CaseOnProcessor(
    const ::testing::TestParamInfo<std::tuple<OtherProcessor, RunCase>>& row) {
  return testing::CaseName(std::get<1>(row.param).what);
}

INSTANTIATE_TEST_SUITE_P(Arm64, OnOtherProcessor,
                         ::testing::Combine(::testing::Values(kArm64), ::testing::ValuesIn(kCases)),
                         CaseOnProcessor);
INSTANTIATE_TEST_SUITE_P(Arm32, OnOtherProcessor,
                         ::testing::Combine(::testing::Values(kArm32), ::testing::ValuesIn(kCases)),
                         CaseOnProcessor);
INSTANTIATE_TEST_SUITE_P(X86, OnOtherProcessor,
                         ::testing::Combine(::testing::Values(kX86), ::testing::ValuesIn(kCases)),
                         CaseOnProcessor);

// A start the system refuses ends as it does on x86-64, before anything is created: with no
// /proc (an empty file system mounted over it) with 76, with too little address space for its
// own file with 7. Only where the program runs natively: qemu-user answers /proc/self/exe itself
// and reserves the whole of a 32-bit guest's address space as it starts, so neither can be made
// under it.
struct Refusal {
  const char* what;
  std::vector<std::string> wrapper;
  int status;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }

class NativeStartRefusal : public ::testing::TestWithParam<std::tuple<OtherProcessor, Refusal>> {};

TEST_P(NativeStartRefusal, EndsAsThe64BitX86ProgramAndCreatesNothing) {
  const auto& [processor, refusal] = GetParam();
#ifdef __SANITIZE_ADDRESS__
  if (refusal.status == 7) {
    GTEST_SKIP() << "the x86-64 program it is held to carries the sanitizers' runtime, which "
                    "needs more address space than the limit before the program starts";
  }
#endif
  if (!CanMakeMountNamespace()) {
    GTEST_SKIP() << "needs root and a private mount namespace (unshare -m) to hide /proc";
  }
  std::string why;
  const std::optional<std::vector<std::string>> runner = RunnerFor(processor, why);
  if (!runner) {
    GTEST_SKIP() << why;
  }
  if (!runner->empty()) {
    GTEST_SKIP() << "this kernel runs no " << processor.target << " program itself";
  }
  TempDir dir;
  const fs::path file = dir.path() / "RANDOM.BIN";
  ASSERT_EQ(
      std::system((std::string(TEPIMOLA_MAKE_RANDOM_FILE) + " 10000019 '" + file.string() + "' 23")
                      .c_str()),
      0);
  const Outcome x86 = PackAndRun(dir.path(), "linux-x86-64", refusal.wrapper, {file.string()},
                                 "RANDOM.BIN", nullptr);
  const Outcome other = PackAndRun(dir.path(), processor.target, refusal.wrapper, {file.string()},
                                   "RANDOM.BIN", nullptr);
  EXPECT_EQ(x86.status, refusal.status);
  EXPECT_EQ(other.status, refusal.status);
  EXPECT_TRUE(other.output == x86.output) << other.output;
  EXPECT_FALSE(other.file.has_value());
  EXPECT_TRUE(fs::is_empty(dir.path() / processor.target / "run"));
}

INSTANTIATE_TEST_SUITE_P(
    X86, NativeStartRefusal,
    ::testing::Combine(::testing::Values(kX86),
                       ::testing::Values(Refusal{"no /proc",
                                                 {"unshare", "-m", "sh", "-c",
                                                  "mount -t tmpfs none /proc && exec \"$0\""},
                                                 76},
                                         Refusal{
                                             "2 MiB of address space",
                                             {"prlimit", "--as=" + std::to_string(2 << 20), "--"},
                                             7})),
    [](const auto& row) { return testing::CaseName(std::get<1>(row.param).what); });

// qemu-user passes the terminal's calls through: each other processor's program draws the rows
// the x86-64 one draws, on the same terminal.
class OtherProcessorScreen : public ::testing::TestWithParam<OtherProcessor> {};

TEST_P(OtherProcessorScreen, DrawsTheRowsOfThe64BitX86Program) {
  if (!testing::TmuxSession::Available()) {
    GTEST_SKIP() << "tmux is not installed: no terminal emulator to run the program in";
  }
  const OtherProcessor& processor = GetParam();
  std::string why;
  const std::optional<std::vector<std::string>> runner = RunnerFor(processor, why);
  if (!runner) {
    GTEST_SKIP() << why;
  }
  TempDir dir;
  for (const char* target : {"linux-x86-64", processor.target}) {
    ASSERT_EQ(RunPacker(dir.path(), {"--target", target, "--name", "TEPIMOLA.ZIP",
                                     TEPIMOLA_SHIPPED_ZIP, target})
                  .status,
              0);
  }
  std::string other;
  for (const std::string& word : *runner) {
    other += word + " ";
  }
  other += "'" + (dir.path() / processor.target).string() + "'";
  std::vector<std::vector<std::string>> screens;
  for (const std::string& command :
       {std::string("'") + (dir.path() / "linux-x86-64").string() + "'", other}) {
    testing::TmuxSession tmux(80, 25, "C.UTF-8", dir.path());
    tmux.Type("clear; printf '\\n\\n\\n\\n'; " + command + "; echo \"status=$?\"");
    EXPECT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
      return std::find(rows.begin(), rows.end(), "status=0") != rows.end();
    }));
    screens.push_back(tmux.Screen());
  }
  EXPECT_EQ(screens[1], screens[0]);
  EXPECT_NE(std::find(screens[0].begin(), screens[0].end(), kFullBar + " :) Ok!"),
            screens[0].end());
}

INSTANTIATE_TEST_SUITE_P(Packer, OtherProcessorScreen, ::testing::Values(kArm64, kArm32, kX86),
                         [](const auto& row) { return testing::CaseName(row.param.target); });

}  // namespace
}  // namespace tepimola
