// The packer's calls on files, each made to fail in turn below its seam: every failure is one
// line and status 1 with OUTPUT as it was and no temporary file, and a pack that succeeds has
// synced its file before the file takes OUTPUT's name and the directory after. The same for
// --extract into a directory, and for --check, which writes nothing.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/carried_stubs.h"
#include "pack/packer_run.h"
#include "payload/frame.h"
#include "support/case_name.h"
#include "support/injecting_packer_calls.h"
#include "support/temp_dir.h"

namespace tepimola::tools {

using std::string_view_literals::operator""sv;

// This test's table of stubs: a few bytes stand for the program, which is not run here. ELF's
// magic and the machine number of x86-64 at byte 18 make it a Linux program to --check.
std::span<const CarriedStub> CarriedStubs() {
  static const CarriedStub stubs[] = {{"linux-x86-64", "a stand-in",
                                       "\x7f"
                                       "ELF\2\1\1\0\0\0\0\0\0\0\0\0\2\0\x3e\0 a stand-in\n"sv}};
  return stubs;
}

}  // namespace tepimola::tools

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::InjectingPackerCalls;
using testing::PackerCall;
using testing::ReadFile;
using testing::TempDir;

struct PackerRun {
  int status = 0;
  std::string errors;
  std::vector<PackerCall> calls;
};

// The packer's run in this process, in the current directory, through `calls`.
PackerRun RunPacker(const std::vector<std::string>& arguments, InjectingPackerCalls& calls) {
  std::vector<std::string> words = {"tepimola-pack"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&buffer, &size);
  PackerRun run;
  run.status = tools::RunPacker(static_cast<int>(words.size()), argv.data(), calls, errors);
  (void)std::fclose(errors);
  run.errors.assign(buffer, size);
  std::free(buffer);
  run.calls = calls.Calls();
  return run;
}

// Every file under a directory with its bytes, a directory as "<dir>".
std::map<std::string, std::string> Files(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    files[fs::relative(entry.path(), directory).string()] =
        entry.is_directory() ? "<dir>" : ReadFile(entry.path());
  }
  return files;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

bool IsUnnamedCreate(const PackerCall& call) {
  return call.name == "openat" && (call.flags & O_TMPFILE) == O_TMPFILE;
}

// A route through a named temporary file: a file system with no unnamed files refuses them all.
std::optional<int> NamedRouteFault(bool unnamed, const PackerCall& call) {
  if (!unnamed && IsUnnamedCreate(call)) {
    return EOPNOTSUPP;
  }
  return std::nullopt;
}

bool MadeUnnamed(const PackerRun& run) {
  for (const PackerCall& call : run.calls) {
    if (IsUnnamedCreate(call) && call.result >= 0) {
      return true;
    }
  }
  return false;
}

constexpr const char* kNoUnnamedFiles =
    "the temporary directory's file system has no unnamed files (O_TMPFILE)";

// The directory the file is written into, as the packer opened it.
int DirectoryOf(const PackerRun& run) {
  for (const PackerCall& call : run.calls) {
    if (call.name == "open" && (call.flags & O_DIRECTORY) != 0) {
      return static_cast<int>(call.result);
    }
  }
  return -1;
}

// A run that wrote a file under `name` synced it before the name was given and the directory
// after.
void ExpectSyncedBeforeItsNameAndTheDirectoryAfter(const PackerRun& run, const std::string& name) {
  const int directory = DirectoryOf(run);
  int file = -1;
  for (const PackerCall& call : run.calls) {
    if (call.name == "openat" && call.result >= 0) {
      file = static_cast<int>(call.result);
    }
  }
  ASSERT_GE(directory, 0);
  ASSERT_GE(file, 0);
  std::vector<const PackerCall*> syncs;
  const PackerCall* named = nullptr;
  const PackerCall* lastWrite = nullptr;
  for (const PackerCall& call : run.calls) {
    if (call.name == "fsync") {
      syncs.push_back(&call);
    }
    // The call that gives the new file its name.
    if ((call.name == "linkat" || call.name == "renameat") && call.path == name &&
        call.result == 0) {
      named = &call;
    }
    if (call.name == "write") {
      EXPECT_EQ(call.fd, file);
      lastWrite = &call;
    }
  }
  ASSERT_EQ(syncs.size(), 2U) << "the file and its directory, once each";
  ASSERT_NE(named, nullptr);
  ASSERT_NE(lastWrite, nullptr);
  EXPECT_EQ(syncs[0]->fd, file);
  EXPECT_EQ(syncs[1]->fd, directory);
  EXPECT_LT(lastWrite->index, syncs[0]->index) << "every byte written before the file's sync";
  EXPECT_LT(syncs[0]->index, named->index) << "the file on the disk before it has the name";
  EXPECT_LT(named->index, syncs[1]->index) << "the name on the disk after it is given";
}

std::string Described(const PackerCall& call) {
  return "call " + std::to_string(call.index) + ", " + call.name + " of " +
         std::to_string(call.fd) + " " + call.path;
}

// A run stopped by a failed call: one line naming it, status 1.
void ExpectOneLineOfTheFault(const PackerRun& run, const std::string& what) {
  EXPECT_EQ(run.status, 1) << what;
  EXPECT_TRUE(run.errors.starts_with("tepimola-pack: ")) << what << ": " << run.errors;
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << what << ": one line";
  EXPECT_NE(run.errors.find("Input/output error"), std::string::npos) << what << run.errors;
}

struct Route {
  const char* what;
  bool unnamed;      // an unnamed temporary file (O_TMPFILE), else a named one
  bool olderOutput;  // OUTPUT is there before, to be replaced
  bool text;         // a ready text (--text) rather than a file
};

void PrintTo(const Route& c, std::ostream* os) { *os << c.what; }

class PackerCalls : public ::testing::TestWithParam<Route> {
 protected:
  const std::string kOlder = "an older program";

  // The directory's files before the pack.
  std::map<std::string, std::string> Prepare() {
    WriteFile("in.bin", GetParam().text ? "%%%%%\n%%\n" : "some bytes of a file");
    if (GetParam().olderOutput) {
      WriteFile("out", kOlder);
    }
    return Files(".");
  }

  std::vector<std::string> Arguments() const {
    if (GetParam().text) {
      return {"--text", "in.bin", "--length", "4", "--checksum", "7", "out"};
    }
    return {"in.bin", "out"};
  }

  std::optional<int> RouteFault(const PackerCall& call) const {
    return NamedRouteFault(GetParam().unnamed, call);
  }

  // A pack with no fault but the route's: what it writes, and how many calls it makes.
  PackerRun CleanRun(std::string& program) {
    TempDir dir;
    Prepare();
    InjectingPackerCalls calls;
    calls.fault = [&](const PackerCall& call) { return RouteFault(call); };
    PackerRun run = RunPacker(Arguments(), calls);
    program = ReadFile("out");
    return run;
  }

  void SetUp() override {
    if (!GetParam().unnamed) {
      return;
    }
    std::string program;
    if (!MadeUnnamed(CleanRun(program))) {
      GTEST_SKIP() << kNoUnnamedFiles;
    }
  }
};

TEST_P(PackerCalls, APackSyncsItsFileBeforeItTakesItsNameAndTheDirectoryAfter) {
  std::string program;
  const PackerRun run = CleanRun(program);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(payload::PayloadInFrame(program).check, payload::FrameCheck::kGood);
  ExpectSyncedBeforeItsNameAndTheDirectoryAfter(run, "out");
}

// Calls whose failure the packer may get past: it then packs all the same.
bool MayBeGotPast(const PackerCall& call) {
  return call.name == "readlink" || call.name == "fadvise" || call.name == "isatty" ||
         call.name == "stat" || call.name == "close";
}

TEST_P(PackerCalls, EachCallFailingInTurnIsOneLineAndLeavesTheDirectoryAsItWas) {
  std::string program;
  const std::size_t count = CleanRun(program).calls.size();
  ASSERT_GT(count, 10U);
  for (std::size_t failing = 0; failing < count; ++failing) {
    TempDir dir;
    const auto before = Prepare();
    InjectingPackerCalls calls;
    calls.fault = [&](const PackerCall& call) -> std::optional<int> {
      return call.index == failing ? std::optional<int>(EIO) : RouteFault(call);
    };
    const PackerRun run = RunPacker(Arguments(), calls);
    ASSERT_GT(run.calls.size(), failing);
    const PackerCall& failed = run.calls[failing];
    const std::string what = Described(failed);
    if (run.status == 0) {
      EXPECT_TRUE(MayBeGotPast(failed)) << what << " failed, and the pack went on";
      EXPECT_EQ(run.errors, "") << what;
      auto packed = before;
      packed["out"] = program;
      EXPECT_EQ(Files("."), packed) << what << ": not the program, or more left";
      continue;
    }
    ExpectOneLineOfTheFault(run, what);
    if (failed.name == "fsync" && failed.fd == DirectoryOf(run)) {
      // Once the new program has the name, no older one is left to put back: it stays, and the
      // refusal says so.
      EXPECT_NE(run.errors.find("out: replaced, but cannot put its directory on the disk"),
                std::string::npos)
          << run.errors;
      auto packed = before;
      packed["out"] = program;
      EXPECT_EQ(Files("."), packed) << what;
    } else {
      EXPECT_EQ(Files("."), before) << what << ": " << run.errors;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackerCalls,
    ::testing::Values(Route{"unnamed, a new OUTPUT", true, false, false},
                      Route{"unnamed, replacing OUTPUT", true, true, false},
                      Route{"named, a new OUTPUT", false, false, false},
                      Route{"named, replacing OUTPUT", false, true, false},
                      Route{"a text, unnamed, replacing OUTPUT", true, true, true},
                      Route{"a text, named, a new OUTPUT", false, false, true}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// The file the program below carries: over a mebibyte, so that --extract writes it in more
// than one piece.
std::string CarriedBytes() {
  std::string bytes((std::size_t{3} << 19) + 5, '\0');
  std::uint32_t state = 1;
  for (char& byte : bytes) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A program packed in this process with the stand-in stub, carrying "carried.bin".
const std::string& PackedProgram() {
  static const std::string program = [] {
    TempDir dir;
    WriteFile("carried.bin", CarriedBytes());
    InjectingPackerCalls calls;
    const PackerRun run = RunPacker({"carried.bin", "prog"}, calls);
    EXPECT_EQ(run.status, 0) << run.errors;
    return ReadFile("prog");
  }();
  return program;
}

struct ExtractRoute {
  const char* what;
  bool unnamed;    // an unnamed temporary file (O_TMPFILE), else a named one
  bool olderFile;  // a file is at the carried name before, to be replaced
};

void PrintTo(const ExtractRoute& c, std::ostream* os) { *os << c.what; }

class ExtractCalls : public ::testing::TestWithParam<ExtractRoute> {
 protected:
  // The directory's files before the extraction: the program and "out", the directory it
  // writes into.
  static std::map<std::string, std::string> Prepare() {
    WriteFile("prog", PackedProgram());
    fs::create_directory("out");
    if (GetParam().olderFile) {
      WriteFile("out/carried.bin", "an older file");
    }
    return Files(".");
  }

  static PackerRun Extract(InjectingPackerCalls& calls) {
    return RunPacker({"--extract", "prog", "out"}, calls);
  }

  static std::optional<int> RouteFault(const PackerCall& call) {
    return NamedRouteFault(GetParam().unnamed, call);
  }

  static PackerRun CleanRun() {
    TempDir dir;
    Prepare();
    InjectingPackerCalls calls;
    calls.fault = RouteFault;
    PackerRun run = Extract(calls);
    EXPECT_TRUE(ReadFile("out/carried.bin") == CarriedBytes()) << "not the carried file";
    return run;
  }

  void SetUp() override {
    if (GetParam().unnamed && !MadeUnnamed(CleanRun())) {
      GTEST_SKIP() << kNoUnnamedFiles;
    }
  }
};

TEST_P(ExtractCalls, AnExtractionSyncsItsFileBeforeItTakesItsNameAndTheDirectoryAfter) {
  const PackerRun run = CleanRun();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  ExpectSyncedBeforeItsNameAndTheDirectoryAfter(run, "carried.bin");
}

// Calls whose failure --extract may get past: the name of an unnamed file through /proc (a
// named one is taken instead), the close and unmap of the program it has read, and any close
// but a named temporary file's, the last word on its bytes (`written`, else -1).
bool ExtractMayGetPast(const PackerCall& call, int written) {
  return call.name == "readlink" || call.name == "munmap" ||
         (call.name == "close" && call.fd != written);
}

TEST_P(ExtractCalls, EachCallFailingInTurnIsOneLineAndLeavesTheDirectoryAsItWas) {
  const std::size_t count = CleanRun().calls.size();
  ASSERT_GT(count, 10U);
  for (std::size_t failing = 0; failing < count; ++failing) {
    TempDir dir;
    const auto before = Prepare();
    InjectingPackerCalls calls;
    calls.fault = [&](const PackerCall& call) -> std::optional<int> {
      return call.index == failing ? std::optional<int>(EIO) : RouteFault(call);
    };
    const PackerRun run = Extract(calls);
    ASSERT_GT(run.calls.size(), failing);
    const PackerCall& failed = run.calls[failing];
    const std::string what = Described(failed);
    auto extracted = before;
    extracted["out/carried.bin"] = CarriedBytes();
    if (run.status == 0) {
      int written = -1;
      for (const PackerCall& call : run.calls) {
        written =
            call.name == "openat" && call.result >= 0 ? static_cast<int>(call.result) : written;
      }
      EXPECT_TRUE(ExtractMayGetPast(failed, GetParam().unnamed ? -1 : written))
          << what << " failed, and the extraction went on";
      EXPECT_EQ(run.errors, "") << what;
      EXPECT_TRUE(Files(".") == extracted) << what << ": not the file, or more left";
      continue;
    }
    ExpectOneLineOfTheFault(run, what);
    if (failed.name == "fsync" && failed.fd == DirectoryOf(run)) {
      EXPECT_NE(run.errors.find("out/carried.bin: replaced, but cannot put its directory on the "
                                "disk"),
                std::string::npos)
          << run.errors;
      EXPECT_TRUE(Files(".") == extracted) << what;
    } else {
      EXPECT_TRUE(Files(".") == before) << what << ": " << run.errors;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ExtractCalls,
    ::testing::Values(ExtractRoute{"unnamed, a new file", true, false},
                      ExtractRoute{"unnamed, replacing an older file", true, true},
                      ExtractRoute{"named, a new file", false, false},
                      ExtractRoute{"named, replacing an older file", false, true}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// What --check writes to standard output, caught in a file of its own.
PackerRun Check(InjectingPackerCalls& calls, std::string& report,
                const std::vector<std::string>& arguments = {"--check", "prog"}) {
  std::FILE* caught = std::tmpfile();
  EXPECT_NE(caught, nullptr);
  (void)std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  (void)dup2(fileno(caught), STDOUT_FILENO);
  PackerRun run = RunPacker(arguments, calls);
  (void)std::fflush(stdout);
  (void)dup2(saved, STDOUT_FILENO);
  (void)close(saved);
  std::rewind(caught);
  report.clear();
  for (int c = std::fgetc(caught); c != EOF; c = std::fgetc(caught)) {
    report += static_cast<char>(c);
  }
  (void)std::fclose(caught);
  return run;
}

TEST(CheckCalls, EachCallFailingInTurnIsOneLineAndWritesNothing) {
  std::string intact;
  std::size_t count = 0;
  {
    TempDir dir;
    WriteFile("prog", PackedProgram());
    InjectingPackerCalls calls;
    const PackerRun run = Check(calls, intact);
    ASSERT_EQ(run.status, 0) << intact << run.errors;
    ASSERT_TRUE(intact.starts_with("prog: linux-x86-64, carries \"carried.bin\", 1572869 bytes"))
        << intact;
    count = run.calls.size();
  }
  ASSERT_GE(count, 4U) << "open, fstat, mmap, close, munmap";
  for (std::size_t failing = 0; failing < count; ++failing) {
    TempDir dir;
    WriteFile("prog", PackedProgram());
    const auto before = Files(".");
    InjectingPackerCalls calls;
    calls.fault = [&](const PackerCall& call) -> std::optional<int> {
      return call.index == failing ? std::optional<int>(EIO) : std::nullopt;
    };
    std::string report;
    const PackerRun run = Check(calls, report);
    ASSERT_GT(run.calls.size(), failing);
    const std::string what = Described(run.calls[failing]);
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_TRUE(Files(".") == before) << what;
    if (run.status == 0) {
      EXPECT_TRUE(run.calls[failing].name == "close" || run.calls[failing].name == "munmap")
          << what << " failed, and the check went on";
      EXPECT_EQ(report, intact) << what;
      continue;
    }
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_TRUE(report.starts_with("prog: cannot ")) << what << ": " << report;
    EXPECT_EQ(report.find('\n'), report.size() - 1) << what << ": one line";
    EXPECT_NE(report.find("Input/output error"), std::string::npos) << what << report;
  }
}

// A file that is no regular one is refused by the status of its name and never opened: a
// terminal's open could make it the controlling one (and without one fails), a socket's fails.
TEST(CheckCalls, AFileNotRegularIsRefusedByItsStatusAndNeverOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  (void)close(listening);
  fs::create_directory("sub");
  for (const auto& [program, kind] :
       {std::pair{"/dev/tty", "a character device"}, std::pair{"socket", "a socket"},
        std::pair{"fifo", "a FIFO"}, std::pair{"sub", "a directory"}}) {
    InjectingPackerCalls calls;
    std::string report;
    const PackerRun run = Check(calls, report, {"--check", program});
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_EQ(report, std::string(program) + ": is " + kind +
                          ", not a packed program; only a regular file is read\n");
    for (const PackerCall& call : run.calls) {
      EXPECT_NE(call.name, "open") << program << " was opened";
    }
  }
}

struct ChangedUnderTheReader {
  const char* what;
  const char* call;  // made just before it: "open", the name's status taken; "mmap", opened
  const char* change;
};

void PrintTo(const ChangedUnderTheReader& c, std::ostream* os) { *os << c.what; }

class ChangedProgram : public ::testing::TestWithParam<ChangedUnderTheReader> {};

// Another process cuts the program short, or puts another file at its name, while --check or
// --extract reads it: one line naming it, status 1, nothing written (never SIGBUS for a read of
// the mapping past the new end).
TEST_P(ChangedProgram, IsOneLineAndStatusOneAndNothingIsWritten) {
  const ChangedUnderTheReader& c = GetParam();
  for (const bool check : {true, false}) {
    TempDir dir;
    const std::string& program = PackedProgram();
    WriteFile("prog", program);
    WriteFile("other", program);
    fs::create_directory("out");
    InjectingPackerCalls calls;
    calls.fault = [&](const PackerCall& call) -> std::optional<int> {
      if (call.name == c.call && call.path != ".") {
        const std::string change = c.change;
        if (change == "rename") {
          EXPECT_EQ(std::rename("other", "prog"), 0);
        } else {
          const off_t keep = change == "half" ? static_cast<off_t>(program.size() / 2)
                                              : static_cast<off_t>(program.size() - 1);
          EXPECT_EQ(truncate("prog", keep), 0);
        }
      }
      return std::nullopt;
    };
    std::string report;
    const PackerRun run =
        check ? Check(calls, report) : RunPacker({"--extract", "prog", "out"}, calls);
    const std::string line = std::string("prog: changed while it was read ") +
                             (std::string(c.change) == "rename"
                                  ? "(another file took its name)"
                                  : "(cut short, or written to); what was read is not one program");
    EXPECT_EQ(run.status, 1) << (check ? "--check" : "--extract");
    if (check) {
      EXPECT_EQ(report, line + "\n");
      EXPECT_EQ(run.errors, "");
    } else {
      EXPECT_EQ(run.errors, "tepimola-pack: " + line +
                                (std::string(c.change) == "rename" ? "" : "; nothing written") +
                                "\n");
      EXPECT_TRUE(fs::is_empty("out"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inspect, ChangedProgram,
    ::testing::Values(ChangedUnderTheReader{"cut to half once mapped, its later pages gone", "mmap",
                                            "half"},
                      ChangedUnderTheReader{
                          "cut by its last byte once mapped, within its last page", "mmap", "one"},
                      ChangedUnderTheReader{"another file at its name once its status is taken",
                                            "open", "rename"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
