// tepimola-pack --check and --extract on programs of every target the packer carries, read and
// never run: what an intact program carries and its file byte for byte, and for every kind of
// damage or of file that is no packed program one line naming it, status 1 and nothing written,
// the other programs of the same command line still checked.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "payload/frame.h"
#include "payload/signed_image.h"
#include "random_extractors.h"
#include "support/case_name.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using testing::FrameOffset;
using testing::ReadFile;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;
using testing::TextOffset;
using testing::WriteFile;

const std::vector<std::string> kTargets = {"linux-x86-64", "linux-arm64", "linux-arm32",
                                           "linux-x86",    "windows",     "dos"};

// A random file of 1048577 bytes: two chunks of text and more.
std::string RandomFile() {
  for (const RandomExtractor& random : kRandomExtractors) {
    if (random.size == 1048577) {
      return random.file;
    }
  }
  return {};
}

std::vector<std::string> CarriedTargets() {
  TempDir dir;
  const std::string help = RunPacker(dir.path(), {"--help"}).output;
  std::vector<std::string> carried;
  for (const std::string& target : kTargets) {
    if (help.find("  " + target + ": ") != std::string::npos) {
      carried.push_back(target);
    }
  }
  return carried;
}

// What this build made a stub for: every target in the test build, all but Windows in the
// sanitizers' build, which makes no Windows program.
bool BuildCarries(const std::string& target) {
  const std::string carried = "," TEPIMOLA_CARRIED_TARGETS ",";
  return carried.find("," + target + ",") != std::string::npos;
}

#define REQUIRE_CARRIED(target)                                                             \
  if (!BuildCarries(target))                                                                \
  GTEST_SKIP() << "this build makes no " << (target)                                        \
               << " stub (it is configured without that system's programs; the test build " \
                  "makes every one)"

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Inspect, EveryTargetsProgramIsCheckedAndItsFileExtractedByteForByte) {
  TempDir dir;
  fs::copy_file(RandomFile(), dir.path() / "RANDOM.BIN");
  std::vector<std::string> check = {"--check"};
  for (const std::string& target : CarriedTargets()) {
    ASSERT_EQ(RunPacker(dir.path(), {"--target", target, "RANDOM.BIN", "prog." + target}).status,
              0);
    check.push_back("prog." + target);
  }
  ASSERT_EQ(
      check.size(),
      static_cast<std::size_t>(std::count_if(kTargets.begin(), kTargets.end(), BuildCarries)) + 1)
      << "the packer carries every stub the build made";
  const auto checked = RunPacker(dir.path(), check);
  EXPECT_EQ(checked.status, 0) << checked.output << checked.errors;
  EXPECT_EQ(checked.errors, "");
  for (std::size_t i = 1; i < check.size(); ++i) {
    const std::string target = check[i].substr(5);
    EXPECT_NE(checked.output.find(check[i] + ": " + target +
                                  ", carries \"RANDOM.BIN\", 1048577 bytes, checksum "),
              std::string::npos)
        << checked.output;
  }
  EXPECT_EQ(Lines(checked.output), check.size() - 1);
  EXPECT_EQ(std::count(checked.output.begin(), checked.output.end(), ':'),
            2 * static_cast<long>(check.size() - 1));
  const std::string expected = ReadFile(RandomFile());
  for (std::size_t i = 1; i < check.size(); ++i) {
    fs::create_directory(dir.path() / ("out" + std::to_string(i)));
    const std::string out = "out" + std::to_string(i);
    const auto extracted = RunPacker(dir.path(), {"--extract", check[i], out});
    EXPECT_EQ(extracted.status, 0) << extracted.errors;
    EXPECT_EQ(extracted.output + extracted.errors, "");
    EXPECT_TRUE(ReadFile(dir.path() / out / "RANDOM.BIN") == expected) << check[i];
    struct stat status = {};
    ASSERT_EQ(stat((dir.path() / out / "RANDOM.BIN").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0111, 0U) << "a data file, not a program";
    fs::remove_all(dir.path() / out);
    const auto streamed = RunPacker(dir.path(), {"--extract", check[i], "-"});
    EXPECT_EQ(streamed.status, 0) << streamed.errors;
    EXPECT_TRUE(streamed.output == expected) << check[i];
  }
  // Into the current directory when none is given, an older file there replaced whole.
  WriteFile(dir.path() / "RANDOM.BIN", std::string(3 << 20, 'x'));
  EXPECT_EQ(RunPacker(dir.path(), {"--extract", check[1]}).status, 0);
  EXPECT_TRUE(ReadFile(dir.path() / "RANDOM.BIN") == expected);
}

// A program of the shipped archive for linux-x86-64 and one for dos, then what each case does
// to a file beside them, "bad".
struct Damage {
  const char* what;
  std::string command;  // run by sh in the directory, with "bad" a copy of the program
  std::string message;
  std::string target = "linux-x86-64";
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsOneLineAndStatusOneAndNothingIsWritten) {
  const Damage& c = GetParam();
  REQUIRE_CARRIED(c.target);
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {"--target", c.target, "--name", "TEPIMOLA.ZIP",
                                   TEPIMOLA_SHIPPED_ZIP, "good"})
                .status,
            0);
  const std::string program = ReadFile(dir.path() / "good");
  // The case's command sees the text's offset as $1, the frame's as $2 and a program built from
  // source as $3.
  WriteFile(dir.path() / "damage.sh", "cp good bad && set -- " +
                                          std::to_string(TextOffset(program)) + " " +
                                          std::to_string(FrameOffset(program)) + " '" +
                                          TEPIMOLA_PROGRAM + "' && " + c.command + "\n");
  ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && sh damage.sh").c_str()), 0)
      << c.command;
  fs::remove(dir.path() / "damage.sh");
  fs::create_directory(dir.path() / "out");
  const auto before = Contents(dir.path());
  const auto checked = RunPacker(dir.path(), {"--check", "bad", "good"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(Lines(checked.output), 2) << checked.output;
  EXPECT_TRUE(checked.output.starts_with("bad: ")) << checked.output;
  EXPECT_NE(checked.output.find(c.message), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("\ngood: " + c.target + ", carries \"TEPIMOLA.ZIP\", 9836 bytes"),
            std::string::npos)
      << "the next program is still checked: " << checked.output;
  const auto extracted = RunPacker(dir.path(), {"--extract", "bad", "out"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(extracted.output, "");
  EXPECT_EQ(Lines(extracted.errors), 1) << extracted.errors;
  EXPECT_TRUE(extracted.errors.starts_with("tepimola-pack: bad: ")) << extracted.errors;
  EXPECT_NE(extracted.errors.find(c.message), std::string::npos) << extracted.errors;
  EXPECT_TRUE(Contents(dir.path()) == before);
}

// A byte changed at an offset from a part's start, without another tool than dd.
std::string ChangeByteAt(const std::string& offset) {
  return "printf \"\\\\377\" | dd of=bad bs=1 conv=notrunc status=none seek=$((" + offset + "))";
}

INSTANTIATE_TEST_SUITE_P(
    Inspect, Damaged,
    ::testing::Values(
        Damage{"a byte of the program's code", ChangeByteAt("4096"),
               "linux-x86-64: damaged: chunk 1 of the program (its code, data or headers), at "
               "byte 0, does not match its digest"},
        Damage{"a byte of the text", ChangeByteAt("$1 + 100"),
               "linux-x86-64: damaged: chunk 1 of the payload text, at byte "},
        Damage{"a byte of the carried name", ChangeByteAt("$2"),
               "linux-x86-64: damaged frame: cut short, appended to, or its name, digests or "
               "trailer changed"},
        Damage{"a byte of the dos program", ChangeByteAt("100"),
               "dos: damaged: chunk 1 of the program", "dos"},
        Damage{"a byte of the windows program's code", ChangeByteAt("4096"),
               "windows: damaged: chunk 1 of the program", "windows"},
        Damage{"a program cut short by a byte", "truncate -s -1 bad",
               "linux-x86-64: no frame at its end: not a packed program (a program built from "
               "source carries none), or one cut short"},
        Damage{"a program cut short inside its code", "truncate -s 300000 bad",
               "no frame at its end"},
        Damage{"a byte appended", "printf x >> bad",
               "linux-x86-64: damaged: 1 bytes appended behind its frame"},
        Damage{"a dos program with bytes appended", "printf abc >> bad",
               "dos: damaged: 3 bytes appended behind its frame", "dos"},
        Damage{"a frame of another version",
               "printf 9 | dd of=bad bs=1 conv=notrunc "
               "status=none seek=$(($(stat -c %s bad) - 1))",
               "linux-x86-64: a frame of another version (TPMLPAK9), which this packer does "
               "not read"},
        Damage{"a program built from source", "cp \"$3\" bad",
               "linux-x86-64: no frame at its end: not a packed program (a program built from "
               "source carries none)"},
        Damage{"a file of no target", "printf \"PK\\\\003\\\\004 an archive\" > bad",
               "bad: not a packed program: no program of any target (linux-x86-64, "
               "linux-arm64, linux-arm32, linux-x86, windows, dos)"},
        Damage{"an empty file", ": > bad", "bad: is empty, not a packed program of any target"},
        Damage{"a directory", "rm bad && mkdir bad",
               "bad: is a directory, not a packed program; only a regular file is read"},
        Damage{"a FIFO", "rm bad && mkfifo bad",
               "bad: is a FIFO, not a packed program; only a regular file is read"},
        Damage{"a device", "rm bad && ln -s /dev/zero bad",
               "bad: is a character device, not a packed program"},
        Damage{"a missing file", "rm bad", "bad: cannot open: No such file or directory"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A ready text whose constants do not hold checks as intact (the check is of its bytes), and is
// not extracted: its program would write it and say :( Bad!.
TEST(Inspect, ATextThatDoesNotMeetItsConstantsIsNotExtracted) {
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {"--text", TEPIMOLA_TEXT_SHIPPED, "--length", "9836",
                                   "--checksum", "215", "wrong"})
                .status,
            0);
  ASSERT_EQ(RunPacker(dir.path(), {"--text", TEPIMOLA_TEXT_OUT_OF_RANGE, "--length", "9836",
                                   "--checksum", "0", "range"})
                .status,
            0);
  const auto checked = RunPacker(dir.path(), {"--check", "wrong"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.output,
            "wrong: linux-x86-64, carries \"TEPIMOLA.ZIP\", 9836 bytes, checksum 215: intact\n");
  const auto before = Contents(dir.path());
  const auto wrong = RunPacker(dir.path(), {"--extract", "wrong"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.errors,
            "tepimola-pack: wrong: its text decodes to 9836 bytes with checksum 214, not the 9836 "
            "bytes and checksum 215 it carries (its program writes the file and says :( Bad!); "
            "nothing written\n");
  const auto range = RunPacker(dir.path(), {"--extract", "range"});
  EXPECT_EQ(range.status, 1);
  EXPECT_NE(range.errors.find("range: its text stops decoding after "), std::string::npos)
      << range.errors;
  EXPECT_NE(range.errors.find(" bytes, where its program ends with error 5; nothing written\n"),
            std::string::npos)
      << range.errors;
  EXPECT_TRUE(Contents(dir.path()) == before);
}

// `program` with its frame written anew around another carried name, as the packer writes a
// frame, so that its digests hold: only something else than the packer makes such a program.
std::string WithCarriedName(const std::string& program, std::string_view name) {
  const std::optional<payload::ImageSignature> signature = payload::SignatureOfImage(program);
  const payload::FoundFrame found =
      payload::FindFrame(program, signature ? signature->leftOut : payload::LeftOutFields{});
  if (found.check != payload::FrameCheck::kGood) {
    ADD_FAILURE() << "the packed program's own frame does not hold";
    return {};
  }
  const std::string_view stub = std::string_view(program).substr(0, found.programBytes);
  payload::ChunkDigests digests(found.chunkBytes, found.leftOut);
  digests.Add(stub);
  digests.EndPart();
  digests.Add(found.payload.text);
  digests.EndPart();
  payload::FrameFields fields;
  fields.textOffset = found.programBytes;
  fields.textLength = found.textBytes;
  fields.expectedLength = found.payload.expectedLength;
  fields.expectedChecksum = found.payload.expectedChecksum;
  fields.outputName = name;
  fields.chunkBytes = found.chunkBytes;
  fields.leftOut = found.leftOut;
  fields.chunkDigests = digests.Digests();
  return std::string(stub) + std::string(found.payload.text) + payload::FrameTail(fields);
}

struct CarriedName {
  const char* what;
  std::string target;
  std::string name;
  std::string message;  // how the line goes on after "bad: "
};

void PrintTo(const CarriedName& c, std::ostream* os) { *os << c.what; }

class RefusedCarriedName : public ::testing::TestWithParam<CarriedName> {};

// The program would end its run on the name, so the check does not call it intact, and nothing
// is extracted under it; the same program carrying a name its target takes is intact.
TEST_P(RefusedCarriedName, IsOneLineAndStatusOneAndNothingIsWritten) {
  const CarriedName& c = GetParam();
  REQUIRE_CARRIED(c.target);
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {"--target", c.target, "--name", "TEPIMOLA.ZIP",
                                   TEPIMOLA_SHIPPED_ZIP, "good"})
                .status,
            0);
  const std::string program = ReadFile(dir.path() / "good");
  WriteFile(dir.path() / "bad", WithCarriedName(program, c.name));
  WriteFile(dir.path() / "renamed", WithCarriedName(program, "OTHER.ZIP"));
  fs::create_directory(dir.path() / "out");
  const auto before = Contents(dir.path());
  const auto checked = RunPacker(dir.path(), {"--check", "bad", "renamed"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(Lines(checked.output), 2) << checked.output;
  EXPECT_TRUE(checked.output.starts_with("bad: " + c.message)) << checked.output;
  EXPECT_NE(checked.output.find("\nrenamed: " + c.target +
                                ", carries \"OTHER.ZIP\", 9836 bytes, checksum 214: intact\n"),
            std::string::npos)
      << checked.output;
  const auto extracted = RunPacker(dir.path(), {"--extract", "bad", "out"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(extracted.output, "");
  EXPECT_TRUE(extracted.errors.starts_with("tepimola-pack: bad: " + c.message)) << extracted.errors;
  EXPECT_TRUE(extracted.errors.ends_with("; nothing written\n")) << extracted.errors;
  EXPECT_EQ(Lines(extracted.errors), 1) << extracted.errors;
  EXPECT_TRUE(Contents(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Inspect, RefusedCarriedName,
    ::testing::Values(
        CarriedName{"a dos name longer than 8.3", "dos", "LONGNAME.TEXT",
                    "dos: carries a name its program refuses: a DOS program cannot write the "
                    "output name \"LONGNAME.TEXT\": it is no DOS name (1 to 8 characters, then at "
                    "most a dot and 1 to 3 more)"},
        CarriedName{"a dos name with a space", "dos", "A B.TXT",
                    "dos: carries a name its program refuses: a DOS program cannot write the "
                    "output name \"A B.TXT\": it holds a space, which DOS drops from a name or "
                    "ends it at"},
        CarriedName{"a windows device", "windows", "CON.txt",
                    "windows: carries a name its program refuses: a Windows program cannot write "
                    "the output name \"CON.txt\": it names the device CON, which Windows opens "
                    "in every directory"},
        CarriedName{"the parent directory", "linux-x86-64", "..",
                    "linux-x86-64: carries a name its program refuses: the program would refuse "
                    "the output name \"..\" (error 64): it names a directory, not a file"},
        CarriedName{"a control character, shown escaped", "linux-arm64", "a\nb",
                    "linux-arm64: carries a name its program refuses: the program would refuse "
                    "the output name \"a\\nb\" (error 64): it holds the control character \\n, "
                    "which no name may hold"},
        // The frame itself holds no separator: its program finds it damaged, and so does the
        // check.
        CarriedName{"a directory part", "linux-x86-64", "a/b",
                    "linux-x86-64: damaged frame: cut short, appended to, or its name, digests or "
                    "trailer changed"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

struct Destination {
  const char* what;
  std::string command;  // run by sh in the directory, beside the program "prog"
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const Destination& c, std::ostream* os) { *os << c.what; }

class RefusedDestination : public ::testing::TestWithParam<Destination> {};

TEST_P(RefusedDestination, IsOneLineAndLeftAsItIs) {
  const Destination& c = GetParam();
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {"--name", "prog", TEPIMOLA_SHIPPED_ZIP, "prog"}).status, 0);
  fs::create_directory(dir.path() / "out");
  ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + c.command).c_str()), 0);
  const auto before = Contents(dir.path());
  std::vector<std::string> arguments = {"--extract", "prog"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const auto run = RunPacker(dir.path(), arguments);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "tepimola-pack: " + c.message + "\n");
  EXPECT_TRUE(Contents(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Inspect, RefusedDestination,
    ::testing::Values(
        Destination{"a FIFO at the name",
                    "mkfifo out/prog",
                    {"out"},
                    "out/prog: is a FIFO; only a regular file is replaced, and it stays as it is"},
        Destination{"a link at the name",
                    "echo old > old && ln -s ../old out/prog",
                    {"out"},
                    "out/prog: is a symbolic link; only a regular file is replaced, and it "
                    "stays as it is"},
        Destination{"a directory at the name",
                    "mkdir out/prog",
                    {"out"},
                    "out/prog: cannot replace: Is a directory"},
        Destination{"a device at the name",
                    "mknod out/prog c 1 3",
                    {"out"},
                    "out/prog: is a character device; only a regular file is replaced, and it "
                    "stays as it is"},
        Destination{"the program itself", "true", {}, "./prog: is prog itself; it stays as it is"},
        Destination{"a missing directory",
                    "true",
                    {"missing"},
                    "missing/prog: cannot create a file beside it: No such file or directory"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(Inspect, TheLargestFileIsExtractedByteForByte) {
  if (!TEPIMOLA_LARGEST_FILE) {
    GTEST_SKIP() << "the largest file is packed and extracted only in the optimised build";
  }
  TempDir dir;
  // Sparse: only the program and the extracted file take disk, each removed when done with.
  WriteFile(dir.path() / "LARGEST.BIN", "");
  fs::resize_file(dir.path() / "LARGEST.BIN", 2147483647);
  RunOptions slow;
  slow.timeoutSeconds = 600;
  ASSERT_EQ(RunPacker(dir.path(), {"LARGEST.BIN", "prog"}, slow).status, 0);
  const auto checked = RunPacker(dir.path(), {"--check", "prog"}, slow);
  EXPECT_EQ(checked.output,
            "prog: linux-x86-64, carries \"LARGEST.BIN\", 2147483647 bytes, checksum " +
                checked.output.substr(checked.output.rfind(' ', checked.output.size() - 10) + 1));
  EXPECT_NE(checked.output.find(": intact\n"), std::string::npos) << checked.output;
  fs::create_directory(dir.path() / "out");
  EXPECT_EQ(RunPacker(dir.path(), {"--extract", "prog", "out"}, slow).status, 0);
  fs::remove(dir.path() / "prog");
  EXPECT_EQ(std::system(("cmp -s '" + (dir.path() / "LARGEST.BIN").string() + "' '" +
                         (dir.path() / "out" / "LARGEST.BIN").string() + "'")
                            .c_str()),
            0);
  fs::remove(dir.path() / "out" / "LARGEST.BIN");
}

}  // namespace
}  // namespace tepimola
