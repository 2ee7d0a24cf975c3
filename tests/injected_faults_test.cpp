// Whole runs in this process with the system failing where it cannot be made to on demand:
// each refusal's number, its report, and exactly what the file holds afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/failure/code_sites.h"
#include "services/failure/error_messages.h"
#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/injecting_system_calls.h"
#include "support/run_in_process.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using services::CodeSite;
using testing::ExpectedStream;
using testing::InjectingSystemCalls;
using testing::kCallThenInterrupt;
using testing::kStoreNothing;
using testing::ReadFile;
using testing::RunInProcess;
using testing::ShippedLineLengths;
using testing::StreamBeforeByte;
using testing::SystemCall;
using testing::TempDir;
namespace sites = services::sites;

const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);
const std::string kFullBar = ExpectedStream(ShippedLineLengths(), 9836);
const std::string kOk = ExpectedStream(ShippedLineLengths(), 9836, " :) Ok!");

std::string Report(int errorNumber, CodeSite site) {
  return testing::Report(std::string(services::ErrorMessage(errorNumber)), site.segment,
                         site.offset);
}

using Hook = std::function<std::optional<int>(SystemCall&)>;

// Writes to standard output are the console's; "write" here means a write to the file.
bool IsConsoleWrite(const SystemCall& call) { return call.name == "write" && call.fd == 1; }

// Fails the `occurrence`-th call (from 1) named `name` with `answer`.
Hook Nth(std::string name, int occurrence, int answer) {
  auto seen = std::make_shared<int>(0);
  return [=](SystemCall& call) -> std::optional<int> {
    if (call.name != name || IsConsoleWrite(call) || ++*seen != occurrence) {
      return std::nullopt;
    }
    return answer;
  };
}

// Fails the first call named `name` on the file's own handle (above the standard streams).
Hook FileHandle(std::string name, int answer) {
  auto seen = std::make_shared<int>(0);
  return [=](SystemCall& call) -> std::optional<int> {
    if (call.name != name || call.fd <= 2 || ++*seen != 1) {
      return std::nullopt;
    }
    return answer;
  };
}

// Fails the look at standard output that the open makes, once the file is open.
Hook StandardOutputStatus(int answer) {
  auto fileOpen = std::make_shared<bool>(false);
  return [=](SystemCall& call) -> std::optional<int> {
    *fileOpen = *fileOpen || (call.name == "fstat" && call.fd > 2);
    return *fileOpen && call.name == "fstat" && call.fd == 1 ? std::optional<int>(answer)
                                                             : std::nullopt;
  };
}

// Every create finds the name taken, and every open of it finds it gone again.
Hook CreateAlwaysRaced() {
  return [](SystemCall& call) -> std::optional<int> {
    if (call.name != "open") {
      return std::nullopt;
    }
    return (call.flags & O_CREAT) != 0 ? EEXIST : ENOENT;
  };
}

Hook Both(Hook first, Hook second) {
  return [=](SystemCall& call) {
    const std::optional<int> answer = first(call);
    return answer.has_value() ? answer : second(call);
  };
}

// The `occurrence`-th write to the file stores only `bytes`; the write for the rest gets
// `then`.
Hook ShortWrite(int occurrence, std::size_t bytes, int then) {
  auto seen = std::make_shared<int>(0);
  return [=](SystemCall& call) -> std::optional<int> {
    if (call.name != "write" || IsConsoleWrite(call)) {
      return std::nullopt;
    }
    ++*seen;
    if (*seen == occurrence) {
      call.size = bytes;
      return std::nullopt;
    }
    return *seen == occurrence + 1 ? std::optional<int>(then) : std::nullopt;
  };
}

// The first console write finds standard output full (a non-blocking pipe, say); the wait for
// room that follows gets `wait`, or is made when none.
Hook OutputFullOnce(std::optional<int> wait) {
  auto step = std::make_shared<int>(0);  // 0: before the full write, 1: before the wait
  return [=](SystemCall& call) -> std::optional<int> {
    if (*step == 0 && IsConsoleWrite(call)) {
      *step = 1;
      return EAGAIN;
    }
    if (*step == 1 && call.name == "poll") {
      *step = 2;
      return wait;
    }
    return std::nullopt;
  };
}

struct FaultCase {
  const char* what;
  Hook fault;
  int status;
  std::string output;
  std::optional<std::string> file;                   // none: no file at the name
  std::optional<std::string> before = std::nullopt;  // the file at the name before the run
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, ReportsItsNumberAndLeavesTheFileAsStored) {
  const FaultCase& c = GetParam();
  TempDir dir;
  const auto path = dir.path() / "TEPIMOLA.ZIP";
  if (c.before.has_value()) {
    std::ofstream(path, std::ios::binary) << *c.before;
  }
  InjectingSystemCalls system;
  system.fault = c.fault;
  const auto run = RunInProcess(system);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output, c.output);
  if (c.file.has_value()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(ReadFile(path), *c.file);
  } else {
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

const std::string kOld(20000, 'o');

INSTANTIATE_TEST_SUITE_P(
    Run, InjectedFault,
    ::testing::Values(
        // Reading the current directory.
        FaultCase{"getcwd ENOENT", Nth("getcwd", 1, ENOENT), 68,
                  Report(68, sites::kOpenCurrentDirectory), std::nullopt},
        FaultCase{"getcwd EACCES", Nth("getcwd", 1, EACCES), 68,
                  Report(68, sites::kOpenCurrentDirectory), std::nullopt},
        FaultCase{"getcwd ENOMEM", Nth("getcwd", 1, ENOMEM), 7,
                  Report(7, sites::kOpenCurrentDirectory), std::nullopt},
        FaultCase{"getcwd ENAMETOOLONG", Nth("getcwd", 1, ENAMETOOLONG), 64,
                  Report(64, sites::kOpenCurrentDirectory), std::nullopt},
        // Opening.
        FaultCase{"open ETXTBSY", Nth("open", 1, ETXTBSY), 70, Report(70, sites::kOpenExisting),
                  kOld, kOld},
        FaultCase{"open EBUSY", Nth("open", 1, EBUSY), 70, Report(70, sites::kOpenExisting), kOld,
                  kOld},
        FaultCase{"open EAGAIN, a lease", Nth("open", 1, EAGAIN), 70,
                  Report(70, sites::kOpenExisting), kOld, kOld},
        FaultCase{"open EROFS", Nth("open", 1, EROFS), 70, Report(70, sites::kOpenExisting), kOld,
                  kOld},
        FaultCase{"open EACCES", Nth("open", 1, EACCES), 75, Report(75, sites::kOpenExisting), kOld,
                  kOld},
        FaultCase{"open EPERM", Nth("open", 1, EPERM), 75, Report(75, sites::kOpenExisting), kOld,
                  kOld},
        FaultCase{"open ENOTDIR", Nth("open", 1, ENOTDIR), 76, Report(76, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open EMFILE", Nth("open", 1, EMFILE), 67, Report(67, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open ENFILE", Nth("open", 1, ENFILE), 67, Report(67, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open ENOMEM", Nth("open", 1, ENOMEM), 7, Report(7, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open EIO", Nth("open", 1, EIO), 57, Report(57, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open ENXIO on a plain file", Nth("open", 1, ENXIO), 71,
                  Report(71, sites::kOpenExisting), kOld, kOld},
        FaultCase{"open ENODEV", Nth("open", 1, ENODEV), 71, Report(71, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open ENOMEDIUM", Nth("open", 1, ENOMEDIUM), 71, Report(71, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"open EMEDIUMTYPE", Nth("open", 1, EMEDIUMTYPE), 72,
                  Report(72, sites::kOpenExisting), std::nullopt},
        FaultCase{"open ENAMETOOLONG", Nth("open", 1, ENAMETOOLONG), 64,
                  Report(64, sites::kOpenExisting), std::nullopt},
        FaultCase{"open EINVAL", Nth("open", 1, EINVAL), 57, Report(57, sites::kOpenExisting),
                  std::nullopt},
        FaultCase{"create ENOSPC, no entry free", Nth("open", 2, ENOSPC), 67,
                  Report(67, sites::kOpenCreate), std::nullopt},
        FaultCase{"create EDQUOT", Nth("open", 2, EDQUOT), 67, Report(67, sites::kOpenCreate),
                  std::nullopt},
        FaultCase{"create ENOENT", Nth("open", 2, ENOENT), 76, Report(76, sites::kOpenCreate),
                  std::nullopt},
        FaultCase{"create EACCES", Nth("open", 2, EACCES), 75, Report(75, sites::kOpenCreate),
                  std::nullopt},
        FaultCase{"create EROFS", Nth("open", 2, EROFS), 70, Report(70, sites::kOpenCreate),
                  std::nullopt},
        FaultCase{"create EEXIST, another run was first, is opened as it stands",
                  Nth("open", 2, EEXIST), 0, kOk, kShippedZip},
        FaultCase{"create EEXIST every round", CreateAlwaysRaced(), 57,
                  Report(57, sites::kOpenCreate), std::nullopt},
        FaultCase{"fstat EIO", FileHandle("fstat", EIO), 57, Report(57, sites::kOpenFileStatus),
                  ""},
        FaultCase{"fstat of standard output EIO: nothing to compare, the run goes on",
                  StandardOutputStatus(EIO), 0, kOk, kShippedZip},
        // Locking.
        FaultCase{"flock EWOULDBLOCK, another run holds it, leaves the old file",
                  Nth("flock", 1, EWOULDBLOCK), 70, Report(70, sites::kOpenLocked), kOld, kOld},
        FaultCase{"flock EIO", Nth("flock", 1, EIO), 57, Report(57, sites::kOpenLocked), kOld,
                  kOld},
        FaultCase{"flock ENOLCK, no locks here: taken unlocked", Nth("flock", 1, ENOLCK), 0, kOk,
                  kShippedZip, kOld},
        FaultCase{"flock EOPNOTSUPP, no locks here: taken unlocked", Nth("flock", 1, EOPNOTSUPP), 0,
                  kOk, kShippedZip},
        FaultCase{"flock ENOSYS, no locks here: taken unlocked", Nth("flock", 1, ENOSYS), 0, kOk,
                  kShippedZip},
        FaultCase{"flock EINVAL, no locks here: taken unlocked", Nth("flock", 1, EINVAL), 0, kOk,
                  kShippedZip},
        // Cutting and writing.
        FaultCase{"truncate EIO leaves the old file", Nth("truncate", 1, EIO), 25,
                  StreamBeforeByte(4097) + Report(25, sites::kTruncate), kOld, kOld},
        FaultCase{"truncate EPERM", Nth("truncate", 1, EPERM), 75,
                  StreamBeforeByte(4097) + Report(75, sites::kTruncate), kOld, kOld},
        FaultCase{"first write EIO", Nth("write", 1, EIO), 25,
                  StreamBeforeByte(4097) + Report(25, sites::kWrite), ""},
        FaultCase{"second write EIO", Nth("write", 2, EIO), 25,
                  StreamBeforeByte(8193) + Report(25, sites::kWrite), kShippedZip.substr(0, 4096)},
        FaultCase{"final write EIO", Nth("write", 3, EIO), 25, kFullBar + Report(25, sites::kWrite),
                  kShippedZip.substr(0, 8192)},
        FaultCase{"second write ENOSPC", Nth("write", 2, ENOSPC), 61,
                  StreamBeforeByte(8193) + Report(61, sites::kWrite), kShippedZip.substr(0, 4096)},
        FaultCase{"second write EDQUOT", Nth("write", 2, EDQUOT), 61,
                  StreamBeforeByte(8193) + Report(61, sites::kWrite), kShippedZip.substr(0, 4096)},
        FaultCase{"second write EFBIG", Nth("write", 2, EFBIG), 61,
                  StreamBeforeByte(8193) + Report(61, sites::kWrite), kShippedZip.substr(0, 4096)},
        FaultCase{"second write stores nothing", Nth("write", 2, kStoreNothing), 61,
                  StreamBeforeByte(8193) + Report(61, sites::kWrite), kShippedZip.substr(0, 4096)},
        FaultCase{"final write ENOSPC", Nth("write", 3, ENOSPC), 61,
                  kFullBar + Report(61, sites::kWrite), kShippedZip.substr(0, 8192)},
        FaultCase{"short second write, then ENOSPC", ShortWrite(2, 1000, ENOSPC), 61,
                  StreamBeforeByte(8193) + Report(61, sites::kWrite), kShippedZip.substr(0, 5096)},
        FaultCase{"short second write, then EIO", ShortWrite(2, 1000, EIO), 25,
                  StreamBeforeByte(8193) + Report(25, sites::kWrite), kShippedZip.substr(0, 5096)},
        FaultCase{"short final write, then stores nothing", ShortWrite(3, 1, kStoreNothing), 61,
                  kFullBar + Report(61, sites::kWrite), kShippedZip.substr(0, 8193)},
        FaultCase{"first write EROFS", Nth("write", 1, EROFS), 70,
                  StreamBeforeByte(4097) + Report(70, sites::kWrite), ""},
        FaultCase{"first write EACCES", Nth("write", 1, EACCES), 75,
                  StreamBeforeByte(4097) + Report(75, sites::kWrite), ""},
        FaultCase{"first write EAGAIN, a lock", Nth("write", 1, EAGAIN), 70,
                  StreamBeforeByte(4097) + Report(70, sites::kWrite), ""},
        FaultCase{"first write ENXIO", Nth("write", 1, ENXIO), 71,
                  StreamBeforeByte(4097) + Report(71, sites::kWrite), ""},
        // Closing.
        FaultCase{"seek EIO", Nth("seek", 1, EIO), 63, kFullBar + Report(63, sites::kCloseSeek),
                  kShippedZip},
        FaultCase{"close EIO", Nth("close", 1, EIO), 75, kFullBar + Report(75, sites::kClose),
                  kShippedZip},
        FaultCase{"close ENOSPC", Nth("close", 1, ENOSPC), 61, kFullBar + Report(61, sites::kClose),
                  kShippedZip},
        FaultCase{"close EDQUOT", Nth("close", 1, EDQUOT), 61, kFullBar + Report(61, sites::kClose),
                  kShippedZip},
        FaultCase{"close interrupted after closing", Nth("close", 1, kCallThenInterrupt), 0, kOk,
                  kShippedZip},
        // Standard output full: the console waits for room; a failed wait costs only the bytes
        // of that write (the empty bar), never the run.
        FaultCase{"the output full, the wait for it interrupted", OutputFullOnce(EINTR), 0, kOk,
                  kShippedZip},
        FaultCase{"the output full, the wait for it fails", OutputFullOnce(EIO), 0,
                  kOk.substr(testing::kEmptyBar.size()), kShippedZip},
        // A refused write leaves the file open; the end of the run then fails to close it.
        FaultCase{
            "second write EIO, then seek fails", Both(Nth("write", 2, EIO), Nth("seek", 1, ESPIPE)),
            63, StreamBeforeByte(8193) + Report(25, sites::kWrite) + Report(63, sites::kCloseSeek),
            kShippedZip.substr(0, 4096)},
        FaultCase{"final write EIO, then close fails",
                  Both(Nth("write", 3, EIO), Nth("close", 1, EIO)), 75,
                  kFullBar + Report(25, sites::kWrite) + Report(75, sites::kClose),
                  kShippedZip.substr(0, 8192)}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(InjectedFault, AFullDiskClosesTheFileAtOnceAndDropsItsBytes) {
  TempDir dir;
  InjectingSystemCalls system;
  system.fault = Nth("write", 2, ENOSPC);
  ASSERT_EQ(RunInProcess(system).status, 61);
  int fileHandle = -1;
  std::size_t failed = 0;
  for (const SystemCall& call : system.calls) {
    if (call.name == "write" && call.error == ENOSPC) {
      fileHandle = call.fd;
      failed = call.index;
    }
  }
  std::vector<std::string> after;
  for (std::size_t i = failed + 1; i < system.calls.size(); ++i) {
    if (system.calls[i].fd == fileHandle) {
      after.push_back(system.calls[i].name);
    }
  }
  EXPECT_EQ(after, std::vector<std::string>{"close"}) << "closed at once, nothing after";
}

TEST(InjectedFault, ACurrentDirectoryOutsideTheRootIsUnavailable) {
  // What some systems give for a directory that was removed or lies outside a changed root.
  struct Unreachable : InjectingSystemCalls {
    char* CurrentDirectory(char* buffer, std::size_t size) override {
      std::snprintf(buffer, size, "(unreachable)/gone");
      return buffer;
    }
  } system;
  TempDir dir;
  const auto run = RunInProcess(system);
  EXPECT_EQ(run.status, 68);
  EXPECT_EQ(run.output, Report(68, sites::kOpenCurrentDirectory));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEPIMOLA.ZIP"));
}

TEST(InjectedFault, InterruptedCallsAreMadeAgainAndNeverReported) {
  TempDir dir;
  InjectingSystemCalls system;
  // Every call that can be cut short by a signal is, once, before it goes through.
  bool interruptNext = true;
  system.fault = [&](SystemCall& call) -> std::optional<int> {
    if (call.name == "close") {
      return kCallThenInterrupt;  // Linux has closed it all the same: not made again
    }
    if (call.name != "open" && call.name != "write" && call.name != "truncate" &&
        call.name != "fstat") {
      return std::nullopt;
    }
    interruptNext = !interruptNext;
    return interruptNext ? std::nullopt : std::optional<int>(EINTR);
  };
  const auto run = RunInProcess(system);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOk);
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
  int closes = 0;
  for (const SystemCall& call : system.calls) {
    closes += call.name == "close" ? 1 : 0;
  }
  EXPECT_EQ(closes, 1) << "the file's handle, not made twice";
}

// The calls that concern the file, in order, with what tells them apart.
std::vector<std::string> FileCalls(const std::vector<SystemCall>& calls) {
  std::vector<std::string> seen;
  for (const SystemCall& call : calls) {
    const std::string& name = call.name;
    if (IsConsoleWrite(call) || (name != "getcwd" && name != "open" && name != "fstat" &&
                                 name != "lstat" && name != "flock" && name != "truncate" &&
                                 name != "write" && name != "seek" && name != "close")) {
      continue;
    }
    std::string entry = name;
    if (name == "write" || name == "truncate") {
      entry += " " + std::to_string(call.size);
    }
    if (name == "open") {
      entry += (call.flags & O_CREAT) != 0 ? " create" : "";
      entry += call.result < 0 ? " failed" : "";
    }
    if (name == "seek") {
      entry += call.flags == SEEK_END ? " end" : " other";
    }
    if (name == "fstat" && call.fd <= 2) {
      entry += " " + std::to_string(call.fd);  // a standard stream, not the file
    }
    seen.push_back(entry);
  }
  return seen;
}

TEST(RunSequence, AnExistingFileSeesTheCutThreeWritesTheMoveToTheEndAndTheClose) {
  TempDir dir;
  std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(50000, 'x');
  InjectingSystemCalls system;
  ASSERT_EQ(RunInProcess(system).status, 0);
  EXPECT_EQ(FileCalls(system.calls),
            (std::vector<std::string>{"fstat 0", "fstat 1", "fstat 2", "getcwd", "open", "fstat",
                                      "fstat 1", "flock", "truncate 0", "write 4096", "write 4096",
                                      "write 1644", "seek end", "fstat", "close"}));
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), kShippedZip);
}

// Never cut: the create made it empty, and a cut of a new file has ext4 write it all back at
// the close.
TEST(RunSequence, ANewFileIsWrittenOnTheHandleItsCreateGaveAndNeverCut) {
  TempDir dir;
  InjectingSystemCalls system;
  ASSERT_EQ(RunInProcess(system).status, 0);
  EXPECT_EQ(FileCalls(system.calls),
            (std::vector<std::string>{"fstat 0", "fstat 1", "fstat 2", "getcwd", "open failed",
                                      "open create", "fstat", "fstat 1", "flock", "write 4096",
                                      "write 4096", "write 1644", "seek end", "fstat", "close"}));
  const auto mode = std::filesystem::status(dir.path() / "TEPIMOLA.ZIP").permissions();
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(mode), 0666 & ~mask);
}

// What the file holds by the calls that were made: created empty, cut, written at its end.
std::optional<std::string> StoredFile(const std::vector<SystemCall>& calls) {
  std::optional<std::string> content;
  int handle = -1;
  for (const SystemCall& call : calls) {
    if (call.name == "open" && call.result >= 0) {
      content = content.value_or("");
      handle = static_cast<int>(call.result);
    } else if (handle < 0 || call.fd != handle) {
      continue;
    } else if (call.name == "truncate" && call.result == 0) {
      content = "";
    } else if (call.name == "write" && call.result > 0) {
      *content += call.stored;
    } else if (call.name == "close") {
      handle = -1;
    }
  }
  return content;
}

struct Expected {
  int status;
  CodeSite site;
};

// What failing the call with `error` must end in; none: the run goes on as if nothing failed.
std::optional<Expected> ExpectedEnd(const std::vector<SystemCall>& clean, std::size_t index,
                                    int error) {
  const SystemCall& call = clean[index];
  int opensBefore = 0;
  for (std::size_t i = 0; i < index; ++i) {
    opensBefore += clean[i].name == "open" ? 1 : 0;
  }
  // At the end the file is moved to its end, measured and closed.
  const bool lastLook = call.name == "fstat" && index > 0 && clean[index - 1].name == "seek";
  const bool lastClose = call.name == "close" && index > 0 && clean[index - 1].name == "fstat" &&
                         clean[index - 1].fd == call.fd;
  const bool full = error == ENOSPC;
  if (call.name == "getcwd") {
    return Expected{68, sites::kOpenCurrentDirectory};
  }
  if (call.name == "open") {
    const CodeSite site[] = {sites::kOpenExisting, sites::kOpenCreate};
    return Expected{full && opensBefore == 1 ? 67 : 57, site[opensBefore]};
  }
  if (lastLook) {
    return Expected{57, sites::kCloseLength};
  }
  // A look at a standard stream that fails tells nothing: the run goes on.
  if (call.name == "fstat" && call.fd > 2) {
    return Expected{57, sites::kOpenFileStatus};
  }
  if (call.name == "flock") {
    return Expected{57, sites::kOpenLocked};
  }
  if (call.name == "truncate") {
    return Expected{full ? 61 : 25, sites::kTruncate};
  }
  if (call.name == "write" && !IsConsoleWrite(call)) {
    return Expected{full ? 61 : 25, sites::kWrite};
  }
  if (call.name == "seek") {
    return Expected{63, sites::kCloseSeek};
  }
  if (lastClose) {
    return Expected{full ? 61 : 75, sites::kClose};
  }
  // The console's writes and its waits for room, the look at the terminal, the environment, the
  // signal.
  return std::nullopt;
}

// Every console write finds standard output full once: the one after a wait for room goes
// through. The same calls in the same order on every run, so a sweep can count them.
Hook OutputFullEachTime() {
  auto waited = std::make_shared<bool>(false);
  return [=](SystemCall& call) -> std::optional<int> {
    if (call.name == "poll") {
      *waited = true;
    } else if (IsConsoleWrite(call)) {
      const bool full = !*waited;
      *waited = false;
      return full ? std::optional<int>(EAGAIN) : std::nullopt;
    }
    return std::nullopt;
  };
}

struct SweepCase {
  int error;
  bool outputFull;  // every console write waits for room first, so the waits are swept too
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << std::strerror(c.error) << (c.outputFull ? ", the output full" : "");
}

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, FailingEachCallInTurnEndsAsItsRefusalSays) {
  const int error = GetParam().error;
  const bool outputFull = GetParam().outputFull;
  std::vector<SystemCall> clean;
  {
    TempDir dir;
    InjectingSystemCalls system;
    system.fault = outputFull ? OutputFullEachTime() : Hook();
    const auto run = RunInProcess(system);
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(run.output == kOk) << "nothing lost to waiting";
    clean = system.calls;
  }
  for (std::size_t index = 0; index < clean.size(); ++index) {
    SCOPED_TRACE("failing call " + std::to_string(index) + ": " + clean[index].name);
    TempDir dir;
    InjectingSystemCalls system;
    const Hook full = outputFull ? OutputFullEachTime() : Hook();
    system.fault = [&](SystemCall& call) -> std::optional<int> {
      const std::optional<int> before = full ? full(call) : std::nullopt;
      return call.index == index ? std::optional<int>(error) : before;
    };
    const auto run = RunInProcess(system);
    const auto path = dir.path() / "TEPIMOLA.ZIP";
    const std::optional<std::string> stored = StoredFile(system.calls);
    ASSERT_EQ(std::filesystem::exists(path), stored.has_value());
    if (stored.has_value()) {
      const std::string file = ReadFile(path);
      EXPECT_EQ(file, *stored);
      EXPECT_EQ(file, kShippedZip.substr(0, file.size()));
    }
    const std::optional<Expected> end = ExpectedEnd(clean, index, error);
    if (!end.has_value()) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(ReadFile(path), kShippedZip);
      EXPECT_EQ(run.output.find(" in Modul "), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, end->status);
    const std::string report = Report(end->status, end->site);
    ASSERT_GE(run.output.size(), report.size());
    EXPECT_EQ(run.output.substr(run.output.size() - report.size()), report);
    EXPECT_EQ(run.output.find(" in Modul "), run.output.rfind(" in Modul ")) << "one report";
    EXPECT_EQ(run.output.find(" :) Ok!"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, Sweep,
                         ::testing::Values(SweepCase{EIO, false}, SweepCase{ENOSPC, false},
                                           SweepCase{EIO, true}),
                         [](const auto& row) {
                           return std::string(row.param.error == EIO ? "EIO" : "ENOSPC") +
                                  (row.param.outputFull ? "WithTheOutputFull" : "");
                         });

}  // namespace
}  // namespace tepimola
