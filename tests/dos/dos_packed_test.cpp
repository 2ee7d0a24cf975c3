// Programs made by tepimola-pack --target dos, under DOSBox: a program of a few megabytes
// writes the exact file, the POSIX program's stream and status 0; cut short or with a byte of
// its text, its stub or its frame changed, it ends with error 5 and creates nothing; on DOS 2,
// which names no program file, with 76. A name DOS holds is written as DOS upper-cases it, and
// output names DOS cannot hold are refused when packing, with one line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// A drive that fills in the last, short block of a packed program's file: DOSBox takes the
// block into the C library's buffer, reports it stored and loses it at the close. The length
// measured after the close tells, before any verdict: 61, and the stored prefix exact. (A
// 64 KiB tmpfs holds the file's 16 whole blocks of 4 KiB; the program and its stream are on D:.)
TEST(DosPackedProgram, DriveFullInTheLastBlockIs61AndNoVerdict) {
  REQUIRE_DOS_TARGET();
  if (RunIn(".", "unshare", {"-m", "true"}).status != 0) {
    GTEST_SKIP() << "no mount namespace (unshare -m needs root)";
  }
  TempDir dir;
  const fs::path file = dir.path() / "LAST.BIN";
  ASSERT_EQ(std::system((std::string(TEPIMOLA_MAKE_RANDOM_FILE) + " " +
                         std::to_string(16 * 4096 + 1500) + " '" + file.string() + "' 7")
                            .c_str()),
            0);
  const std::string program = Packed(dir.path(), {"--target", "dos", file.string()});
  const fs::path drive = dir.path() / "c";
  const fs::path result = dir.path() / "result";
  fs::create_directories(drive);
  fs::create_directories(result);
  DosBox box{drive};
  fs::create_directories(box.SideDrive());
  WriteFile(box.SideDrive() / "P.EXE", program);
  const std::string script = "set -e; mount -t tmpfs -o size=64k tmpfs '" + drive.string() +
                             "'; \"$@\"; cp -r '" + drive.string() + "'/. '" + result.string() +
                             "'/";
  box.options.wrapper = {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"};
  std::vector<std::string> commands = {"D:\\P.EXE > D:\\OUT.TXT"};
  const auto status = CatchStatus("D:\\STATUS.TXT");
  commands.insert(commands.end(), status.begin(), status.end());
  (void)box.Run(commands);
  EXPECT_EQ(CaughtStatus(box.SideDrive() / "STATUS.TXT"), 61);
  const std::string stream = ReadFile(box.SideDrive() / "OUT.TXT");
  EXPECT_TRUE(stream.ends_with(Report("Diskette/Festplatte voll", 0x1C07, 0x0184)))
      << stream.substr(stream.size() < 80 ? 0 : stream.size() - 80);
  EXPECT_EQ(stream.find(" :) Ok!"), std::string::npos);
  const std::string stored = ReadFile(result / "LAST.BIN");
  EXPECT_EQ(stored.size(), 16u * 4096);
  EXPECT_TRUE(stored == ReadFile(file).substr(0, stored.size()));
}

// One DOSBox run after another over the programs P<n>.EXE on the box's C:, each case's
// status class appended to D:\R.TXT. A run of DOSBox in which no case ends for a few seconds is
// killed: its case is counted as a hang, and the next run starts behind it.
std::map<std::size_t, std::string> SweepRuns(const DosBox& box,
                                             const std::vector<std::size_t>& cases) {
  std::map<std::size_t, std::string> seen;
  const fs::path results = box.SideDrive() / "R.TXT";
  for (std::size_t next = 0; next < cases.size();) {
    std::vector<std::string> commands = {"echo start>>D:\\R.TXT"};
    for (std::size_t i = next; i < cases.size(); ++i) {
      const std::size_t n = cases[i];
      // The status in four classes, one line each case: IF ERRORLEVEL n holds from n on.
      const auto line = [n](const char* condition, const char* what) {
        std::ostringstream out;
        out << condition << "echo " << n << " " << what << ">>D:\\R.TXT";
        return out.str();
      };
      std::ostringstream run;
      run << "P" << n << " >NUL";
      commands.push_back(run.str());
      commands.push_back(line("if not errorlevel 1 ", "0"));
      commands.push_back(line("if errorlevel 1 if not errorlevel 5 ", "1-4"));
      commands.push_back(line("if errorlevel 5 if not errorlevel 6 ", "5"));
      commands.push_back(line("if errorlevel 6 ", "6-255"));
    }
    std::vector<std::string> arguments = box.Prepare(commands);
    arguments.insert(arguments.begin(), TEPIMOLA_DOSBOX);
    const pid_t child = fork();
    if (child == 0) {
      const int none = open("/dev/null", O_RDWR);
      if (none < 0 || dup2(none, 0) < 0 || dup2(none, 1) < 0 || dup2(none, 2) < 0 ||
          chdir(box.Home().c_str()) != 0) {
        _exit(127);
      }
      for (const auto& [name, value] : box.Environment()) {
        setenv(name.c_str(), value.c_str(), 1);
      }
      std::vector<char*> argv;
      for (std::string& word : arguments) {
        argv.push_back(word.data());
      }
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // DOSBox's own start may take long on a busy machine; a case takes milliseconds.
    auto last = std::chrono::steady_clock::now();
    std::uintmax_t size = 0;
    bool started = false;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::uintmax_t now = fs::exists(results) ? fs::file_size(results) : 0;
      if (now != size) {
        size = now;
        started = true;
        last = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - last > std::chrono::seconds(started ? 3 : 60)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
    }
    // A DOSBox that never came to the batch would only fail again: the rest is not run.
    if (!started) {
      for (; next < cases.size(); ++next) {
        seen[cases[next]] = "not run";
      }
      break;
    }
    std::istringstream lines(ReadFile(results));
    std::string word;
    std::string what;
    while (lines >> word) {
      if (word != "start" && lines >> what) {
        seen[std::stoul(word)] = what;
      }
    }
    while (next < cases.size() && seen.contains(cases[next])) {
      ++next;
    }
    if (next < cases.size()) {
      seen[cases[next++]] = "hang";
    }
  }
  return seen;
}

// Bytes of the stub's start changed in a program packed from a small file: the code up to the
// seal's verdict and its way out in three ways (xor FFh, 01h, 80h), the rest of start.S (the
// code behind the seal, its texts and handlers) and the first of the entry behind it in one.
// The seal catches each before the changed code runs, or the change hangs the sum; none may
// end with status 0. Four DOSBoxes run side by side.
TEST(DosPackedProgram, AChangedStartNeverEndsWithStatus0) {
  REQUIRE_DOS_TARGET();
  TempDir dir;
  WriteFile(dir.path() / "A.TXT", "some bytes\n");
  const std::string program =
      Packed(dir.path(), {"--target", "dos", (dir.path() / "A.TXT").string()});
  // The image behind the 32-byte header: the seal word, then the entry.
  constexpr std::size_t kImage = 0x20;
  const std::size_t unguardedEnd = kImage + 0x80;
  constexpr std::size_t kStartEnd = kImage + 0x2A0;
  struct Case {
    std::size_t at;
    unsigned char pattern;
  };
  std::vector<Case> cases;
  for (std::size_t at = kImage; at < kStartEnd; ++at) {
    for (const unsigned pattern : {0xFFu, 0x01u, 0x80u}) {
      if (pattern == 0xFF || at < unguardedEnd) {
        cases.push_back({at, static_cast<unsigned char>(pattern)});
      }
    }
  }
  constexpr std::size_t kBoxes = 4;
  std::vector<DosBox> boxes;
  std::vector<std::vector<std::size_t>> shares(kBoxes);
  for (std::size_t s = 0; s < kBoxes; ++s) {
    boxes.emplace_back(dir.path() / ("c" + std::to_string(s)));
    fs::create_directories(boxes.back().drive);
  }
  for (std::size_t n = 0; n < cases.size(); ++n) {
    std::string changed = program;
    changed[cases[n].at] = static_cast<char>(changed[cases[n].at] ^ cases[n].pattern);
    std::ostringstream name;
    name << "P" << n << ".EXE";
    WriteFile(boxes[n % kBoxes].drive / name.str(), changed);
    shares[n % kBoxes].push_back(n);
  }
  std::vector<std::map<std::size_t, std::string>> found(kBoxes);
  {
    std::vector<std::thread> workers;
    for (std::size_t s = 0; s < kBoxes; ++s) {
      workers.emplace_back([&, s] { found[s] = SweepRuns(boxes[s], shares[s]); });
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
  }
  std::map<std::string, int> classes;
  std::size_t total = 0;
  std::ostringstream hangs;
  for (const auto& share : found) {
    for (const auto& [n, what] : share) {
      ++classes[what];
      ++total;
      if (what == "hang") {
        hangs << " " << std::hex << cases[n].at - kImage << "^" << int{cases[n].pattern};
      }
      EXPECT_NE(what, "0") << "byte " << cases[n].at << " changed by xor " << int{cases[n].pattern};
    }
  }
  EXPECT_EQ(total, cases.size());
  EXPECT_FALSE(classes.contains("not run")) << "DOSBox did not start the batch";
  std::string summary;
  for (const auto& [what, times] : classes) {
    summary += what + ": " + std::to_string(times) + "  ";
  }
  std::cout << cases.size() << " changed programs, by status: " << summary
            << "\nhangs (image offset ^ pattern):" << hangs.str() << "\n";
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
