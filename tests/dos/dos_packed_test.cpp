// Programs made by tepimola-pack --target dos, under DOSBox: a program of a few megabytes
// writes the exact file, the POSIX program's stream and status 0; cut short or with a byte of
// its text, its stub or its frame changed, it ends with error 5 and creates nothing; on DOS 2,
// which names no program file, with 76. A name DOS holds is written as DOS upper-cases it, and
// output names DOS cannot hold are refused when packing, with one line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dos/dosbox_run.h"
#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/packer.h"

namespace tepimola::testing {
namespace {

namespace fs = std::filesystem;

bool CarriesDos() {
  TempDir dir;
  return RunPacker(dir.path(), {"--help"}).output.find("  dos: ") != std::string::npos;
}

#define REQUIRE_DOS_TARGET()                                                            \
  REQUIRE_DOSBOX();                                                                     \
  if (!CarriesDos())                                                                    \
  GTEST_SKIP() << "this packer carries no dos target (the build had no dos toolchain: " \
                  "clang, lib32stdc++-12-dev, libc6-dev-i386)"

std::string Packed(const fs::path& dir, const std::vector<std::string>& arguments) {
  const fs::path out = dir / "packed.out";
  std::vector<std::string> all = arguments;
  all.push_back(out.string());
  const ProgramRun run = RunPacker(dir, all);
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string bytes = ReadFile(out);
  fs::remove(out);
  return bytes;
}

std::string Changed(std::string program, std::size_t at) {
  program[at] = static_cast<char>(program[at] ^ 0x20);
  return program;
}

struct PackedRun {
  std::string directory;  // on C:, for the case alone
  std::string program;
  std::vector<std::string> before;  // DOS commands before the run, and after it
  std::vector<std::string> after;
  int status;
  std::string stream;
  std::string fileName;  // what it writes; empty: nothing may be created
  std::string file;
};

TEST(DosPackedProgram, WritesTheFileOrRefusesADamagedProgramAndCreatesNothing) {
  REQUIRE_DOS_TARGET();
  TempDir dir;
  const fs::path random = dir.path() / "RANDOM.BIN";
  ASSERT_EQ(
      std::system((std::string(TEPIMOLA_MAKE_RANDOM_FILE) + " 3000017 '" + random.string() + "' 29")
                      .c_str()),
      0);
  const std::string big = Packed(dir.path(), {"--target", "dos", random.string()});
  const std::string small = Packed(dir.path(), {"--target", "dos", TEPIMOLA_SHIPPED_ZIP});
  // The POSIX program packed from the same file, run in a directory of its own.
  const std::string posix = Packed(dir.path(), {random.string()});
  const fs::path posixRun = dir.path() / "posix";
  fs::create_directories(posixRun);
  WriteFile(posixRun / "packed", posix);
  fs::permissions(posixRun / "packed", fs::perms::owner_all);
  const ProgramRun posixGood = RunIn(posixRun, (posixRun / "packed").string());
  ASSERT_EQ(posixGood.status, 0);
  WriteFile(posixRun / "packed", Packed(dir.path(), {TEPIMOLA_SHIPPED_ZIP}));
  const ProgramRun posixSmall = RunIn(posixRun, (posixRun / "packed").string());
  ASSERT_EQ(posixSmall.status, 0);
  // Names DOS holds: written as DOS upper-cases them, and as nothing else.
  const std::string shipped = ReadFile(TEPIMOLA_SHIPPED_ZIP);
  const std::string lower =
      Packed(dir.path(), {"--target", "dos", "--name", "tep~1-@.zip", TEPIMOLA_SHIPPED_ZIP});
  const std::string marks =
      Packed(dir.path(), {"--target", "dos", "--name", "{$&#!%}.'()", TEPIMOLA_SHIPPED_ZIP});
  const std::string moreMarks =
      Packed(dir.path(), {"--target", "dos", "--name", "^`_0com.9", TEPIMOLA_SHIPPED_ZIP});

  const std::string damaged = Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, 0x0035);
  const std::string damagedText = Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, 0x0042);
  const std::string damagedProgram = Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, 0x004B);
  const std::vector<PackedRun> runs = {
      {"GOOD", big, {}, {}, 0, posixGood.output, "RANDOM.BIN", ReadFile(random)},
      // The last chunk of the text: the whole program is read before anything is made.
      {"TEXT",
       Changed(big, static_cast<std::size_t>(FrameOffset(big) - 3)),
       {},
       {},
       5,
       damagedText,
       "",
       ""},
      {"CUT", small.substr(0, small.size() - 1), {}, {}, 5, damaged, "", ""},
      // A field of the .EXE header that DOS never reads: only the check sees it.
      {"STUB", Changed(small, 0x12), {}, {}, 5, damagedProgram, "", ""},
      // The expected length in the trailer.
      {"FRAME", Changed(small, small.size() - 64 + 16), {}, {}, 5, damaged, "", ""},
      {"DOS2",
       small,
       {"ver set 2 10"},
       {"ver set 5 0"},
       76,
       Report("Pfad nicht gefunden", 0x1A2F, 0x0010),
       "",
       ""},
      {"LOWER", lower, {}, {}, 0, posixSmall.output, "TEP~1-@.ZIP", shipped},
      {"MARKS", marks, {}, {}, 0, posixSmall.output, "{$&#!%}.'()", shipped},
      {"MORE", moreMarks, {}, {}, 0, posixSmall.output, "^`_0COM.9", shipped},
  };

  const fs::path drive = dir.path() / "c";
  std::vector<std::string> commands;
  for (const PackedRun& run : runs) {
    fs::create_directories(drive / run.directory);
    WriteFile(drive / run.directory / "P.EXE", run.program);
    commands.push_back("cd \\" + run.directory);
    commands.insert(commands.end(), run.before.begin(), run.before.end());
    commands.push_back("P.EXE > OUT.TXT");
    const std::vector<std::string> status = CatchStatus("STATUS.TXT");
    commands.insert(commands.end(), status.begin(), status.end());
    commands.insert(commands.end(), run.after.begin(), run.after.end());
  }
  (void)DosBox{drive, {}}.Run(commands);

  for (const PackedRun& run : runs) {
    SCOPED_TRACE(run.directory);
    const fs::path at = drive / run.directory;
    EXPECT_EQ(CaughtStatus(at / "STATUS.TXT"), run.status);
    const std::string stream = ReadFile(at / "OUT.TXT");
    EXPECT_TRUE(stream == run.stream) << stream.size() << " bytes: " << stream.substr(0, 100);
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(at)) {
      made.insert(entry.path().filename().string());
    }
    std::set<std::string> expected = {"P.EXE", "OUT.TXT", "STATUS.TXT"};
    if (!run.fileName.empty()) {
      expected.insert(run.fileName);
      EXPECT_TRUE(ReadFile(at / run.fileName) == run.file) << "the file differs";
    }
    EXPECT_EQ(made, expected);
  }
}

struct NameCase {
  const char* what;
  std::string name;
  std::string refusal;  // a part of the one line; empty: packed
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class DosOutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DosOutputName, IsRefusedWhenPackingUnlessDosHoldsIt) {
  const NameCase& c = GetParam();
  TempDir dir;
  if (!CarriesDos()) {
    GTEST_SKIP() << "this packer carries no dos target";
  }
  WriteFile(dir.path() / "in.bin", "some bytes");
  const ProgramRun run =
      RunPacker(dir.path(), {"--target", "dos", "--name", c.name, "in.bin", "OUT.EXE"});
  if (c.refusal.empty()) {
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(fs::exists(dir.path() / "OUT.EXE"));
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.errors.starts_with("tepimola-pack: a DOS program cannot write the output name \"") &&
      run.errors.find("\": " + c.refusal) != std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line";
  EXPECT_FALSE(fs::exists(dir.path() / "OUT.EXE"));
}

const std::string kNotEightThree =
    "it is no DOS name (1 to 8 characters, then at most a dot and 1 to 3 more)";
const std::string kNotAscii =
    "which is not ASCII; DOS takes such a character by the code page and country of the machine "
    "it runs on, so only an ASCII name is one name on every DOS";
const std::string kSpace = "it holds a space, which DOS drops from a name or ends it at";

INSTANTIATE_TEST_SUITE_P(
    Packer, DosOutputName,
    ::testing::Values(
        NameCase{"eight and three", "ABCDEFGH.ZIP", ""},
        NameCase{"lower case, which DOS upper-cases", "tepimola.zip", ""},
        NameCase{"no extension", "README", ""}, NameCase{"port zero", "COM0", ""},
        NameCase{"a letter with an umlaut", "\xC3\x84.TXT", "it holds \"\xC3\x84\", " + kNotAscii},
        NameCase{"code page bytes", "\x84\x94\x81.TXT", "it holds \"\\x84\", " + kNotAscii},
        NameCase{"a space inside", "A B.TXT", kSpace},
        NameCase{"a space at the start", " A.TXT", kSpace},
        NameCase{"a base of nine", "ABCDEFGHI.ZIP", kNotEightThree},
        NameCase{"an extension of four", "A.ZIPS", kNotEightThree},
        NameCase{"two dots", "A.TAR.GZ", kNotEightThree},
        NameCase{"the clock device", "clock$",
                 "it names the device CLOCK$, which DOS opens in every directory whatever "
                 "extension follows"},
        NameCase{"the console with an extension", "con.txt", "it names the device CON"},
        NameCase{"port nine", "COM9", "it names the device COM9"},
        NameCase{"printer port nine with an extension", "lpt9.prn", "it names the device LPT9"}),
    [](const auto& row) { return CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola::testing
