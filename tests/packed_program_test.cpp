// Programs made by the packer, held to programs built from source: the same file, the same
// stream, the same status, for random files and for odd texts; started every way a user
// starts a program; and refused at once, with nothing created, when cut short or damaged.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "random_extractors.h"
#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using testing::ExpectedStream;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;
using testing::WriteFile;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);
// The shipped archive packed as a file: its 12,295 symbols on one of the packer's long lines.
const std::string kPackedOk = ExpectedStream({12295}, 9836, " :) Ok!");
const std::string kDamagedFrame =
    testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, 0x0035);
const std::string kDamagedText = testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, 0x0042);

struct Outcome {
  int status;
  std::string output;
  std::optional<std::string> file;  // none: nothing at the name
};

// Runs a program in an empty directory of its own under `under`.
Outcome RunAlone(const fs::path& under, const std::string& directory, const std::string& program,
                 const std::string& name) {
  const fs::path run = under / directory;
  fs::create_directory(run);
  const auto result = RunIn(run, program);
  Outcome outcome{result.status, result.output, std::nullopt};
  if (fs::exists(run / name)) {
    outcome.file = ReadFile(run / name);
  }
  return outcome;
}

void ExpectSameOutcome(const Outcome& packed, const Outcome& built, const std::string& what) {
  EXPECT_EQ(packed.status, built.status) << what;
  EXPECT_TRUE(packed.output == built.output) << what;
  EXPECT_TRUE(packed.file == built.file) << what;
}

TEST(PackedProgram, WritesWhatTheProgramBuiltFromTheSameFileWrites) {
  for (const RandomExtractor& random : kRandomExtractors) {
    const std::string what = std::to_string(random.size) + " bytes";
    TempDir dir;
    const auto pack = RunPacker(dir.path(), {"--name", "RANDOM.BIN", random.file, "packed"});
    ASSERT_EQ(pack.status, 0) << what << ": " << pack.errors;
    const Outcome packed =
        RunAlone(dir.path(), "packed_run", (dir.path() / "packed").string(), "RANDOM.BIN");
    const Outcome built = RunAlone(dir.path(), "built_run", random.program, "RANDOM.BIN");
    ExpectSameOutcome(packed, built, what);
    EXPECT_EQ(packed.status, 0) << what;
    EXPECT_TRUE(packed.file == ReadFile(random.file)) << what;
    // One redraw for each of the long lines, packed or built alike.
    if (random.size > 0) {
      EXPECT_TRUE(packed.output ==
                  ExpectedStream(testing::PackedLineLengths(random.size), random.size, " :) Ok!"))
          << what;
    }
  }
}

struct TextCase {
  const char* what;
  const char* text;
  const char* length;
  const char* checksum;
  const char* built;  // the program built from source with the same text and constants
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class PackedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PackedText, RunsAsTheProgramBuiltWithTheSameText) {
  const TextCase& c = GetParam();
  TempDir dir;
  const auto pack = RunPacker(
      dir.path(), {"--text", c.text, "--length", c.length, "--checksum", c.checksum, "packed"});
  ASSERT_EQ(pack.status, 0) << pack.errors;
  const Outcome packed =
      RunAlone(dir.path(), "packed_run", (dir.path() / "packed").string(), "TEPIMOLA.ZIP");
  const Outcome built = RunAlone(dir.path(), "built_run", c.built, "TEPIMOLA.ZIP");
  ExpectSameOutcome(packed, built, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PackedText,
    ::testing::Values(TextCase{"the shipped text", TEPIMOLA_TEXT_SHIPPED, "9836", "214",
                               TEPIMOLA_PROGRAM},
                      TextCase{"a changed symbol: Bad", TEPIMOLA_TEXT_CHANGED, "9836", "214",
                               TEPIMOLA_VARIANT_CHANGED},
                      TextCase{"a wrong length: Bad", TEPIMOLA_TEXT_SHIPPED, "9837", "214",
                               TEPIMOLA_VARIANT_LONGER},
                      TextCase{"a byte out of range: error 5", TEPIMOLA_TEXT_OUT_OF_RANGE, "16",
                               "0", TEPIMOLA_VARIANT_OUT_OF_RANGE},
                      TextCase{"carriage returns, NULs and codes above the alphabet",
                               TEPIMOLA_TEXT_ODD_BYTES, "8", "251", TEPIMOLA_VARIANT_ODD_BYTES}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// The shipped archive packed into bin/prog; `start` prepares a way to start it from the
// directory `run` and gives the command and the variables to start it with.
struct Start {
  const char* what;
  std::string (*prepare)(const fs::path& dir, RunOptions& options);
};

void PrintTo(const Start& c, std::ostream* os) { *os << c.what; }

class PackedStart : public ::testing::TestWithParam<Start> {};

TEST_P(PackedStart, FindsItsPayload) {
  TempDir dir;
  fs::create_directory(dir.path() / "bin");
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "bin/prog"}).status, 0);
  fs::create_directory(dir.path() / "run");
  RunOptions options;
  const std::string command = GetParam().prepare(dir.path(), options);
  const auto run = RunIn(dir.path() / "run", command, {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kPackedOk);
  EXPECT_EQ(ReadFile(dir.path() / "run" / "TEPIMOLA.ZIP"), kShippedZip);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PackedStart,
    ::testing::Values(
        Start{"by a relative path",
              [](const fs::path&, RunOptions&) -> std::string { return "../bin/prog"; }},
        Start{"by an absolute path",
              [](const fs::path& dir, RunOptions&) { return (dir / "bin" / "prog").string(); }},
        Start{"from PATH",
              [](const fs::path& dir, RunOptions& options) -> std::string {
                options.environment = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}};
                return "prog";
              }},
        Start{"through a symbolic link",
              [](const fs::path& dir, RunOptions&) {
                fs::create_symlink("../bin/prog", dir / "run" / "link");
                return (dir / "run" / "link").string();
              }},
        Start{"renamed and moved",
              [](const fs::path& dir, RunOptions&) {
                fs::create_directory(dir / "elsewhere");
                fs::rename(dir / "bin" / "prog", dir / "elsewhere" / "other");
                return (dir / "elsewhere" / "other").string();
              }}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Started through the C library's dynamic loader by hand: the loader finds a static program and
// starts it itself, so it runs as it would have started alone.
TEST(PackedProgram, StartedThroughTheDynamicLoaderItRunsAsItself) {
  if (!TEPIMOLA_STUB_IS_STATIC) {
    GTEST_SKIP() << "this build's stub is linked dynamically (an instrumented build)";
  }
  const fs::path loader = "/lib64/ld-linux-x86-64.so.2";
  if (!fs::exists(loader)) {
    GTEST_SKIP() << "no dynamic loader at " << loader;
  }
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "prog"}).status, 0);
  fs::create_directory(dir.path() / "run");
  RunOptions options;
  options.wrapper = {loader.string()};
  const auto run = RunIn(dir.path() / "run", (dir.path() / "prog").string(), {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kPackedOk);
  EXPECT_EQ(ReadFile(dir.path() / "run" / "TEPIMOLA.ZIP"), kShippedZip);
}

struct Damage {
  const char* what;
  // Turns the whole program into the damaged one, given where its text starts.
  std::string (*damage)(std::string program, std::size_t textAt);
  const std::string* report;
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

class DamagedProgram : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedProgram, IsRefusedBeforeAnythingIsCreated) {
  const Damage& c = GetParam();
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "whole"}).status, 0);
  const std::string whole = ReadFile(dir.path() / "whole");
  WriteFile(dir.path() / "damaged", c.damage(whole, testing::TextOffset(whole)));
  fs::permissions(dir.path() / "damaged", fs::perms::owner_all);
  fs::create_directory(dir.path() / "run");
  WriteFile(dir.path() / "run" / "TEPIMOLA.ZIP", "an older archive");
  const auto before = Contents(dir.path() / "run");
  const auto run = RunIn(dir.path() / "run", (dir.path() / "damaged").string());
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, *c.report);
  EXPECT_TRUE(Contents(dir.path() / "run") == before);
}

std::string Cut(std::string program, std::size_t length) {
  program.resize(length);
  return program;
}

std::string Flip(std::string program, std::size_t at) {
  program[at] = static_cast<char>(program[at] ^ 0x20);
  return program;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedProgram,
    ::testing::Values(
        Damage{"cut after the program",
               [](std::string p, std::size_t at) { return Cut(std::move(p), at); }, &kDamagedFrame},
        Damage{"cut after one byte of text",
               [](std::string p, std::size_t at) { return Cut(std::move(p), at + 1); },
               &kDamagedFrame},
        Damage{"cut in the middle of the text",
               [](std::string p, std::size_t at) { return Cut(std::move(p), at + 6000); },
               &kDamagedFrame},
        Damage{"cut after the text",
               [](std::string p, std::size_t at) { return Cut(std::move(p), at + 12481); },
               &kDamagedFrame},
        Damage{"cut in the trailer",
               [](std::string p, std::size_t) { return Cut(p, p.size() - 20); }, &kDamagedFrame},
        Damage{"the last byte missing",
               [](std::string p, std::size_t) { return Cut(p, p.size() - 1); }, &kDamagedFrame},
        Damage{"bytes appended", [](std::string p, std::size_t) { return p + "junk"; },
               &kDamagedFrame},
        Damage{"a byte of the name changed",
               [](std::string p, std::size_t) { return Flip(p, p.size() - 50); }, &kDamagedFrame},
        Damage{"a byte of the text changed",
               [](std::string p, std::size_t at) { return Flip(std::move(p), at + 100); },
               &kDamagedText}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// On a terminal the report of a damaged program, written before any console is set up, is in
// the characters the terminal shows, as the console's would be; redirected it keeps the code
// page 437 bytes (above).
TEST(PackedProgram, ADamagedProgramsReportOnATerminalIsInItsCharacterSet) {
  if (std::system("command -v script >/dev/null") != 0) {
    GTEST_SKIP() << "script (util-linux) is not installed: no terminal to run the program on";
  }
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "whole"}).status, 0);
  const std::string whole = ReadFile(dir.path() / "whole");
  WriteFile(dir.path() / "damaged", whole.substr(0, whole.size() - 1));
  fs::permissions(dir.path() / "damaged", fs::perms::owner_all);
  for (const auto& [locale, word] :
       std::vector<std::pair<std::string, std::string>>{{"C.UTF-8", "Unzul\xC3\xA4ssiger"},
                                                        {"de_DE.ISO-8859-15", "Unzul\xE4ssiger"},
                                                        {"ru_RU.KOI8-R", "Unzulassiger"},
                                                        {"C", "Unzulassiger"}}) {
    const auto run =
        RunIn(dir.path(), "/bin/sh",
              {"-c", "LC_ALL=" + locale + " script -qec ./damaged /dev/null </dev/null; echo $?"});
    EXPECT_NE(run.output.find(word + " Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:0035"),
              std::string::npos)
        << locale << ": " << run.output;
    EXPECT_TRUE(run.output.ends_with("\n5\n")) << locale << ": " << run.output;
  }
}

// A program large enough to be checked on several threads, run where no thread can start (a
// user allowed one process): the calling thread checks every chunk itself.
TEST(PackedProgram, WhereNoThreadCanStartItChecksAloneAndWritesTheFile) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run it as another user (setpriv)";
  }
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  std::string file(40U << 20, '\0');
  std::mt19937_64 random(22);
  for (char& byte : file) {
    byte = static_cast<char>(random());
  }
  WriteFile(dir.path() / "large.bin", file);
  ASSERT_EQ(RunPacker(dir.path(), {"large.bin", "prog"}).status, 0);
  fs::create_directory(dir.path() / "run");
  fs::permissions(dir.path() / "run", fs::perms::all);
  RunOptions options;
  options.wrapper = {
      "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "prlimit", "--nproc=1", "--"};
#ifdef __SANITIZE_ADDRESS__
  // The leak checker's own thread at the end could not start either.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
#endif
  const auto run = RunIn(dir.path() / "run", (dir.path() / "prog").string(), {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadFile(dir.path() / "run" / "large.bin") == file);
}

// A program checked on several threads, under a stack as small as cp runs on (threads get
// stacks of the limit's size too): each run the system starts writes the exact file, one it
// cannot start creates nothing.
TEST(PackedProgram, UnderASixteenKibibyteStackItWritesTheExactFileOrNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs more stack than 16 KiB";
#endif
  TempDir dir;
  std::string file(5U << 20, '\0');
  std::mt19937_64 random(23);
  for (char& byte : file) {
    byte = static_cast<char>(random());
  }
  WriteFile(dir.path() / "large.bin", file);
  ASSERT_EQ(RunPacker(dir.path(), {"large.bin", "prog"}).status, 0);
  RunOptions options;
  options.limits = {{RLIMIT_STACK, 16 * 1024}};
  int ran = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const fs::path run = dir.path() / ("run" + std::to_string(attempt));
    fs::create_directory(run);
    const auto result = RunIn(run, (dir.path() / "prog").string(), {}, options);
    if (result.status == 0) {
      ++ran;
      EXPECT_TRUE(ReadFile(run / "large.bin") == file) << "run " << attempt;
    } else {
      EXPECT_TRUE(fs::is_empty(run)) << "run " << attempt << " ended with " << result.status;
    }
  }
  EXPECT_GT(ran, 0) << "the system started no run under 16 KiB of stack";
}

// Without /proc the program cannot find itself: a tmpfs over it in a mount namespace of its own.
TEST(PackedProgram, WithoutProcItEndsWithErrorSeventySixAndCreatesNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime reads its options and checks for leaks through /proc";
#endif
  if (geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and a private mount namespace (unshare -m)";
  }
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "prog"}).status, 0);
  fs::create_directory(dir.path() / "run");
  RunOptions options;
  options.wrapper = {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\""};
  const auto run = RunIn(dir.path() / "run", (dir.path() / "prog").string(), {}, options);
  EXPECT_EQ(run.status, 76);
  EXPECT_EQ(run.output, testing::Report("Pfad nicht gefunden", 0x1A2F, 0x0010));
  EXPECT_TRUE(fs::is_empty(dir.path() / "run"));
}

// The largest file a program carries, run with no more address space than its stub and 64 MiB:
// the program reads its own file a window at a time, so it writes the whole file. The input is
// sparse; the program and the file it writes (4.7 GB together) go as soon as they are done.
// The stub's size is where the text starts: the trailer's first number.
std::uint64_t StubBytes(const fs::path& program) {
  std::uint64_t stub = 0;
  std::ifstream file(program, std::ios::binary);
  file.seekg(-64, std::ios::end);
  std::array<unsigned char, 8> field{};
  file.read(reinterpret_cast<char*>(field.data()), field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    stub |= std::uint64_t{field[i]} << (8 * i);
  }
  return stub;
}

// Under an address space that holds the program but not one window of its text beside it, the
// run ends with the memory report and 7 before it creates anything; with the room it runs.
TEST(PackedProgram, WithoutRoomForOneWindowOfItsTextItEndsWithErrorSevenAndCreatesNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than the limit";
#endif
  TempDir dir;
  constexpr std::uintmax_t kBytes = std::uintmax_t{24} << 20;
  WriteFile(dir.path() / "big.bin", "");
  fs::resize_file(dir.path() / "big.bin", kBytes);
  ASSERT_EQ(RunPacker(dir.path(), {"--name", "BIG.BIN", "big.bin", "prog"}).status, 0);
  const std::uint64_t stub = StubBytes(dir.path() / "prog");
  ASSERT_GT(stub, 0U);
  fs::create_directory(dir.path() / "run");
  for (const std::uint64_t room : {std::uint64_t{8} << 20, std::uint64_t{64} << 20}) {
    SCOPED_TRACE("the stub and " + std::to_string(room >> 20) + " MiB");
    RunOptions limited;
    limited.limits = {{RLIMIT_AS, static_cast<rlim_t>(stub + room)}};
    const auto run = RunIn(dir.path() / "run", (dir.path() / "prog").string(), {}, limited);
    if (room < (std::uint64_t{16} << 20)) {
      EXPECT_EQ(run.status, 7);
      EXPECT_NE(run.output.find("Speicherkapazit\x84t reicht nicht aus"), std::string::npos)
          << run.output;
      EXPECT_TRUE(fs::is_empty(dir.path() / "run"));
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(fs::file_size(dir.path() / "run" / "BIG.BIN"), kBytes);
    }
  }
}

TEST(PackedProgram, TheLargestFileIsWrittenUnderALimitOfItsStubAnd64MiBOfAddressSpace) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than the limit";
#endif
  TempDir dir;
  constexpr std::uintmax_t kLargest = 2147483647;
  WriteFile(dir.path() / "large.bin", "");
  fs::resize_file(dir.path() / "large.bin", kLargest);
  RunOptions slow;
  slow.timeoutSeconds = 600;
  ASSERT_EQ(RunPacker(dir.path(), {"--name", "LARGE.BIN", "large.bin", "prog"}, slow).status, 0);
  fs::remove(dir.path() / "large.bin");
  const std::uint64_t stub = StubBytes(dir.path() / "prog");
  ASSERT_GT(stub, 0U);
  ASSERT_LT(stub, 1U << 20);
  RunOptions limited = slow;
  limited.limits = {{RLIMIT_AS, static_cast<rlim_t>(stub + (std::uint64_t{64} << 20))}};
  fs::create_directory(dir.path() / "run");
  const auto run = RunIn(dir.path() / "run", (dir.path() / "prog").string(), {}, limited);
  fs::remove(dir.path() / "prog");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.ends_with(" :) Ok!\r\n")) << run.output.substr(run.output.size() - 100);
  const fs::path written = dir.path() / "run" / "LARGE.BIN";
  ASSERT_EQ(fs::file_size(written), kLargest);
  std::ifstream file(written, std::ios::binary);
  std::vector<char> block(1U << 20);
  std::uintmax_t zeros = 0;
  while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
    const auto got = static_cast<std::size_t>(file.gcount());
    if (std::any_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got),
                    [](char byte) { return byte != 0; })) {
      break;
    }
    zeros += got;
  }
  EXPECT_EQ(zeros, kLargest) << "a byte that is not zero near " << zeros;
}

}  // namespace
}  // namespace tepimola
