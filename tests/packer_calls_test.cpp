// The packer's calls on files, each made to fail in turn below its seam: every failure is one
// line and status 1 with OUTPUT as it was and no temporary file, and a pack that succeeds has
// synced its file before the file takes OUTPUT's name and the directory after.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pack/carried_stubs.h"
#include "pack/packer_run.h"
#include "payload/frame.h"
#include "support/case_name.h"
#include "support/injecting_packer_calls.h"
#include "support/temp_dir.h"

namespace tepimola::tools {

// This test's table of stubs: a few bytes stand for the program, which is not run here.
std::span<const CarriedStub> CarriedStubs() {
  static const CarriedStub stubs[] = {{"linux-x86-64", "a stand-in", "#!a stub\n"}};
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

// Every file of a directory with its bytes.
std::map<std::string, std::string> Files(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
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

  // The route's own answer: a file system with no unnamed files refuses them all.
  std::optional<int> RouteFault(const PackerCall& call) const {
    if (!GetParam().unnamed && IsUnnamedCreate(call)) {
      return EOPNOTSUPP;
    }
    return std::nullopt;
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
    const PackerRun run = CleanRun(program);
    bool madeUnnamed = false;
    for (const PackerCall& call : run.calls) {
      madeUnnamed = madeUnnamed || (IsUnnamedCreate(call) && call.result >= 0);
    }
    if (!madeUnnamed) {
      GTEST_SKIP() << "the temporary directory's file system has no unnamed files (O_TMPFILE)";
    }
  }
};

// OUTPUT's directory, as the packer opened it.
int DirectoryOf(const PackerRun& run) {
  for (const PackerCall& call : run.calls) {
    if (call.name == "open" && (call.flags & O_DIRECTORY) != 0) {
      return static_cast<int>(call.result);
    }
  }
  return -1;
}

TEST_P(PackerCalls, APackSyncsItsFileBeforeItTakesItsNameAndTheDirectoryAfter) {
  std::string program;
  const PackerRun run = CleanRun(program);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(payload::PayloadInFrame(program).check, payload::FrameCheck::kGood);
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
    // The call that gives the new program OUTPUT's name.
    if ((call.name == "linkat" || call.name == "renameat") && call.path == "out" &&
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
    const std::string what = "call " + std::to_string(failing) + ", " + failed.name + " of " +
                             std::to_string(failed.fd) + " " + failed.path;
    if (run.status == 0) {
      EXPECT_TRUE(MayBeGotPast(failed)) << what << " failed, and the pack went on";
      EXPECT_EQ(run.errors, "") << what;
      auto packed = before;
      packed["out"] = program;
      EXPECT_EQ(Files("."), packed) << what << ": not the program, or more left";
      continue;
    }
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_TRUE(run.errors.starts_with("tepimola-pack: ")) << what << ": " << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << what << ": one line";
    EXPECT_NE(run.errors.find("Input/output error"), std::string::npos) << what << run.errors;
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

}  // namespace
}  // namespace tepimola
