// Windows programs made by the packer (--target windows), without a compiler, run under Wine
// and held to the Linux programs the same packer makes from the same input: the file, the
// stream and the status; and refused at once, with nothing created, when cut short or damaged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunPacker;
using testing::RunUnderWine;
using testing::TempDir;

struct PackCase {
  const char* what;
  std::vector<std::string> arguments;  // before OUTPUT
  const char* outputName;
  int status;  // of both programs
  // What becomes of the packed program before it runs, if anything: a shell command that
  // gets its path as its last word.
  const char* damage = nullptr;
};

void PrintTo(const PackCase& row, std::ostream* out) { *out << row.what; }

struct Outcome {
  int status;
  std::string stream;
  bool created;
  std::string file;
};

// Packs for `target` beside the shipped archive, damages the result as asked and runs it in a
// directory of its own.
Outcome PackAndRun(const PackCase& c, const std::string& target) {
  TempDir dir;
  std::vector<std::string> arguments = {"--target", target};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const fs::path program = dir.path() / (target == "windows" ? "OUT.EXE" : "out");
  arguments.push_back(program.string());
  const auto packed = RunPacker(dir.path(), arguments);
  EXPECT_EQ(packed.status, 0) << packed.errors;
  if (c.damage != nullptr) {
    const std::string command = std::string(c.damage) + " '" + program.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  fs::create_directory(dir.path() / "run");
  const auto run = target == "windows" ? RunUnderWine(dir.path() / "run", program.string())
                                       : RunIn(dir.path() / "run", program.string());
  const fs::path file = dir.path() / "run" / c.outputName;
  return {run.status, run.output, fs::exists(file), ReadFile(file)};
}

class PackedForWindows : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackedForWindows, RunsAsThePackedLinuxProgram) {
  REQUIRE_WINE();
  const Outcome linux = PackAndRun(GetParam(), "linux-x86-64");
  const Outcome windows = PackAndRun(GetParam(), "windows");
  EXPECT_EQ(linux.status, GetParam().status);
  EXPECT_EQ(windows.status, linux.status);
  EXPECT_EQ(windows.stream, linux.stream);
  EXPECT_EQ(windows.created, linux.created);
  EXPECT_EQ(windows.file, linux.file);
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackedForWindows,
    ::testing::Values(
        PackCase{"the shipped archive",
                 {"--name=TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP},
                 "TEPIMOLA.ZIP",
                 0},
        PackCase{"any file under its own name", {TEPIMOLA_DOC_FILE}, "FEHLER.TXT", 0},
        PackCase{"a ready text with wrong constants is bad",
                 {"--text", TEPIMOLA_PAYLOAD_TEXT_FILE, "--length", "9837", "--checksum", "214"},
                 "TEPIMOLA.ZIP",
                 1},
        // Error 5 at the frame's site, before anything is created.
        PackCase{"a program cut short", {TEPIMOLA_DOC_FILE}, "FEHLER.TXT", 5, "truncate -s -1"},
        // One byte of the text changed, a hundred before the end: before the name and the
        // trailer, which take 58; error 5 at the text's site.
        PackCase{"a damaged text",
                 {TEPIMOLA_DOC_FILE},
                 "FEHLER.TXT",
                 5,
                 "sh -c 'printf \"\\001\" | dd of=\"$0\" bs=1 conv=notrunc status=none "
                 "seek=$(($(stat -c %s \"$0\") - 100))'"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
